// The drag-and-drop binding of a module form: a text source and a multi-target on the form, the private
// 64,177-byte block "CF_QZDragDropData", the drag image, and dropped text, files, virtual files, RTF and
// private blocks handed to the form's callbacks.
#pragma once

#include "dragdrop/DragDetect.h"
#include "dragdrop/DragDropFile.h"

#include <array>
#include <functional>
#include <memory>

namespace qz {

class TCustomEdit;
class TCustomForm;

inline constexpr int DragDataBlockSize = 64177;
using TDragBlock = std::array<Byte, DragDataBlockSize>;

// What the other-data callback gets; kind 0 files, 1 virtual files, 2 RTF, 3 private block.
struct TDropSetOtherStruct {
  AnsiString RtfText;
  AnsiString DroppedText;
  AnsiString FileList;
  TDragBlock PrivateBlock{};
  bool FromHere = false;
  Byte Kind = 0;
};

using TDropTextHandler = TMethodEvent<void(TControl* target, const AnsiString& text)>;
using TGetDragTextHandler = TMethodEvent<AnsiString(TControl* source)>;
using TDropOtherHandler = TMethodEvent<void(TControl* target, TDropSetOtherStruct& data)>;
using TDragOverHandler = TMethodEvent<void(TControl* control, POINT point, Integer& effect)>;
using TDragLeaveHandler = TMethodEvent<void(TObject* sender)>;
using TDragBlockFiller = std::function<Integer(TObject* source, Byte* block)>;

// RTF only, as one 8-bit string.
class TRtfDataFormat : public TGenericDataFormat {
  QZ_CLASS(TRtfDataFormat, TGenericDataFormat)

 public:
  using TGenericDataFormat::TGenericDataFormat;
  bool Assign(TClipboardFormat* format) override;
  bool AssignTo(TClipboardFormat* format) override;
};

// The binding as a form hands it on: every call goes unchanged to the form's TIDragDrop.
class IFormDragDrop : public IUnknown {
 public:
  static const TGUID IID;
  virtual void SourceGetDragImage(TObject* sender, IDragSourceHelper* helper, bool& handled) = 0;
  virtual void TargetGetDropEffect(TObject* sender, TShiftState shift, POINT point, DWORD& effect) = 0;
  virtual void TargetDragOver(TObject* sender, TShiftState shift, POINT point, DWORD& effect) = 0;
  virtual void TargetDrop(TObject* sender, TShiftState shift, POINT point, DWORD& effect) = 0;
  virtual AnsiString GetDragText() = 0;
  virtual TGetDragTextHandler GetOnGetDragText() = 0;
  virtual void SetOnGetDragText(TGetDragTextHandler handler) = 0;
  virtual TDropTextHandler GetOnDropText() = 0;
  virtual void SetOnDropText(TDropTextHandler handler) = 0;
  virtual TDropOtherHandler GetOnDropOther() = 0;
  virtual void SetOnDropOther(TDropOtherHandler handler) = 0;
  virtual void SetOnDragOver(TDragOverHandler handler) = 0;
  virtual TDragOverHandler GetOnDragOver() = 0;
  virtual void SetOnDragLeave(TDragLeaveHandler handler) = 0;
  virtual TDragLeaveHandler GetOnDragLeave() = 0;
  virtual bool StartDrag(TControl* control, TMouseButton button, TShiftState shift, int x, int y, TObject* source,
                         const AnsiString& firstText, const AnsiString& secondText, TDragBlockFiller filler) = 0;
  virtual bool StartDragWithBlock(TControl* control, TMouseButton button, TShiftState shift, int x, int y,
                                  TDragBlock block) = 0;
  virtual void TrackControl(TCustomEdit* control) = 0;

 protected:
  ~IFormDragDrop() = default;
};

class TIDragDrop : public TObject {
  QZ_CLASS(TIDragDrop, TObject)

 public:
  explicit TIDragDrop(TCustomForm* ownerForm);
  ~TIDragDrop() override;

  virtual AnsiString GetDragText();
  TGetDragTextHandler GetOnGetDragText() const { return onGetDragText_; }
  void SetOnGetDragText(TGetDragTextHandler handler) { onGetDragText_ = std::move(handler); }
  TDropTextHandler GetOnDropText() const { return onDropText_; }
  void SetOnDropText(TDropTextHandler handler) { onDropText_ = std::move(handler); }
  TDropOtherHandler GetOnDropOther() const { return onDropOther_; }
  void SetOnDropOther(TDropOtherHandler handler) { onDropOther_ = std::move(handler); }
  TDragOverHandler GetOnDragOver() const { return onDragOver_; }
  void SetOnDragOver(TDragOverHandler handler) { onDragOver_ = std::move(handler); }
  TDragLeaveHandler GetOnDragLeave() const { return onDragLeave_; }
  void SetOnDragLeave(TDragLeaveHandler handler) { onDragLeave_ = std::move(handler); }

  // A drag from the control for a press at (x, y) in its client coordinates; the button and the keys are
  // not used. True when a drag ran (also when it was dropped nowhere or cancelled).
  bool StartDrag(TControl* control, TMouseButton button, TShiftState shift, int x, int y, TObject* source,
                 const AnsiString& firstText, const AnsiString& secondText, TDragBlockFiller filler);
  bool StartDragWithBlock(TControl* control, TMouseButton button, TShiftState shift, int x, int y, TDragBlock block);
  // Records the selection of the edit control at each mouse release (the control's own handler runs first).
  void TrackControl(TCustomEdit* control);

  void SourceGetDragImage(TObject* sender, IDragSourceHelper* helper, bool& handled);
  void TargetGetDropEffect(TObject* sender, TShiftState shift, POINT point, DWORD& effect);
  void TargetDragOver(TObject* sender, TShiftState shift, POINT point, DWORD& effect);
  void TargetLeave(TObject* sender);
  void TargetDrop(TObject* sender, TShiftState shift, POINT point, DWORD& effect);

  TDropTextSource* Source() const { return source_.get(); }
  TDropTextTarget* Target() const { return target_.get(); }
  const TStringList& TempFiles() const { return tempFiles_; }
  Integer FillerResult() const { return fillerResult_; }

  struct TTracking {
    TCustomEdit* Control;  // none once the control was freed
    int SelStart = -1, SelEnd = -1;
    bool Released = false;
    TMouseEvent OldMouseUp;
  };
  const std::vector<std::unique_ptr<TTracking>>& Tracked() const { return tracked_; }

 private:
  class TFreeWatch;
  bool RunDrag(TControl* control, int x, int y, const std::function<void()>& fillBlock);
  // A tracked control was freed: it gets no handler back.
  void ControlFreed(TComponent* control);
  bool DropFiles(TControl* control);
  void SaveVirtualFiles(TControl* control);
  void DropOther(TControl* control, TDropSetOtherStruct& data);

  bool fromHere_ = false;
  std::vector<std::unique_ptr<TTracking>> tracked_;
  TOwned<TFreeWatch> freeWatch_;  // told when a tracked control is freed
  TControl* sourceControl_ = nullptr;
  TGetDragTextHandler onGetDragText_;
  TDropTextHandler onDropText_;
  TDropOtherHandler onDropOther_;
  TDragOverHandler onDragOver_;
  TDragLeaveHandler onDragLeave_;
  std::unique_ptr<TDropTextSource> source_;
  std::unique_ptr<TDropTextTarget> target_;
  TGenericDataFormat* privateSource_;
  TGenericDataFormat* privateTarget_;
  Integer fillerResult_ = 0;
  TVirtualFileStreamDataFormat* virtualFiles_;
  TFileDataFormat* droppedFiles_;
  TFileDataFormat* draggedFiles_;
  TRtfDataFormat* rtf_;
  TStringList tempFiles_;
  TCustomForm* targetForm_;
};

// The drag image: the text on a 0xCBA392 ground with a raised edge, at most 200 pixels wide.
std::unique_ptr<TBitmap> CreateDragImage(const AnsiString& text);
// The innermost windowed control of the application under a screen point, or none.
TWinControl* ControlFromScreenPoint(POINT point, bool skipInvisible, bool skipDisabled, bool skipTransparent);
// A name safe for the file system (a decimal number when nothing is left).
AnsiString CleanFileName(const AnsiString& name);
// Fills the private block; the result is 0 without a source object, else 1 or the filler's.
Integer FillDragBlock(TObject* source, Byte* block, const TDragBlockFiller& filler, const AnsiString& secondText,
                      const AnsiString& firstText);

}  // namespace qz
