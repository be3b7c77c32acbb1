// The drop source: at once the data object of a drag, the source that steers the drag loop, and an object
// that can be put on the clipboard. The multi source renders its data from a list of data formats.
#pragma once

#include "dragdrop/DragDropFormats.h"

#include <atomic>
#include <memory>

namespace qz {

class TDragImageList;
class TImageList;

using TDropEvent = TMethodEvent<void(TObject* sender, TDragType dragType, bool& continueDrop)>;
using TAfterDropEvent = TMethodEvent<void(TObject* sender, TDragResult result, bool optimized)>;
using TFeedbackEvent = TMethodEvent<void(TObject* sender, DWORD effect, bool& useDefaultCursors)>;
using TDropDataEvent =
    TMethodEvent<void(TObject* sender, const FORMATETC& formatEtc, STGMEDIUM& medium, bool& handled)>;
using TPasteEvent = TMethodEvent<void(TObject* sender, TDragResult action, bool deleteOnPaste)>;
using TGetDragImageEvent = TMethodEvent<void(TObject* sender, IDragSourceHelper* helper, bool& handled)>;

class TCustomDropSource : public TDragDropComponent, public IDataObject, public IDropSource, public IAsyncOperation {
  QZ_CLASS(TCustomDropSource, TDragDropComponent)

 public:
  explicit TCustomDropSource(TComponent* owner);
  ~TCustomDropSource() override;

  // IUnknown: the lifetime follows the owner.
  HRESULT QueryInterface(const TGUID& iid, void** object) override;
  ULONG AddRef() override { return ComAddRef(); }
  ULONG Release() override { return ComRelease(); }

  // IDataObject
  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(const FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return DATA_S_SAMEFORMATETC; }
  HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;

  // IDropSource
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT GiveFeedback(DWORD effect) override;

  // IAsyncOperation: a target that supports it ends the operation itself (EndOperation gives OnAfterDrop).
  HRESULT SetAsyncMode(BOOL doOpAsync) override;
  HRESULT GetAsyncMode(BOOL* isOpAsync) override;
  HRESULT StartOperation(void* bindContext) override;
  HRESULT InOperation(BOOL* inAsyncOp) override;
  HRESULT EndOperation(HRESULT result, void* bindContext, DWORD effects) override;

  virtual HRESULT DoGetData(const FORMATETC& format, STGMEDIUM& medium) { return DV_E_FORMATETC; }
  virtual HRESULT DoSetData(const FORMATETC& format, STGMEDIUM& medium);
  virtual bool HasFormat(const FORMATETC& format) { return false; }
  virtual IEnumFORMATETC* GetEnumFormatEtc(DWORD direction) { return nullptr; }
  virtual TDragResult DoExecute();
  virtual void DataChanging(TCustomDataFormat* sender) { FlushClipboard(); }
  virtual bool SetClipboard();
  virtual void DoPaste(TDragResult action, bool deleteOnPaste);
  virtual DWORD GetPerformedDropEffect() { return 0; }
  virtual DWORD GetLogicalPerformedDropEffect() { return 0; }
  virtual void SetPerformedDropEffect(DWORD) {}
  virtual DWORD GetPreferredDropEffect() { return 0; }
  virtual void SetPreferredDropEffect(DWORD) {}
  virtual bool GetInShellDragLoop() { return false; }
  // The class of the target that took the drop ("TargetCLSID"); all zero when none said.
  virtual TGUID GetTargetClassId() { return TGUID{}; }
  virtual void SetInShellDragLoop(bool) {}
  virtual bool GetDragImage();
  // Synchronous: the drag, its result. Asynchronous: drAsync at once; the drag loop needs the GUI thread
  // (the platform's queue and the toolkit's drag live there), so it runs from a message posted to the
  // queue, when the caller returns to it, and reports its end through OnAfterDrop.
  virtual TDragResult Execute(bool asynchronous = false);
  virtual bool CutToClipboard();
  virtual bool CopyToClipboard();
  virtual void FlushClipboard();
  virtual void EmptyClipboard();

  TDragTypes DragTypes = {dtCopy};
  bool ShowImage = false;
  // Switching it off ends the asynchronous mode and a running operation.
  bool AllowAsyncTransfer() const { return allowAsyncTransfer_; }
  void SetAllowAsyncTransfer(bool value);
  // The default drag image, an image of the list (not owned) at the hot spot. Outside loading a list
  // without an image at ImageIndex sets it to -1; a negative index or a missing or empty list gives -1, an
  // index past the list is ignored.
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  int ImageHotSpotX = 16;
  int ImageHotSpotY = 16;
  DWORD FeedbackEffect() const { return feedbackEffect_; }
  bool DragInProgress() const { return dragInProgress_; }
  // The window showing the drag image while a drag runs over our windows; null otherwise.
  HWND DragImageWindow() const;
  bool InAsyncOperation() const { return inAsyncOperation_.load(); }

  TDropEvent OnDrop;
  TAfterDropEvent OnAfterDrop;
  TFeedbackEvent OnFeedback;
  TDropDataEvent OnGetData;
  TDropDataEvent OnSetData;
  TPasteEvent OnPaste;
  TGetDragImageEvent OnGetDragImage;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend void ShowDragImage(bool show);
  // The image of the list as the drag image; false without one.
  bool DefaultDragImage();
  void BeginDragImage();
  void MoveDragImage();
  void RunDrag();
  void PostedWndProc(TMessage& message);
  TImageList* images_ = nullptr;
  int imageIndex_ = -1;
  bool allowAsyncTransfer_ = false;
  HWND postWindow_ = nullptr;  // receives the message that starts an asynchronous drag
  DWORD feedbackEffect_ = DROPEFFECT_NONE;
  std::unique_ptr<TDragImageList> dragImage_;
  bool dragInProgress_ = false;
  bool asyncMode_ = false;
  std::atomic<bool> inAsyncOperation_ = false;  // ended by a target, on its transfer thread too
  bool operationStarted_ = false;  // a target took the transfer over during this drag
};

// Whether the drag image of a drag this process runs may show where the pointer is: a target that shows no
// image hides it while the drag is over it (and while it scrolls). The running drag's image follows at once.
void ShowDragImage(bool show);

// The data formats of a multi source: each announces its changes to the source.
class TSourceDataFormats : public TDataFormats {
 public:
  explicit TSourceDataFormats(TCustomDropSource* source) : source_(source) {}
  int Add(TCustomDataFormat* format) override;

 private:
  TCustomDropSource* source_;
};

class TCustomDropMultiSource : public TCustomDropSource {
  QZ_CLASS(TCustomDropMultiSource, TCustomDropSource)

 public:
  explicit TCustomDropMultiSource(TComponent* owner);
  ~TCustomDropMultiSource() override;

  void FillCompatibleFormats(TClass dataClass, TClipboardFormats& list) override;
  HRESULT DoGetData(const FORMATETC& format, STGMEDIUM& medium) override;
  HRESULT DoSetData(const FORMATETC& format, STGMEDIUM& medium) override;
  bool HasFormat(const FORMATETC& format) override;
  IEnumFORMATETC* GetEnumFormatEtc(DWORD direction) override;
  DWORD GetPerformedDropEffect() override { return feedback_->PerformedDropEffect(); }
  DWORD GetLogicalPerformedDropEffect() override { return feedback_->LogicalPerformedDropEffect(); }
  void SetPerformedDropEffect(DWORD effect) override { feedback_->SetPerformedDropEffect(effect); }
  DWORD GetPreferredDropEffect() override { return feedback_->PreferredDropEffect(); }
  void SetPreferredDropEffect(DWORD effect) override { feedback_->SetPreferredDropEffect(effect); }
  bool GetInShellDragLoop() override { return feedback_->InShellDragLoop(); }
  TGUID GetTargetClassId() override { return feedback_->TargetClassId(); }
  void SetInShellDragLoop(bool value) override { feedback_->SetInShellDragLoop(value); }

  TFeedbackDataFormat* FeedbackDataFormat() const { return feedback_; }
  TRawDataFormat* RawDataFormat() const { return raw_; }

 protected:
  virtual void DataReceived(TCustomDataFormat* dataFormat, TClipboardFormat* clipboardFormat);
  // Frees the attached data formats, the last first.
  void FreeDataFormats();

 private:
  TFeedbackDataFormat* feedback_;
  TRawDataFormat* raw_;
};

// The formats a source offers for one side, each clipboard format number once.
class TEnumFormatEtc final : public IEnumFORMATETC {
 public:
  TEnumFormatEtc(TDataFormats* formats, TConversionSide side);
  HRESULT QueryInterface(const TGUID& iid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** enumerator) override;

 private:
  TEnumFormatEtc(std::vector<FORMATETC> formats, std::size_t index) : formats_(std::move(formats)), index_(index) {}
  std::vector<FORMATETC> formats_;
  std::size_t index_ = 0;
  ULONG refs_ = 1;
};

}  // namespace qz
