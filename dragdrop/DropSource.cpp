/*
 * Runs a drag from start to result and hands out the source's data, to drop targets as well as to
 * the clipboard. Execute resets the state of the last drag, then reaches DoExecute directly or
 * through a posted message; DoExecute runs the OLE loop, which calls back into QueryContinueDrag,
 * GiveFeedback and GetData. Targets report what they did through SetData; the multi source keeps
 * those effects in its feedback format, where DoExecute reads them to work out the result. A
 * target may instead take the transfer over with StartOperation, and then EndOperation raises
 * OnAfterDrop.
 */
#include "dragdrop/DropSource.h"

#include "platform/controls/Controls.h"
#include "platform/controls/DragImageList.h"
#include "platform/controls/ImgList.h"
#include "platform/gui/ImageCodecs.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TryFinally.h"

#include <algorithm>

namespace qz {

namespace {

// Posted only to postWindow_, so the number need not be unique beyond that window.
constexpr UINT WM_STARTDRAG = WM_USER + 1;

bool imageAllowed = true;                   // no target under the pointer hides the image
TCustomDropSource* runningSource = nullptr;  // the source whose drag loop runs

}  // namespace

void ShowDragImage(bool show) {
  imageAllowed = show;
  if (runningSource && runningSource->dragImage_) runningSource->MoveDragImage();
}

TCustomDropSource::TCustomDropSource(TComponent* owner) : TDragDropComponent(owner) { DragDropStartup(); }

TCustomDropSource::~TCustomDropSource() {
  // The window goes first: its messages call PostedWndProc on this object, so a drag still waiting
  // in the queue must not arrive later.
  if (postWindow_) DeallocateHWnd(postWindow_);
  // An exception leaving a destructor would end the program, so an OLE error is dropped here.
  try {
    FlushClipboard();
  } catch (const Exception&) {
  }
}

HRESULT TCustomDropSource::QueryInterface(const TGUID& iid, void** object) {
  // The casts matter: each interface is a separate base with its own address, and a plain this
  // stored in a void pointer would give the caller the wrong one.
  if (iid == IDataObject::IID) *object = static_cast<IDataObject*>(this);
  else if (iid == IDropSource::IID) *object = static_cast<IDropSource*>(this);
  else if (iid == IAsyncOperation::IID) *object = static_cast<IAsyncOperation*>(this);
  else return ComQueryInterface(iid, object);
  return S_OK;
}

// An error of a handler or of a format while rendering leaves no medium behind.
HRESULT TCustomDropSource::GetData(const FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_INVALIDARG;
  *medium = STGMEDIUM{};
  try {
    bool handled = false;
    // The handler comes before the source's own formats and may serve a format that HasFormat does
    // not know; once it sets handled, nothing else is rendered.
    if (OnGetData) OnGetData(this, *format, *medium, handled);
    if (handled) return S_OK;
    return HasFormat(*format) ? DoGetData(*format, *medium) : DV_E_FORMATETC;
  } catch (...) {
    ReleaseStgMedium(medium);
    return E_UNEXPECTED;
  }
}

HRESULT TCustomDropSource::QueryGetData(const FORMATETC* format) {
  return format && HasFormat(*format) ? S_OK : DV_E_FORMATETC;
}

HRESULT TCustomDropSource::SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!format || !medium) return E_INVALIDARG;
  HRESULT hr;
  try {
    hr = DoSetData(*format, *medium);
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  // With release set the medium belongs to this call, so it is freed on failure and after an
  // exception too; otherwise the caller keeps it.
  if (release) ReleaseStgMedium(medium);
  return hr;
}

HRESULT TCustomDropSource::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (!enumerator) return E_INVALIDARG;
  *enumerator = GetEnumFormatEtc(direction);
  return *enumerator ? S_OK : E_NOTIMPL;
}

HRESULT TCustomDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  if (escapePressed) return DRAGDROP_S_CANCEL;
  // The drag goes on while either button is down, so with both pressed it ends only when the
  // second one is let go.
  if (keyState & (MK_LBUTTON | MK_RBUTTON)) return S_OK;
  TDragType type;
  // The drop counts only if the last effect seen by GiveFeedback maps to a drag type that
  // DragTypes permits. The && also keeps type from being read when the conversion failed and left
  // it unset.
  bool continueDrop = DropEffectToDragType(feedbackEffect_, type) && DragTypes.Contains(type);
  // Cleared before OnDrop and before the drop is answered, so a target reading the flag during its
  // drop already finds the loop over.
  SetInShellDragLoop(false);
  try {
    if (continueDrop && OnDrop) OnDrop(this, type, continueDrop);
  } catch (...) {
    continueDrop = false;  // a raising handler cancels the drag
  }
  return continueDrop ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
}

HRESULT TCustomDropSource::GiveFeedback(DWORD effect) {
  bool useDefault = true;
  // Stored before the handler runs: QueryContinueDrag judges the drop by this value when the
  // buttons are released.
  feedbackEffect_ = effect;
  if (dragImage_) MoveDragImage();
  try {
    if (OnFeedback) OnFeedback(this, effect, useDefault);
  } catch (...) {
    useDefault = true;
  }
  return useDefault ? DRAGDROP_S_USEDEFAULTCURSORS : S_OK;
}

HRESULT TCustomDropSource::DoSetData(const FORMATETC& format, STGMEDIUM& medium) {
  if (!OnSetData) return E_NOTIMPL;
  bool handled = false;
  OnSetData(this, format, medium, handled);
  return handled ? S_OK : E_NOTIMPL;
}

bool TCustomDropSource::GetDragImage() {
  bool handled = false;
  if (OnGetDragImage) OnGetDragImage(this, DragSourceHelper(), handled);
  return handled || DefaultDragImage();
}

// The masked pixels of the image come in the colour key, and stay out of the drag image.
bool TCustomDropSource::DefaultDragImage() {
  if (!images_ || imageIndex_ < 0 || imageIndex_ >= images_->Count()) return false;
  TBitmap bitmap;
  images_->GetBitmap(imageIndex_, &bitmap);
  SHDRAGIMAGE image;
  image.sizeDragImage = SIZE{bitmap.Width(), bitmap.Height()};
  image.ptOffset = POINT{ImageHotSpotX, ImageHotSpotY};
  image.hbmpDragImage = CreateBitmapFromPixels(bitmap.ToPixels());  // the helper's own copy
  image.crColorKey = ColorToRGB(bitmap.TransparentColor());
  // On success the helper owns the bitmap; only after a failure is it still ours to delete.
  if (DragSourceHelper()->InitializeFromBitmap(&image, this) == S_OK) return true;
  DeleteObject(image.hbmpDragImage);
  return false;
}

void TCustomDropSource::SetImages(TImageList* images) {
  if (images == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images_) images_->FreeNotification(this);
  // While loading, the index is kept even if it does not fit yet, as the list may still be filled.
  // Afterwards an index of 3 with a new list of 2 images becomes -1.
  if (!ComponentState().Contains(csLoading) && (!images_ || imageIndex_ >= images_->Count())) imageIndex_ = -1;
}

void TCustomDropSource::SetImageIndex(int index) {
  if (ComponentState().Contains(csLoading)) imageIndex_ = index;
  else if (index < 0 || !images_ || images_->Count() == 0) imageIndex_ = -1;
  else if (index < images_->Count()) imageIndex_ = index;
}

void TCustomDropSource::Notification(TComponent* component, TOperation operation) {
  TDragDropComponent::Notification(component, operation);
  // The list is not owned, so the pointer must be dropped when the list is destroyed;
  // DefaultDragImage and SetImages would otherwise use a dead object.
  if (operation == opRemove && component == images_) images_ = nullptr;
}

void TCustomDropSource::SetAllowAsyncTransfer(bool value) {
  allowAsyncTransfer_ = value;
  // OnAfterDrop is not raised for an operation cut off here, and a later EndOperation gets E_FAIL.
  if (!value) asyncMode_ = inAsyncOperation_ = false;
}

// The helper's picture follows the pointer in the platform's drag image window, without its colour key.
void TCustomDropSource::BeginDragImage() {
  const SHDRAGIMAGE image = CurrentDragImage();
  PixelBuffer pixels;
  // Without readable pixels dragImage_ stays null and the drag simply runs without this picture.
  if (!GetBitmapPixels(image.hbmpDragImage, pixels) || pixels.width <= 0 || pixels.height <= 0) return;
  TBitmap bitmap;
  bitmap.FromPixels(pixels);
  auto images = std::make_unique<TDragImageList>(nullptr);
  images->SetWidth(pixels.width);
  images->SetHeight(pixels.height);
  // A colour key has a zero top byte: 0x00FF00FF masks that colour, while 0xFFFFFFFF has top bits
  // set and the bitmap is added whole.
  if (image.crColorKey & 0xFF000000) images->Add(&bitmap, nullptr);  // no colour key
  else images->AddMasked(&bitmap, TColor(image.crColorKey));
  images->SetDragImage(0, image.ptOffset.x, image.ptOffset.y);
  dragImage_ = std::move(images);
  MoveDragImage();
}

// The image shows while the pointer is over our windows, unless a target there hides it; beyond them the
// toolkit shows it.
void TCustomDropSource::MoveDragImage() {
  const DWORD pos = GetMessagePos();
  // The coordinates are signed 16-bit halves; screens left of or above the primary one give
  // negative values. A low word of 0xFFF6 must become -10, not 65526.
  const POINT pt{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
  // Only the showing ends here; the list stays in dragImage_, so coming back over a window can
  // begin it again.
  if (!WindowFromPoint(pt)) dragImage_->EndDrag();
  else if (!imageAllowed) {
    if (HWND w = DragImageWindow()) ShowWindow(w, SW_HIDE);  // kept: the next move shows it again
  }
  else if (!dragImage_->DragMove(pt.x, pt.y)) dragImage_->BeginDrag(pt.x, pt.y);
}

HWND TCustomDropSource::DragImageWindow() const { return dragImage_ ? dragImage_->DragWindow() : nullptr; }

TDragResult TCustomDropSource::DoExecute() {
  DWORD allowed = DragTypesToDropEffect(DragTypes);
  // A target of an earlier drag may have left the image hidden.
  imageAllowed = true;
  if (ShowImage && GetDragImage()) BeginDragImage();
  DWORD effect = DROPEFFECT_NONE;
  HRESULT hr = E_UNEXPECTED;
  SetInShellDragLoop(true);
  // The loop dispatches messages, so another source's drag may start inside it; the previous
  // pointer is put back afterwards.
  TCustomDropSource* outer = runningSource;
  runningSource = this;
  // The cleanup also runs when DoDragDrop throws, so runningSource never keeps pointing at a
  // source whose loop has ended.
  TryFinally([&] { hr = DoDragDrop(this, this, allowed, &effect); },
             [&] {
               runningSource = outer;
               imageAllowed = true;
               SetInShellDragLoop(false);
               dragImage_.reset();
             });
  TDragResult result = drUnknown;
  if (hr == E_OUTOFMEMORY) {
    result = drOutOfMemory;
  } else if (hr == DRAGDROP_S_DROP) {
    // A target that moves the data itself may return another effect from the loop and report the
    // move separately. With effect DROPEFFECT_NONE and a performed effect of DROPEFFECT_MOVE the
    // result is still drMove; masking effect alone would have lost it.
    if (GetLogicalPerformedDropEffect() == DROPEFFECT_MOVE ||
        (effect != DROPEFFECT_MOVE && GetPerformedDropEffect() == DROPEFFECT_MOVE))
      result = drMove;
    else
      result = DropEffectToDragResult(effect & allowed);
  } else if (hr == DRAGDROP_S_CANCEL) {
    result = drCancel;
  }
  // The -1 set by Execute means that no target reported an effect. It is replaced only now, after
  // the result above has been worked out.
  if (GetPerformedDropEffect() == static_cast<DWORD>(-1)) SetPerformedDropEffect(0);
  // Left set, the flag would make the next Execute throw.
  if (inAsyncOperation_ && hr != DRAGDROP_S_DROP) inAsyncOperation_ = false;
  // A target that took the transfer over reports its end through EndOperation (here already during the loop).
  if (!operationStarted_ && OnAfterDrop) {
    // Optimized is false for a move only when the loop's effect and the performed effect both say
    // move; if either differs, it is true. The handler runs while dragInProgress_ is still set, so
    // calling Execute from it throws.
    bool optimized = result == drMove && !(effect == DROPEFFECT_MOVE && GetPerformedDropEffect() == DROPEFFECT_MOVE);
    OnAfterDrop(this, result, optimized);
  }
  return result;
}

TDragResult TCustomDropSource::Execute(bool asynchronous) {
  if (inAsyncOperation_) throw Exception("An asynchronous drag and drop operation is in progress");
  if (dragInProgress_) throw Exception("A drag and drop operation is already in progress");
  // Marks the effect as not reported, so a value left from the last drag cannot be taken for this
  // one's.
  SetPerformedDropEffect(static_cast<DWORD>(-1));
  // The flags are reset before SetAsyncMode, which may switch asyncMode_ on again.
  inAsyncOperation_ = asyncMode_ = operationStarted_ = false;
  if (allowAsyncTransfer_) SetAsyncMode(TRUE);
  if (!asynchronous) {
    dragInProgress_ = true;
    TDragResult result = drUnknown;
    TryFinally([&] { result = DoExecute(); }, [&] { dragInProgress_ = false; });
    return result;
  }
  // Created at the first asynchronous drag and kept for later ones until the destructor.
  if (!postWindow_) postWindow_ = AllocateHWnd(TWndMethod(this, &TCustomDropSource::PostedWndProc));
  if (!postWindow_ || !PostMessage(postWindow_, WM_STARTDRAG, 0, 0))
    throw Exception("Failed to initiate asynchronouse drag and drop operation");
  // Set only once the message is posted: after a failed post the source can be executed again.
  // From here until RunDrag finishes, further calls throw.
  dragInProgress_ = true;
  return drAsync;
}

void TCustomDropSource::PostedWndProc(TMessage& message) {
  if (message.Msg == WM_STARTDRAG) RunDrag();
  else message.Result = DefWindowProc(postWindow_, message.Msg, message.WParam, message.LParam);
}

// The posted drag: its end reaches the caller through OnAfterDrop; a failure ends a transfer in progress.
void TCustomDropSource::RunDrag() {
  try {
    TryFinally([&] { DoExecute(); }, [&] { dragInProgress_ = false; });
  } catch (const Exception&) {
    // Does nothing but return E_FAIL when no target had taken the transfer over, so OnAfterDrop is
    // then not raised.
    EndOperation(E_UNEXPECTED, nullptr, 0);
  }
}

HRESULT TCustomDropSource::SetAsyncMode(BOOL doOpAsync) {
  if (!allowAsyncTransfer_) return E_NOTIMPL;
  asyncMode_ = doOpAsync != FALSE;
  return S_OK;
}

// True is written as -1, the value of VARIANT_TRUE, so callers should test for nonzero and not for
// 1.
HRESULT TCustomDropSource::GetAsyncMode(BOOL* isOpAsync) {
  *isOpAsync = asyncMode_ ? -1 : 0;
  return S_OK;
}

HRESULT TCustomDropSource::StartOperation(void*) {
  if (!asyncMode_) return E_NOTIMPL;
  // operationStarted_ stays set after the operation ends. That is how DoExecute knows not to raise
  // OnAfterDrop a second time when the transfer finished during the loop.
  inAsyncOperation_ = operationStarted_ = true;
  return S_OK;
}

HRESULT TCustomDropSource::InOperation(BOOL* inAsyncOp) {
  *inAsyncOp = inAsyncOperation_ ? -1 : 0;
  return S_OK;
}

HRESULT TCustomDropSource::EndOperation(HRESULT result, void*, DWORD effects) {
  if (!inAsyncOperation_) return E_FAIL;
  // Cleared before the handler, so a repeated call gets E_FAIL and the handler may start a new
  // operation once the drag loop is over. The handler runs on the calling thread, which can be the
  // target's transfer thread.
  inAsyncOperation_ = false;
  if (OnAfterDrop) {
    // The reported effect is limited to what the source permits: a move (2) reported to a
    // copy-only source (1) leaves 2 & 1 = 0.
    TDragResult r = Succeeded(result) ? DropEffectToDragResult(effects & DragTypesToDropEffect(DragTypes)) : drUnknown;
    bool optimized = !(r == drMove && GetPerformedDropEffect() == DROPEFFECT_MOVE);
    try {
      OnAfterDrop(this, r, optimized);
    } catch (...) {
      // the operation has ended all the same
    }
  }
  return S_OK;
}

bool TCustomDropSource::SetClipboard() { return OleSetClipboard(this) == S_OK; }

void TCustomDropSource::DoPaste(TDragResult action, bool deleteOnPaste) {
  if (OnPaste) OnPaste(this, action, deleteOnPaste);
}

bool TCustomDropSource::CutToClipboard() {
  // Set before the source goes on the clipboard, so whoever pastes can already read whether a cut
  // or a copy is meant.
  SetPreferredDropEffect(DROPEFFECT_MOVE);
  return SetClipboard();
}

bool TCustomDropSource::CopyToClipboard() {
  SetPreferredDropEffect(DROPEFFECT_COPY);
  return SetClipboard();
}

void TCustomDropSource::FlushClipboard() {
  // Flushing renders the data into the clipboard, which then no longer needs this object. If
  // something else has been put there since, it is left alone.
  if (OleIsCurrentClipboard(this) == S_OK) RaiseOleError(OleFlushClipboard());
}

void TCustomDropSource::EmptyClipboard() {
  if (OleIsCurrentClipboard(this) == S_OK) RaiseOleError(OleSetClipboard(nullptr));
}

// ---- the multi source -------------------------------------------------------------------------------------

int TSourceDataFormats::Add(TCustomDataFormat* format) {
  // Ties each format's change notice to DataChanging, which flushes the clipboard, so data already
  // placed there does not go on depending on formats that change.
  format->OnChanging = TMethodEvent<void(TCustomDataFormat*)>(source_, &TCustomDropSource::DataChanging);
  return TDataFormats::Add(format);
}

TCustomDropMultiSource::TCustomDropMultiSource(TComponent* owner) : TCustomDropSource(owner) {
  // The list must exist before data formats are created for this source.
  dataFormats_ = std::make_unique<TSourceDataFormats>(this);
  feedback_ = new TFeedbackDataFormat(this);
  raw_ = new TRawDataFormat(this);
}

TCustomDropMultiSource::~TCustomDropMultiSource() { FreeDataFormats(); }

// Relies on a format leaving the list when it is deleted; nothing else lowers the count, and the
// loop would not end without it.
void TCustomDropMultiSource::FreeDataFormats() {
  while (dataFormats_->Count() > 0) delete dataFormats_->Items(dataFormats_->Count() - 1);
}

void TCustomDropMultiSource::FillCompatibleFormats(TClass dataClass, TClipboardFormats& list) {
  DataFormatMap().GetCompatibleFormats(dataClass, list, cvSource);
}

HRESULT TCustomDropMultiSource::DoGetData(const FORMATETC& format, STGMEDIUM& medium) {
  medium = STGMEDIUM{};
  for (int i = 0; i < dataFormats_->Count(); ++i) {
    TCustomDataFormat* df = dataFormats_->Items(i);
    if (!df->HasData()) continue;
    TClipboardFormats& list = df->CompatibleFormats();
    for (int j = 0; j < list.Count(); ++j) {
      TClipboardFormat* cf = list.Items(j);
      if (!cf->MatchesFormatEtc(format)) continue;
      // The clipboard format is only a carrier: AssignTo converts the data into it and
      // RenderToMedium writes it out. If a step fails the search goes on, so a later data format
      // can still supply the same format; the earliest that succeeds wins.
      if (df->AssignTo(cf) && cf->HasData() && cf->RenderToMedium(format, medium)) {
        cf->Clear();
        return S_OK;
      }
    }
  }
  return DV_E_FORMATETC;
}

HRESULT TCustomDropMultiSource::DoSetData(const FORMATETC& format, STGMEDIUM& medium) {
  for (int i = 0; i < dataFormats_->Count(); ++i) {
    TCustomDataFormat* df = dataFormats_->Items(i);
    // Formats without data are not skipped as in DoGetData, because the incoming data is what
    // fills them.
    TClipboardFormats& list = df->CompatibleFormats();
    for (int j = 0; j < list.Count(); ++j) {
      TClipboardFormat* cf = list.Items(j);
      if (!cf->MatchesFormatEtc(format) || !cf->GetDataFromMedium(this, medium)) continue;
      if (df->Assign(cf)) {
        // Must come before Clear, as DataReceived reads the value out of the clipboard format.
        DataReceived(df, cf);
        cf->Clear();
        return S_OK;
      }
    }
  }
  if (medium.tymed == TYMED_NULL) return E_NOTIMPL;  // a format above took the medium and released it
  // A format nobody recognises is kept as raw data instead of being refused. The shell's drag
  // image helper depends on this, since it stores its own formats in the data object through
  // SetData.
  auto* raw = new TRawClipboardFormat(format);
  raw_->CompatibleFormats().Add(raw);
  if (!raw->GetDataFromMedium(this, medium)) return E_NOTIMPL;
  return raw_->Assign(raw) ? S_OK : E_NOTIMPL;
}

void TCustomDropMultiSource::DataReceived(TCustomDataFormat*, TClipboardFormat* clipboardFormat) {
  if (auto* pasted = dynamic_cast<TPasteSucceededClipboardFormat*>(clipboardFormat)) {
    // The original is to be deleted only if both effects say move. A paste reported as a move with
    // a performed effect of none means the target has dealt with the original itself. The target
    // must therefore set the performed effect first.
    bool deleteOnPaste = pasted->Value() == DROPEFFECT_MOVE && GetPerformedDropEffect() == DROPEFFECT_MOVE;
    DoPaste(DropEffectToDragResult(pasted->Value()), deleteOnPaste);
  } else if (auto* performed = dynamic_cast<TPerformedDropEffectClipboardFormat*>(clipboardFormat);
             performed && InAsyncOperation()) {
    // Setting the performed effect ends an asynchronous transfer; an EndOperation the target calls
    // afterwards gets E_FAIL.
    EndOperation(S_OK, nullptr, performed->Value());
  }
}

bool TCustomDropMultiSource::HasFormat(const FORMATETC& format) {
  for (int i = 0; i < dataFormats_->Count(); ++i)
    if (dataFormats_->Items(i)->AcceptsFormat(format)) return true;
  return false;
}

IEnumFORMATETC* TCustomDropMultiSource::GetEnumFormatEtc(DWORD direction) {
  if (direction == DATADIR_GET) return new TEnumFormatEtc(dataFormats_.get(), cvTarget);
  if (direction == DATADIR_SET) return new TEnumFormatEtc(dataFormats_.get(), cvSource);
  // Other directions give null, which EnumFormatEtc turns into E_NOTIMPL.
  return nullptr;
}

// ---- enumeration ------------------------------------------------------------------------------------------

TEnumFormatEtc::TEnumFormatEtc(TDataFormats* formats, TConversionSide side) {
  // Takes a copy of the descriptions, so later changes to the data formats do not disturb an
  // enumeration under way.
  for (int i = 0; i < formats->Count(); ++i) {
    TCustomDataFormat* df = formats->Items(i);
    if (!df->HasData()) continue;
    TClipboardFormats& list = df->CompatibleFormats();
    for (int j = 0; j < list.Count(); ++j) {
      TClipboardFormat* cf = list.Items(j);
      if (!cf->GetClassSides().Contains(side)) continue;
      const FORMATETC& f = cf->FormatEtc();
      // Only the format number is compared: if two data formats both offer CF_UNICODETEXT, the
      // first one's entry is listed, with its media.
      if (std::none_of(formats_.begin(), formats_.end(), [&](const FORMATETC& o) { return o.cfFormat == f.cfFormat; }))
        formats_.push_back(f);
    }
  }
}

HRESULT TEnumFormatEtc::QueryInterface(const TGUID& iid, void** object) {
  if (iid != IEnumFORMATETC::IID) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  *object = this;
  // The creator already holds the first reference, as refs_ starts at 1; each interface handed out
  // here needs its own Release.
  AddRef();
  return S_OK;
}

ULONG TEnumFormatEtc::Release() {
  // The count is copied because refs_ can no longer be read after the delete.
  ULONG left = --refs_;
  if (!left) delete this;
  return left;
}

HRESULT TEnumFormatEtc::Next(ULONG count, FORMATETC* formats, ULONG* fetched) {
  ULONG n = 0;
  for (; n < count && index_ < formats_.size(); ++n) formats[n] = formats_[index_++];
  if (fetched) *fetched = n;
  // With three formats and index_ at 2, a request for five copies one, sets fetched to 1 and
  // returns S_FALSE.
  return n == count ? S_OK : S_FALSE;
}

HRESULT TEnumFormatEtc::Skip(ULONG count) {
  index_ += count;
  // Skipping past the end stops at the end: with five formats and index_ at 3, skipping 4 gives 7,
  // which is cut back to 5.
  if (index_ > formats_.size()) {
    index_ = formats_.size();
    return S_FALSE;
  }
  return S_OK;
}

HRESULT TEnumFormatEtc::Reset() {
  index_ = 0;
  return S_OK;
}

// The copy starts at the current position, then advances independently and has its own reference
// count of 1.
HRESULT TEnumFormatEtc::Clone(IEnumFORMATETC** enumerator) {
  *enumerator = new TEnumFormatEtc(formats_, index_);
  return S_OK;
}

}  // namespace qz
