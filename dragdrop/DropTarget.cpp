#include "dragdrop/DropTarget.h"

#include "platform/controls/Controls.h"
#include "platform/controls/RichEdit.h"

#include <algorithm>

namespace qz {

TCustomDropTarget::TCustomDropTarget(TComponent* owner) : TDragDropComponent(owner) {
  DragDropStartup();
  RegisterFeedbackFormats();
}

TCustomDropTarget::~TCustomDropTarget() {
  SetDataObject(nullptr);
  Unregister();
}

HRESULT TCustomDropTarget::QueryInterface(const TGUID& iid, void** object) {
  if (iid != IDropTarget::IID) return ComQueryInterface(iid, object);
  *object = static_cast<IDropTarget*>(this);
  return S_OK;
}

void TCustomDropTarget::SetDataObject(IDataObject* data) {
  if (data) data->AddRef();
  if (dataObject_) dataObject_->Release();
  dataObject_ = data;
}

POINT TCustomDropTarget::ToClient(POINT screenPoint) const {
  if (currentTarget_) ScreenToClient(currentTarget_->Handle(), &screenPoint);
  return screenPoint;
}

HRESULT TCustomDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINT screenPoint, DWORD* effect) {
  try {
    ClearData();
    SetDataObject(data);
    currentTarget_ = FindTarget(screenPoint);
    POINT point = ToClient(screenPoint);
    if (Enabled && AcceptsDataObject(data)) {
      if (GetDataOnEnter && !GetData(*effect)) {
        SetDataObject(nullptr);
        *effect = DROPEFFECT_NONE;
        return DV_E_CLIPFORMAT;
      }
      TShiftState shift = KeysToShiftState(keyState);
      *effect = GetValidDropEffect(shift, point, *effect);
      DoEnter(shift, point, *effect);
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
    return S_OK;
  } catch (...) {
    SetDataObject(nullptr);
    *effect = DROPEFFECT_NONE;
    return E_UNEXPECTED;
  }
}

HRESULT TCustomDropTarget::DragLeave() {
  HRESULT hr = S_OK;
  try {
    ClearData();
    SetDataObject(nullptr);
    DoLeave();
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  currentTarget_ = nullptr;
  return hr;
}

HRESULT TCustomDropTarget::Drop(IDataObject*, DWORD keyState, POINT screenPoint, DWORD* effect) {
  HRESULT hr = S_OK;
  if (!dataObject_) {
    *effect = DROPEFFECT_NONE;
    hr = E_UNEXPECTED;
  } else {
    try {
      TShiftState shift = KeysToShiftState(keyState);
      POINT point = ToClient(screenPoint);
      *effect = GetValidDropEffect(shift, point, *effect);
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
  DWORD value = OptimizedMove && effect == DROPEFFECT_MOVE ? DROPEFFECT_COPY : effect;
  if (SetPerformedDropEffect(value)) effect = value;
}

void TCustomDropTarget::DoLeave() {
  if (OnLeave) OnLeave(this);
}

void TCustomDropTarget::DoPaste(DWORD& effect) {
  DoDrop(TShiftState{}, POINT{0, 0}, effect);
  if (effect != DROPEFFECT_NONE) SetPasteSucceeded(effect);
}

DWORD TCustomDropTarget::GetValidDropEffect(TShiftState shift, POINT point, DWORD offered) {
  DWORD effect = offered & DragTypesToDropEffect(DragTypes);
  if (!OnGetDropEffect) effect = ShiftStateToDropEffect(shift, effect, true);
  else OnGetDropEffect(this, shift, point, effect);
  return effect;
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
  asyncTransferRunning_ = true;
  transferred_ = true;
  auto* thread = new TDropTargetTransferThread(this, operation, effect);
  thread->SetFreeOnTerminate(true);
  thread->OnTerminate = [this](TObject*) { EndTransfer(); };
  thread->Start();
}

void TCustomDropTarget::EndTransfer() {
  asyncTransferRunning_ = false;
  ClearData();
  SetDataObject(nullptr);
  currentTarget_ = nullptr;
  if (OnEndAsyncTransfer) OnEndAsyncTransfer(this);
}

TDropTargetTransferThread::TDropTargetTransferThread(TCustomDropTarget* target, IAsyncOperation* operation, DWORD effect)
    : target_(target), operation_(operation), effect_(effect) {
  operation_->AddRef();
}

TDropTargetTransferThread::~TDropTargetTransferThread() { operation_->Release(); }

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
  data->Release();
  DWORD effect = DROPEFFECT_NONE;
  try {
    effect = GetPreferredDropEffect();
    if (!GetData(effect)) effect = DROPEFFECT_NONE;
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

void TCustomDropTarget::Register(TWinControl* control) {
  if (!control || std::find(targets_.begin(), targets_.end(), control) != targets_.end()) return;
  // After the last registered control that contains it.
  auto at = targets_.end();
  for (auto it = targets_.begin(); it != targets_.end(); ++it)
    if ((*it)->ContainsControl(control)) at = it + 1;
  std::size_t index = static_cast<std::size_t>(at - targets_.begin());
  if (auto* rich = dynamic_cast<TCustomRichEdit*>(control)) RevokeDragDrop(rich->Handle());
  HWND handle = control->Handle();
  RegisterDragDrop(handle, this);
  targets_.insert(targets_.begin() + static_cast<std::ptrdiff_t>(index), control);
  registered_.insert(registered_.begin() + static_cast<std::ptrdiff_t>(index), handle);
  control->FreeNotification(this);
}

void TCustomDropTarget::Unregister(TWinControl* control) {
  if (!control) {
    while (!targets_.empty()) Unregister(targets_.back());
    return;
  }
  auto it = std::find(targets_.begin(), targets_.end(), control);
  if (it == targets_.end()) return;
  if (currentTarget_ == control) currentTarget_ = nullptr;
  std::size_t index = static_cast<std::size_t>(it - targets_.begin());
  RevokeDragDrop(registered_[index]);
  targets_.erase(it);
  registered_.erase(registered_.begin() + static_cast<std::ptrdiff_t>(index));
  control->RemoveFreeNotification(this);
}

void TCustomDropTarget::SetTarget(TWinControl* control) {
  if (control == currentTarget_) return;
  if (!MultiTarget) Unregister();
  Register(control);
}

void TCustomDropTarget::Notification(TComponent* component, TOperation operation) {
  TDragDropComponent::Notification(component, operation);
  if (operation != opRemove) return;
  auto it = std::find(targets_.begin(), targets_.end(), component);
  if (it != targets_.end()) Unregister(*it);
}

// ---- the multi target -------------------------------------------------------------------------------------

TCustomDropMultiTarget::TCustomDropMultiTarget(TComponent* owner) : TCustomDropTarget(owner) {
  dataFormats_ = std::make_unique<TDataFormats>();
  DragTypes = {dtCopy, dtLink};
}

TCustomDropMultiTarget::~TCustomDropMultiTarget() {
  Unregister();
  while (dataFormats_->Count() > 0) delete dataFormats_->Items(dataFormats_->Count() - 1);
}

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
