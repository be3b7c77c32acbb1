/*
 * Receives OLE drags for registered windowed controls and turns them into events, effects and data
 * reads. DragEnter keeps the data object and the control under the pointer, DragOver works out the
 * effect and arms a timer for scrolling, and Drop reads the data and hands it over; DragLeave or
 * the end of Drop clears that state again. Pasting from the clipboard takes the same reading and
 * dropping steps without a pointer. Data can also be read on a worker thread, whose calls to the
 * source go back to the GUI thread; EndTransfer then does the clearing.
 */
#include "dragdrop/DropTarget.h"

#include "dragdrop/DropSource.h"

#include "platform/controls/Clipbrd.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/RichEdit.h"
#include "platform/gui/Rectangles.h"
#include "platform/rtl/SysTime.h"
#include "platform/rtl/TryFinally.h"

#include <algorithm>

namespace qz {

namespace {
constexpr int ScrollInterval = 50;  // ms between scroll steps
}  // namespace

TCustomDropTarget::TCustomDropTarget(TComponent* owner) : TDragDropComponent(owner), scrollTimer_(new TTimer(this)) {
  scrollTimer_->SetEnabled(false);
  scrollTimer_->SetOnTimer([this](TObject* sender) { ScrollStep(sender); });
  DragDropStartup();
}

TCustomDropTarget::~TCustomDropTarget() {
  // A running transfer still uses this object, so it has to end first. A class that overrides
  // DoGetData must also wait in its own destructor, since its part is already gone here.
  WaitForTransfer();
  SetDataObject(nullptr);
  Unregister();
}

HRESULT TCustomDropTarget::QueryInterface(const TGUID& iid, void** object) {
  if (iid != IDropTarget::IID) return ComQueryInterface(iid, object);
  *object = static_cast<IDropTarget*>(this);
  return S_OK;
}

void TCustomDropTarget::SetDataObject(IDataObject* data) {
  // Referenced before the old object is released, so that setting the same object again cannot
  // drop its last reference.
  if (data) data->AddRef();
  if (dataObject_) dataObject_->Release();
  dataObject_ = data;
}

POINT TCustomDropTarget::ToClient(POINT screenPoint) const {
  if (currentTarget_) ScreenToClient(currentTarget_->Handle(), &screenPoint);
  return screenPoint;
}

void TCustomDropTarget::SetShowImage(bool show) {
  showImage_ = show;
  if (dragOver_) ShowDragImage(show);
}

// Refusing a drag means letting go of the data object: DragOver and Drop take a null dataObject_
// as a drag turned away and report no effect.
HRESULT TCustomDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) {
  dragOver_ = true;
  ShowDragImage(showImage_);
  try {
    ClearData();
    SetDataObject(data);
    currentTarget_ = FindTarget(screenPoint);
    POINT point = lastPoint_ = ToClient(screenPoint);
    if (!currentTarget_) {
      SetShowImage(false);
      AutoScroll = false;
    }
    // Starts the speed measurement afresh, so a sample from an earlier drag cannot count for this
    // one.
    SlowEnough(screenPoint, true);
    if (Enabled && AcceptsDataObject(data)) {
      // GetValidDropEffect reads scrollBars_ and noScrollRect_, so they have to be known before
      // the effect is worked out.
      TakeScrollBars();
      if (GetDataOnEnter && !GetData(*effect)) {
        SetDataObject(nullptr);
        *effect = DROPEFFECT_NONE;
        return DV_E_CLIPFORMAT;
      }
      TShiftState shift = KeysToShiftState(keyState);
      *effect = GetValidDropEffect(shift, point, *effect);
      DoEnter(shift, point, *effect);
      // The scroll bit alone is no effect: 0x80000000 leaves 0 after the mask and the drag is
      // refused, while copy plus scroll, 0x80000001, leaves 1 and goes on.
      if ((*effect & ~DROPEFFECT_SCROLL) == 0) SetDataObject(nullptr);
    } else {
      SetDataObject(nullptr);
      *effect = DROPEFFECT_NONE;
    }
    return S_OK;
  } catch (...) {
    SetDataObject(nullptr);
    *effect = DROPEFFECT_NONE;
    return E_UNEXPECTED;
  }
}

HRESULT TCustomDropTarget::DragOver(DWORD keyState, POINT screenPoint, DWORD* effect) {
  if (!currentTarget_) {
    *effect = DROPEFFECT_NONE;
    return E_UNEXPECTED;
  }
  try {
    POINT point = ToClient(screenPoint);
    TShiftState shift = KeysToShiftState(keyState);
    *effect = GetValidDropEffect(shift, point, *effect);
    if (!dataObject_) {
      *effect = DROPEFFECT_NONE;
      return DV_E_CLIPFORMAT;
    }
    DoDragOver(shift, point, *effect);
    const bool slow = SlowEnough(screenPoint, false);
    if (*effect & DROPEFFECT_SCROLL) {
      // A running timer keeps its interval, which an OnScroll handler may have changed; only a
      // stopped one starts again from the default.
      if (!scrollTimer_->Enabled()) scrollTimer_->SetInterval(ScrollInterval);
      scrollTimer_->SetEnabled(slow);
    } else {
      scrollTimer_->SetEnabled(false);
    }
    // ScrollStep runs from the timer and picks the direction from this stored point.
    lastPoint_ = point;
    return S_OK;
  } catch (...) {
    SetDataObject(nullptr);
    *effect = DROPEFFECT_NONE;
    return E_UNEXPECTED;
  }
}

HRESULT TCustomDropTarget::DragLeave() {
  scrollTimer_->SetEnabled(false);
  HRESULT hr = S_OK;
  try {
    ClearData();
    SetDataObject(nullptr);
    DoLeave();
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  // Outside the try block, so the image and the current target are reset even when ClearData or
  // OnLeave throws.
  LeaveImage();
  currentTarget_ = nullptr;
  return hr;
}

void TCustomDropTarget::LeaveImage() {
  dragOver_ = false;
  ShowDragImage(true);
}

// The data object passed in is not used: the drop works on the one DragEnter kept.
HRESULT TCustomDropTarget::Drop(IDataObject*, DWORD keyState, POINT screenPoint, DWORD* effect) {
  scrollTimer_->SetEnabled(false);
  HRESULT hr = S_OK;
  if (!dataObject_) {
    *effect = DROPEFFECT_NONE;
    hr = E_UNEXPECTED;
  } else {
    try {
      TShiftState shift = KeysToShiftState(keyState);
      POINT point = ToClient(screenPoint);
      *effect = GetValidDropEffect(shift, point, *effect);
      // Transfer sets this flag when GetData moves the work to a thread. That thread calls DoDrop
      // itself, so calling it here too would raise OnDrop twice.
      transferred_ = false;
      if (GetDataOnEnter || GetData(*effect)) {
        if (!transferred_) DoDrop(shift, point, *effect);
      } else {
        *effect = DROPEFFECT_NONE;
      }
    } catch (...) {
      *effect = DROPEFFECT_NONE;
      hr = E_UNEXPECTED;
    }
  }
  LeaveImage();
  if (AsyncTransferRunning()) return hr;  // the transfer's end step clears
  try {
    ClearData();
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  SetDataObject(nullptr);
  currentTarget_ = nullptr;
  return hr;
}

void TCustomDropTarget::FillCompatibleFormats(TClass dataClass, TClipboardFormats& list) {
  DataFormatMap().GetCompatibleFormats(dataClass, list, cvTarget);
}

void TCustomDropTarget::DoEnter(TShiftState shift, POINT point, DWORD& effect) {
  if (OnEnter) OnEnter(this, shift, point, effect);
}

void TCustomDropTarget::DoDragOver(TShiftState shift, POINT point, DWORD& effect) {
  if (OnDragOver) OnDragOver(this, shift, point, effect);
}

void TCustomDropTarget::DoDrop(TShiftState shift, POINT point, DWORD& effect) {
  if (OnDrop) OnDrop(this, shift, point, effect);
  if (effect == DROPEFFECT_NONE) return;
  // With OptimizedMove a move (2) is reported to the source as a copy (1), so a source going by
  // this value does not delete its original. The caller's effect follows only if the value could
  // be written.
  DWORD value = OptimizedMove && effect == DROPEFFECT_MOVE ? DROPEFFECT_COPY : effect;
  if (SetPerformedDropEffect(value)) effect = value;
}

void TCustomDropTarget::DoLeave() {
  if (OnLeave) OnLeave(this);
}

void TCustomDropTarget::DoPaste(DWORD& effect) {
  // A paste has no keys and no pointer, hence the empty shift state and the point 0, 0.
  DoDrop(TShiftState{}, POINT{0, 0}, effect);
  if (effect != DROPEFFECT_NONE) SetPasteSucceeded(effect);
}

// Cuts the offer down to the effects in DragTypes: copy, move and link (7) with DragTypes of copy
// and link leaves 5. The keys narrow this further only when no OnGetDropEffect handler is set; a
// handler gets the whole remaining set, with the scroll bit already decided, and has the last
// word.
DWORD TCustomDropTarget::GetValidDropEffect(TShiftState shift, POINT point, DWORD offered) {
  DWORD effect = offered & DragTypesToDropEffect(DragTypes);
  if (!OnGetDropEffect) effect = ShiftStateToDropEffect(shift, effect, true);
  if (AutoScroll && scrollBars_) {
    if (PtInRect(noScrollRect_, point)) effect &= ~DROPEFFECT_SCROLL;
    else effect |= DROPEFFECT_SCROLL;
  }
  if (OnGetDropEffect) OnGetDropEffect(this, shift, point, effect);
  return effect;
}

// The scroll bars of the control under the drag, and the part of its client area where nothing scrolls:
// less twice an arrow's size at the ends of each bar's direction.
void TCustomDropTarget::TakeScrollBars() {
  scrollBars_ = 0;
  if (!AutoScroll || !currentTarget_) return;
  const LONG style = GetWindowLong(currentTarget_->Handle(), GWL_STYLE);
  if (style & WS_HSCROLL) scrollBars_ |= 1;
  if (style & WS_VSCROLL) scrollBars_ |= 2;
  if (!scrollBars_) return;
  GetClientRect(currentTarget_->Handle(), &noScrollRect_);
  // For a client height of 300 and an arrow size of 17 the still zone runs from 34 to 266. At a
  // height of 68 or less no point lies in the rectangle any more, and the whole area counts as
  // scrolling zone.
  if (scrollBars_ & 2) InflateRect(&noScrollRect_, 0, -2 * GetSystemMetrics(SM_CYHSCROLL));
  if (scrollBars_ & 1) InflateRect(&noScrollRect_, -2 * GetSystemMetrics(SM_CXHSCROLL), 0);
}

// Compares squares to do without a root: distance squared times 1,000,000 over milliseconds
// squared, held against 400. One pixel in 50 ms gives 1,000,000 / 2,500 = 400 and still counts as
// resting; two pixels give 1,600 and do not.
bool TCustomDropTarget::SlowEnough(POINT screenPoint, bool reset) {
  constexpr DWORD SampleSpacing = 10;
  constexpr std::int64_t SpeedLimit = 20;
  const DWORD now = GetTickCount();
  bool result = true;
  // Less than 10 ms after the reference the answer is true without measuring. The unsigned
  // subtraction keeps the difference right when the tick count wraps.
  if (!reset && now - reference_.tick >= SampleSpacing) {
    const std::int64_t dx = reference_.point.x - screenPoint.x, dy = reference_.point.y - screenPoint.y;
    const std::int64_t elapsed = now - reference_.tick;
    const std::int64_t speed2 = elapsed ? (dx * dx + dy * dy) * 1000000 / (elapsed * elapsed) : 0;
    result = speed2 <= SpeedLimit * SpeedLimit;
    if (!pending_.tick) pending_ = Sample{now, screenPoint};
  }
  if (reset) {
    reference_ = Sample{now, screenPoint};
    pending_ = Sample{};
  } else if (pending_.tick && now - pending_.tick >= SampleSpacing) {
    // pending_ is the next reference in waiting: once it is at least 10 ms old it moves up and the
    // present sample takes its place, so the speed covers a recent stretch and not the whole drag.
    reference_ = pending_;
    pending_ = Sample{now, screenPoint};
  }
  return result;
}

// Makes one scroll step and arms the timer for the next. The timer is switched off first, so each
// early return ends the scrolling until a later DragOver starts it again.
void TCustomDropTarget::ScrollStep(TObject*) {
  scrollTimer_->SetEnabled(false);
  int interval = ScrollInterval;
  TScrollDirections scroll;
  POINT cursor{};
  GetCursorPos(&cursor);
  if (!currentTarget_ || PtInRect(noScrollRect_, lastPoint_) || !SlowEnough(cursor, false)) return;
  const HWND h = currentTarget_->Handle();
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if ((scrollBars_ & 2) && GetScrollInfo(h, SB_VERT, &info)) {
    // Scrolling down stops at position nMax - nPage + 1: with a range of 0 to 99 and a page of 10,
    // position 89 still scrolls (89 + 10 <= 99) and 90 does not.
    if (lastPoint_.y < noScrollRect_.top && info.nPos > info.nMin) scroll.Include(sdUp);
    else if (lastPoint_.y >= noScrollRect_.bottom && info.nPos + static_cast<int>(info.nPage) <= info.nMax) scroll.Include(sdDown);
  }
  if ((scrollBars_ & 1) && GetScrollInfo(h, SB_HORZ, &info)) {
    if (lastPoint_.x < noScrollRect_.left && info.nPos > info.nMin) scroll.Include(sdLeft);
    else if (lastPoint_.x >= noScrollRect_.right && info.nPos + static_cast<int>(info.nPage) <= info.nMax) scroll.Include(sdRight);
  }
  // A handler may change the directions and the interval; emptying the set stops the scrolling, so
  // it is tested again afterwards.
  if (!scroll.Empty()) DoScroll(lastPoint_, scroll, interval);
  if (scroll.Empty()) return;
  ShowDragImage(false);  // the image stays out of the scrolled pixels
  TryFinally(
      [&] {
        if (scroll.Contains(sdUp)) SendMessage(h, WM_VSCROLL, SB_LINEUP, 0);
        else if (scroll.Contains(sdDown)) SendMessage(h, WM_VSCROLL, SB_LINEDOWN, 0);
        if (scroll.Contains(sdLeft)) SendMessage(h, WM_HSCROLL, SB_LINELEFT, 0);
        else if (scroll.Contains(sdRight)) SendMessage(h, WM_HSCROLL, SB_LINERIGHT, 0);
      },
      [&] { ShowDragImage(showImage_); });
  // The floor of 1 keeps a negative interval from a handler from turning into a huge unsigned one.
  scrollTimer_->SetInterval(static_cast<Cardinal>(std::max(interval, 1)));
  scrollTimer_->SetEnabled(true);
}

void TCustomDropTarget::DoScroll(POINT point, TScrollDirections& scroll, int& interval) {
  if (OnScroll) OnScroll(this, point, scroll, interval);
}

DWORD TCustomDropTarget::GetPreferredDropEffect() {
  TPreferredDropEffectClipboardFormat f;
  return dataObject_ && f.GetData(dataObject_) ? f.Value() : DROPEFFECT_NONE;
}

namespace {

bool WriteValue(IDataObject* data, TCustomDWORDClipboardFormat& format, DWORD value) {
  if (!data) return false;
  format.SetValue(value);
  STGMEDIUM medium;
  FORMATETC f = format.FormatEtc();
  f.tymed = TYMED_HGLOBAL;
  return format.WriteToDataObject(data, f, medium);
}

}  // namespace

// Tries the asynchronous way first and reads on the spot if the target does not allow it, the
// source lacks IAsyncOperation or the operation does not start. After a started transfer, true
// means only that it is under way.
bool TCustomDropTarget::GetData(DWORD effect) {
  ClearData();
  IAsyncOperation* operation = nullptr;
  if (!AllowAsyncTransfer || !dataObject_ ||
      dataObject_->QueryInterface(IAsyncOperation::IID, reinterpret_cast<void**>(&operation)) != S_OK)
    return DoGetData();
  BOOL async = FALSE;
  bool started = Succeeded(operation->GetAsyncMode(&async)) && async && Succeeded(operation->StartOperation(nullptr));
  if (started) {
    try {
      if (OnStartAsyncTransfer) OnStartAsyncTransfer(this);
    } catch (...) {
      // The operation has been started by now, so it must be ended even though no thread was made
      // for it.
      operation->EndOperation(E_UNEXPECTED, nullptr, DROPEFFECT_NONE);
      operation->Release();
      return false;
    }
    Transfer(operation, effect);
  }
  operation->Release();
  return started || DoGetData();
}

void TCustomDropTarget::Transfer(IAsyncOperation* operation, DWORD effect) {
  // Frees the thread object of the previous transfer, which EndTransfer leaves in place.
  WaitForTransfer();
  asyncTransferRunning_ = true;
  transferred_ = true;
  // The thread wraps the data object held now, so it has to be made before SetDataObject puts the
  // wrapper in its place. From then on DataObject() gives the wrapper, and reads made on the
  // thread reach the source on the GUI thread.
  transfer_ = std::make_unique<TDropTargetTransferThread>(this, operation, effect);
  SetDataObject(transfer_->MarshalledData());
  transfer_->OnTerminate = [this](TObject*) { EndTransfer(); };
  transfer_->Start();
}

// Runs from the thread object's own OnTerminate, so it leaves transfer_ alone: freeing it here
// would destroy the object during its own call.
void TCustomDropTarget::EndTransfer() {
  // Lowered first, because the multi target's ClearData throws while the flag is up.
  asyncTransferRunning_ = false;
  ClearData();
  SetDataObject(nullptr);
  currentTarget_ = nullptr;
  if (OnEndAsyncTransfer) OnEndAsyncTransfer(this);
}

void TCustomDropTarget::WaitForTransfer() {
  if (!transfer_) return;
  transfer_->WaitFor();
  transfer_.reset();
}

namespace {

// An interface of the GUI thread as another thread sees it: every call runs on the GUI thread.
template <class I>
class TMarshalled : public TOleObject<I> {
 public:
  TMarshalled(I* inner, TThread* thread) : inner_(inner), thread_(thread) { inner_->AddRef(); }

 protected:
  ~TMarshalled() override {
    // The last Release of a wrapper may come from the worker thread, so the inner reference is
    // given back through Synchronize.
    TThread::Synchronize(thread_, [this] { inner_->Release(); });
  }
  template <class F>
  HRESULT Call(F&& f) {
    // Stays a failure if the function is not carried out. Capturing by reference works because
    // Synchronize waits until it has run.
    HRESULT hr = E_UNEXPECTED;
    TThread::Synchronize(thread_, [&] { hr = f(inner_); });
    return hr;
  }

 private:
  I* inner_;
  TThread* thread_;
};

class TMarshalledDataObject final : public TMarshalled<IDataObject> {
 public:
  using TMarshalled::TMarshalled;
  HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override { return Call([&](IDataObject* d) { return d->GetData(f, m); }); }
  HRESULT GetDataHere(const FORMATETC* f, STGMEDIUM* m) override {
    return Call([&](IDataObject* d) { return d->GetDataHere(f, m); });
  }
  HRESULT QueryGetData(const FORMATETC* f) override { return Call([&](IDataObject* d) { return d->QueryGetData(f); }); }
  HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) override {
    return Call([&](IDataObject* d) { return d->GetCanonicalFormatEtc(in, out); });
  }
  HRESULT SetData(const FORMATETC* f, STGMEDIUM* m, BOOL release) override {
    return Call([&](IDataObject* d) { return d->SetData(f, m, release); });
  }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    return Call([&](IDataObject* d) { return d->EnumFormatEtc(direction, out); });
  }
};

class TMarshalledOperation final : public TMarshalled<IAsyncOperation> {
 public:
  using TMarshalled::TMarshalled;
  HRESULT SetAsyncMode(BOOL on) override { return Call([&](IAsyncOperation* o) { return o->SetAsyncMode(on); }); }
  HRESULT GetAsyncMode(BOOL* on) override { return Call([&](IAsyncOperation* o) { return o->GetAsyncMode(on); }); }
  HRESULT StartOperation(void* context) override {
    return Call([&](IAsyncOperation* o) { return o->StartOperation(context); });
  }
  HRESULT InOperation(BOOL* in) override { return Call([&](IAsyncOperation* o) { return o->InOperation(in); }); }
  HRESULT EndOperation(HRESULT result, void* context, DWORD effects) override {
    return Call([&](IAsyncOperation* o) { return o->EndOperation(result, context, effects); });
  }
};

}  // namespace

// Made on the GUI thread, which also frees it once the thread ended.
TDropTargetTransferThread::TDropTargetTransferThread(TCustomDropTarget* target, IAsyncOperation* operation, DWORD effect)
    : target_(target),
      data_(new TMarshalledDataObject(target->DataObject(), this)),
      operation_(new TMarshalledOperation(operation, this)),
      effect_(effect) {}

TDropTargetTransferThread::~TDropTargetTransferThread() {
  data_->Release();
  operation_->Release();
}

// Carries out the drop off the GUI thread, so OnDrop is raised on this thread too, with no keys
// and the point 0, 0. An exception becomes the result passed to EndOperation, which is called
// either way so that the source learns the operation is over.
void TDropTargetTransferThread::Execute() {
  HRESULT result = S_OK;
  DWORD effect = effect_;
  try {
    target_->DoGetData();
    target_->DoDrop(TShiftState{}, POINT{0, 0}, effect);
  } catch (...) {
    result = E_UNEXPECTED;
  }
  operation_->EndOperation(result, nullptr, effect);
}

bool TCustomDropTarget::SetPerformedDropEffect(DWORD effect) {
  TPerformedDropEffectClipboardFormat f;
  return WriteValue(dataObject_, f, effect);
}

bool TCustomDropTarget::SetPasteSucceeded(DWORD effect) {
  TPasteSucceededClipboardFormat f;
  return WriteValue(dataObject_, f, effect);
}

// Climbs windows first, then controls: a window without a control leads to its parent window, and
// from the first control found the way goes up to a registered one. With only a form registered, a
// pointer over a button on it gives the form.
TWinControl* TCustomDropTarget::FindTarget(POINT screenPoint) {
  TWinControl* control = nullptr;
  for (HWND w = WindowFromPoint(screenPoint); w && !control; w = GetAncestor(w, GA_PARENT)) control = FindControl(w);
  for (; control; control = control->Parent())
    if (std::find(targets_.begin(), targets_.end(), control) != targets_.end()) return control;
  return nullptr;
}

DWORD TCustomDropTarget::PasteFromClipboard() {
  currentTarget_ = nullptr;
  IDataObject* data = nullptr;
  if (OleGetClipboard(&data) != S_OK) throw Exception("OLE error: the clipboard cannot be read");
  SetDataObject(data);
  // OleGetClipboard handed over a reference and SetDataObject has taken its own, so the first is
  // given back here.
  data->Release();
  DWORD effect = DROPEFFECT_NONE;
  try {
    effect = GetPreferredDropEffect();
    if (!GetData(effect)) effect = DROPEFFECT_NONE;
    // Runs even when nothing could be read; OnDrop then starts from no effect.
    DoPaste(effect);
  } catch (...) {
    SetDataObject(nullptr);
    throw;
  }
  SetDataObject(nullptr);
  return effect;
}

bool TCustomDropTarget::CanPasteFromClipboard() {
  IDataObject* data = nullptr;
  if (OleGetClipboard(&data) != S_OK) throw Exception("OLE error: the clipboard cannot be read");
  bool ok = AcceptsDataObject(data);
  data->Release();
  return ok;
}

bool TCustomDropTarget::Registered(TWinControl* control) const {
  return std::find(targets_.begin(), targets_.end(), control) != targets_.end();
}

void TCustomDropTarget::Register(TWinControl* control) {
  if (control && Registered(control)) return;
  if (!MultiTarget && !ComponentState().Contains(csLoading)) Unregister();
  if (!control) return;
  // After the last registered control that contains it.
  auto at = targets_.end();
  // With a form and a panel registered, an edit that lies on the form but not on the panel goes
  // between them. Unregistering from the back thus reaches a control before a container that was
  // registered earlier.
  for (auto it = targets_.begin(); it != targets_.end(); ++it)
    if ((*it)->ContainsControl(control)) at = it + 1;
  targets_.insert(at, control);
  // A rich edit can have a drop target of its own on its window, and OLE accepts only one per
  // window, so that one is revoked first.
  if (auto* rich = dynamic_cast<TCustomRichEdit*>(control)) RevokeDragDrop(rich->Handle());
  // The proxy is owned by this component: that is how it finds the target to register, and how
  // Unregister tells it from the control's other children.
  if (AutoRegister) (new TWinControlProxy(this))->SetParent(control);
  else RegisterDragDrop(control->Handle(), this);
  control->FreeNotification(this);
}

void TCustomDropTarget::Forget(TWinControl* control) {
  if (currentTarget_ == control) currentTarget_ = nullptr;
  std::erase(targets_, control);
}

void TCustomDropTarget::Unregister(TWinControl* control) {
  if (!control) {
    while (!targets_.empty()) Unregister(targets_.back());
    return;
  }
  if (!Registered(control)) return;
  // Comes before the early returns below: the loop over all controls ends only because each call
  // takes one off the list.
  Forget(control);
  control->RemoveFreeNotification(this);
  if (Application && Application->ComponentState().Contains(csDestroying)) return;
  if (!AutoRegister) {
    if (control->HandleAllocated()) RevokeDragDrop(control->Handle());
    return;
  }
  for (int i = control->ControlCount() - 1; i >= 0; --i) {
    auto* proxy = dynamic_cast<TWinControlProxy*>(control->Controls(i));
    if (!proxy || proxy->Owner() != this) continue;
    proxy->SetParent(nullptr);  // its window goes, revoking the registration
    delete proxy;
    return;
  }
}

void TCustomDropTarget::SetTarget(TWinControl* control) {
  if (control == currentTarget_) return;
  if (MultiTarget && !ComponentState().Contains(csLoading)) Unregister();
  Register(control);
}

// A control going away takes its window, its registration and its proxy along.
void TCustomDropTarget::Notification(TComponent* component, TOperation operation) {
  TDragDropComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (auto it = std::find(targets_.begin(), targets_.end(), component); it != targets_.end()) Forget(*it);
}

void TCustomDropTarget::Assign(TPersistent* source) {
  if (source && source->Is<TClipboard>()) {
    PasteFromClipboard();
    return;
  }
  auto* data = dynamic_cast<IDataObject*>(source);
  if (!data) return TDragDropComponent::Assign(source);
  SetDataObject(data);
  // A read that fails falls back to the inherited Assign with the source, and the data object is
  // let go on either path.
  TryFinally([&] { if (!GetData(DROPEFFECT_COPY)) TDragDropComponent::Assign(source); },
             [&] { SetDataObject(nullptr); });
}

// ---- the proxy ----------------------------------------------------------------------------------------------

void TWinControlProxy::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ExStyle |= WS_EX_TRANSPARENT;
}

void TWinControlProxy::CreateWnd() {
  TWinControl::CreateWnd();
  if (auto* target = dynamic_cast<IDropTarget*>(Owner()); target && Parent())
    RegisterDragDrop(Parent()->Handle(), target);
  SetVisible(false);
  SetWidth(0);
}

void TWinControlProxy::DestroyWnd() {
  if (Parent() && Parent()->HandleAllocated()) RevokeDragDrop(Parent()->Handle());
  SetVisible(true);
  TWinControl::DestroyWnd();
}

// ---- the multi target -------------------------------------------------------------------------------------

TCustomDropMultiTarget::TCustomDropMultiTarget(TComponent* owner) : TCustomDropTarget(owner) {
  dataFormats_ = std::make_unique<TDataFormats>();
  DragTypes = {dtCopy, dtLink};
}

// Waits here although the base destructor does too: the thread calls this class's DoGetData and
// reads the formats deleted below. The loop ends only because a deleted format leaves the list.
TCustomDropMultiTarget::~TCustomDropMultiTarget() {
  WaitForTransfer();
  Unregister();
  while (dataFormats_->Count() > 0) delete dataFormats_->Items(dataFormats_->Count() - 1);
}

// Goes through the formats the source offers and stops at the first one that a data format can
// read and OnAcceptDataFormat does not veto; a veto only moves on to the next candidate.
bool TCustomDropMultiTarget::AcceptsDataObject(IDataObject* data) {
  IEnumFORMATETC* formats = nullptr;
  if (!data || data->EnumFormatEtc(DATADIR_GET, &formats) != S_OK || !formats) return false;
  formats->Reset();
  FORMATETC f;
  ULONG fetched = 0;
  bool accepted = false;
  while (!accepted && formats->Next(1, &f, &fetched) == S_OK && fetched == 1) {
    for (int i = 0; i < dataFormats_->Count() && !accepted; ++i) {
      TCustomDataFormat* df = dataFormats_->Items(i);
      if (!df->AcceptsFormat(f) || !df->CanReadFrom(data)) continue;
      bool accept = true;
      DoAcceptDataFormat(df, accept);
      accepted = accept;
    }
  }
  formats->Release();
  return accepted;
}

// Unlike AcceptsDataObject it does not stop at the first match: each accepted format is read, and
// one success is enough for true.
bool TCustomDropMultiTarget::DoGetData() {
  bool result = false;
  for (int i = 0; i < dataFormats_->Count(); ++i) {
    TCustomDataFormat* df = dataFormats_->Items(i);
    if (!df->CanReadFrom(DataObject())) continue;
    bool accept = true;
    DoAcceptDataFormat(df, accept);
    if (accept && df->GetData(DataObject())) result = true;
  }
  return result;
}

void TCustomDropMultiTarget::ClearData() {
  if (AsyncTransferRunning()) throw Exception("Can't clear data while async data transfer is in progress");
  for (int i = 0; i < dataFormats_->Count(); ++i) dataFormats_->Items(i)->Clear();
}

void TCustomDropMultiTarget::DoAcceptDataFormat(TCustomDataFormat* format, bool& accept) {
  if (OnAcceptDataFormat) OnAcceptDataFormat(this, format, accept);
}

}  // namespace qz
