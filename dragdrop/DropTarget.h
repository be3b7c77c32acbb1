// The drop target: registers itself on windowed controls, negotiates the effect from the keys and the
// source's offer, reads the dropped data and writes the feedback values back. The multi target reads a
// list of data formats.
#pragma once

#include "dragdrop/DragDropFormats.h"
#include "platform/classes/Threads.h"
#include "platform/controls/ExtCtrls.h"

#include <atomic>
#include <memory>

namespace qz {

class TWinControl;
class TDropTargetTransferThread;

using TDropTargetEvent = TMethodEvent<void(TObject* sender, TShiftState shift, POINT point, DWORD& effect)>;
using TAcceptDataFormatEvent = TMethodEvent<void(TObject* sender, TCustomDataFormat* format, bool& accept)>;

enum TScrollDirection { sdUp, sdDown, sdLeft, sdRight };
using TScrollDirections = TSet<TScrollDirection>;
using TDropTargetScrollEvent =
    TMethodEvent<void(TObject* sender, POINT point, TScrollDirections& scroll, int& interval)>;

class TCustomDropTarget : public TDragDropComponent, public IDropTarget {
  QZ_CLASS(TCustomDropTarget, TDragDropComponent)

 public:
  explicit TCustomDropTarget(TComponent* owner);
  ~TCustomDropTarget() override;

  HRESULT QueryInterface(const TGUID& iid, void** object) override;
  ULONG AddRef() override { return ComAddRef(); }
  ULONG Release() override { return ComRelease(); }

  // IDropTarget: exceptions never leave these; they give E_UNEXPECTED with the effect 0.
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINT screenPoint, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) override;

  void FillCompatibleFormats(TClass dataClass, TClipboardFormats& list) override;
  virtual void DoEnter(TShiftState shift, POINT point, DWORD& effect);
  virtual void DoDragOver(TShiftState shift, POINT point, DWORD& effect);
  virtual void DoDrop(TShiftState shift, POINT point, DWORD& effect);
  virtual void DoLeave();
  virtual void DoPaste(DWORD& effect);
  virtual void DoScroll(POINT point, TScrollDirections& scroll, int& interval);
  // Reads the data; a data object that lets the target carry the transfer on after the drop (both allowing
  // it) has it run on a thread of its own: read, dropped and ended on the data object there, the end step
  // (OnEndAsyncTransfer) back on the GUI thread.
  virtual bool GetData(DWORD effect);
  virtual bool DoGetData() { return false; }
  virtual void ClearData() {}
  virtual DWORD GetValidDropEffect(TShiftState shift, POINT point, DWORD offered);
  virtual DWORD GetPreferredDropEffect();
  virtual bool SetPerformedDropEffect(DWORD effect);
  virtual bool SetPasteSucceeded(DWORD effect);
  virtual TWinControl* FindTarget(POINT screenPoint);
  virtual bool AcceptsDataObject(IDataObject* data) { return false; }
  virtual DWORD PasteFromClipboard();
  virtual bool CanPasteFromClipboard();

  // Registration of controls: Register adds a control with MultiTarget and replaces the registered ones
  // without it (outside loading); setting Target with MultiTarget replaces them all. Register(nullptr)
  // only unregisters. With AutoRegister a proxy child keeps the registration on the control's window
  // through every window made anew.
  void Register(TWinControl* control);
  // nullptr: every registered control, the last first; an unknown control is ignored.
  void Unregister(TWinControl* control = nullptr);
  TWinControl* Target() const { return currentTarget_; }
  void SetTarget(TWinControl* control);
  int TargetCount() const { return static_cast<int>(targets_.size()); }

  IDataObject* DataObject() const { return dataObject_; }

  TDragTypes DragTypes;
  bool GetDataOnEnter = false;
  bool MultiTarget = false;
  bool OptimizedMove = false;
  bool Enabled = true;
  bool AllowAsyncTransfer = false;
  bool AutoRegister = true;
  // Clipboard data pasted (a TClipboard), or the data of a data object read; otherwise the assignment error.
  void Assign(TPersistent* source) override;
  // Scrolls the control under a resting pointer near the edges of its scroll bars' directions.
  bool AutoScroll = true;
  // The drag image of a drag from this process over the target (hidden while the target scrolls); a drag
  // from another program keeps the toolkit's cursor. Switched off by a drag that enters on no control.
  bool ShowImage() const { return showImage_; }
  void SetShowImage(bool show);
  TDropTargetScrollEvent OnScroll;
  bool AsyncTransferRunning() const { return asyncTransferRunning_.load(); }
  TNotifyEvent OnStartAsyncTransfer, OnEndAsyncTransfer;
  TDropTargetEvent OnEnter, OnDragOver, OnDrop, OnGetDropEffect;
  TMethodEvent<void(TObject* sender)> OnLeave;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDropTargetTransferThread;
  void SetDataObject(IDataObject* data);
  POINT ToClient(POINT screenPoint) const;
  void Transfer(IAsyncOperation* operation, DWORD effect);
  bool Registered(TWinControl* control) const;
  // Takes the control off the list (and off CurrentTarget).
  void Forget(TWinControl* control);
  void EndTransfer();
  // The drag leaves the target: the image may show again.
  void LeaveImage();

 protected:
  // Waits for a running transfer to end (serving its calls); destructors call it before their parts go.
  void WaitForTransfer();

 private:
  void TakeScrollBars();
  // Whether the pointer rests (moves at most 20 pixels a second), from samples at least 10 ms apart.
  bool SlowEnough(POINT screenPoint, bool reset);
  void ScrollStep(TObject*);

  IDataObject* dataObject_ = nullptr;
  std::vector<TWinControl*> targets_;
  TWinControl* currentTarget_ = nullptr;
  std::atomic<bool> asyncTransferRunning_ = false;
  int scrollBars_ = 0;  // 1 horizontal, 2 vertical
  RECT noScrollRect_{};
  POINT lastPoint_{};
  struct Sample {
    DWORD tick = 0;
    POINT point{};
  } reference_, pending_;
  TTimer* scrollTimer_;
  std::unique_ptr<TDropTargetTransferThread> transfer_;  // the last one, kept until the next or the end
  bool transferred_ = false;  // the drop's data went through a transfer of the data object's own
  bool showImage_ = true;
  bool dragOver_ = false;  // a drag is over the target (from DragEnter to DragLeave or the end of Drop)
};

// An invisible child of zero width that registers its owner, a drop target, on its parent's window for as
// long as that window exists: a parent window made anew makes the proxy's anew, which registers again.
class TWinControlProxy : public TWinControl {
  QZ_CLASS(TWinControlProxy, TWinControl)

 public:
  using TWinControl::TWinControl;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
};

// Reads the dropped data, drops it and ends the data object's operation on a thread of its own. The data
// object and its operation reach the thread marshalled: each of their calls runs on the GUI thread, as the
// data object's own thread.
class TDropTargetTransferThread : public TThread {
  QZ_CLASS(TDropTargetTransferThread, TThread)

 public:
  TDropTargetTransferThread(TCustomDropTarget* target, IAsyncOperation* operation, DWORD effect);
  ~TDropTargetTransferThread() override;
  IDataObject* MarshalledData() const { return data_; }

 protected:
  void Execute() override;

 private:
  TCustomDropTarget* target_;
  IDataObject* data_;
  IAsyncOperation* operation_;
  DWORD effect_;
};

class TCustomDropMultiTarget : public TCustomDropTarget {
  QZ_CLASS(TCustomDropMultiTarget, TCustomDropTarget)

 public:
  explicit TCustomDropMultiTarget(TComponent* owner);
  ~TCustomDropMultiTarget() override;

  bool AcceptsDataObject(IDataObject* data) override;
  bool DoGetData() override;
  void ClearData() override;
  virtual void DoAcceptDataFormat(TCustomDataFormat* format, bool& accept);

  TAcceptDataFormatEvent OnAcceptDataFormat;
};

}  // namespace qz
