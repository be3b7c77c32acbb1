#include "richtext/view/edit/RFEdit.h"

#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"

namespace qz {

TCustomRichFlowEdit::TCustomRichFlowEdit(TComponent* owner) : TCustomRichFlow(owner) {
  SetCursor(crIBeam);
  LiveSpellingMode = rflspOnChange;
  ControlFlags = static_cast<TRFDocumentFlags>((ControlFlags | dfEditorData) & ~(dfUseJumps | 8));
}

TCustomRichFlowEdit::~TCustomRichFlowEdit() { EditData()->DetachEditor(); }

TRichFlowRFData* TCustomRichFlowEdit::CreateData() const {
  return new TRFEditRFData(const_cast<TCustomRichFlowEdit*>(this));
}

void TCustomRichFlowEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  if (value) EditData()->EnableJumps(false);
  else EditData()->DisableJumps();
  if (EditData()->DrawItems()->Count()) EditData()->ChangeCaret(false, false, false, true);
  Invalidate();
}

bool TCustomRichFlowEdit::DoChanging() {
  bool canEdit = true;
  if (OnChanging) OnChanging(this, canEdit);
  return canEdit;
}

bool TCustomRichFlowEdit::BeforeChange(bool allowPartialSelection) {
  if (ReadOnly() || !Style() || (!allowPartialSelection && EditData()->State[dsWholeSelected]) || !DoChanging()) {
    EditData()->Beep();
    return false;
  }
  EditData()->EnsureNotEmpty();
  ClearSoftPageBreaks();
  return true;
}

void TCustomRichFlowEdit::ClearSoftPageBreaks() {
  TRFEditRFData* root = RootEditor()->EditData();
  if (!root->GetSoftPageBreaks()) return;
  root->SetSoftPageBreaks(nullptr);
  RootEditor()->Invalidate();
}

void TCustomRichFlowEdit::DoChange(bool clearRedo) {
  Modified = true;
  ClearSoftPageBreaks();
  EditData()->DisableJumps();
  if (clearRedo) EditData()->RedoList->Clear();
  if (OnChange) OnChange(this);
}

void TCustomRichFlowEdit::DoCaretMove() {
  if (OnCaretMove && !ComponentState().Contains(csDestroying)) OnCaretMove(this);
}

void TCustomRichFlowEdit::CurTextStyleChanged() {
  if (Style() && OnCurTextStyleChanged && !ComponentState().Contains(csDestroying)) OnCurTextStyleChanged(this);
}

void TCustomRichFlowEdit::CurParaStyleChanged() {
  if (Style() && OnCurParaStyleChanged && !ComponentState().Contains(csDestroying)) OnCurParaStyleChanged(this);
}

void TCustomRichFlowEdit::Perform(bool redo) {
  if (ReadOnly()) {
    MessageBeep(0);
    return;
  }
  if ((redo ? RedoAction() : UndoAction()) == rfutNone) {
    MessageBeep(0);
  } else {
    TRFEditRFData* data = EditData();
    if (redo) data->RedoList->Redo(data);
    else data->UndoList->Undo(data);
    data->UndoState = 0;
    DoChange(false);
  }
  if (Visible() && HandleAllocated() && CanFocus()) SetFocus();
}

void TCustomRichFlowEdit::InsertText(const AnsiString& text) {
  if (BeforeChange(false)) EditData()->InsertText(text);
}

bool TCustomRichFlowEdit::InsertItem(TCustomRFItemInfo* item, const AnsiString& text) {
  if (!BeforeChange(false)) {
    RFFreeUndoItem(item, nullptr);
    return false;
  }
  TRFEditRFData* data = EditData();
  data->BeginUndoSequence(rfutInsert, true);
  AnsiString itemText = text;
  const bool inserted = data->InsertItem(item, itemText, false);
  data->UndoState = 0;
  data->UndoList->PopIfEmpty();
  if (inserted) data->Changed();
  return inserted;
}

void TCustomRichFlowEdit::Undo() { Perform(false); }
void TCustomRichFlowEdit::Redo() { Perform(true); }

bool TCustomRichFlowEdit::BeginUndoGroup(Byte groupType) {
  if (UndoLimit() == 0) return false;
  EditData()->UndoList->DeleteLastIfEmpty();
  return EditData()->BeginUndoSequence(groupType, true);
}

void TCustomRichFlowEdit::ClearUndo() {
  EditData()->UndoList->Clear();
  EditData()->RedoList->Clear();
}

void TCustomRichFlowEdit::SetTabNavigation(TRFTabNavigationType value) {
  if (value != rftnNone) throw ERichFlowError("Not supported in editor");
  TCustomRichFlow::SetTabNavigation(value);
}

void TCustomRichFlowEdit::AssignProperties(TCustomRichFlow* source) {
  TCustomRichFlow::AssignProperties(source);
  auto* editor = dynamic_cast<TCustomRichFlowEdit*>(source);
  if (!editor) return;
  OnCurParaStyleChanged = editor->OnCurParaStyleChanged;
  OnCurTextStyleChanged = editor->OnCurTextStyleChanged;
  OnCaretMove = editor->OnCaretMove;
  OnItemResize = editor->OnItemResize;
}

TCustomRFItemInfo* TCustomRichFlowEdit::GetCurrentItem() const {
  const int itemNo = GetCurItemNo();
  return itemNo >= 0 ? EditData()->GetItem(itemNo) : nullptr;
}

TCustomRichFlowEdit* TCustomRichFlowEdit::RootEditor() {
  auto* root = dynamic_cast<TRFEditRFData*>(EditData()->GetRootDocument());
  return root && root->Editor() ? root->Editor() : this;
}

void TCustomRichFlowEdit::RefreshAll() {
  Refresh();
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* child = Controls(i);
    if (!child->Visible()) continue;
    child->Hide();
    child->Show();
  }
}

void TCustomRichFlowEdit::BeginItemModify(int itemNo, Integer& width) { EditData()->GetItemMinWidth(itemNo, width); }

void TCustomRichFlowEdit::EndItemModify(int itemNo, Integer width) { EditData()->ReformatItem(itemNo, width); }

void TCustomRichFlowEdit::CreateParams(TCreateParams& params) {
  TCustomRichFlow::CreateParams(params);
  KeepVScrollBar = true;
}

void TCustomRichFlowEdit::VScrolled() {
  TCustomRichFlow::VScrolled();
  if (EditData()->CaretDrawItemNo >= 0) EditData()->ChangeCaret(false, false, false, true);
}

void TCustomRichFlowEdit::HScrolled() {
  TCustomRichFlow::HScrolled();
  if (EditData()->CaretDrawItemNo >= 0) EditData()->ChangeCaret(false, false, false, true);
}

void TCustomRichFlowEdit::WMSetFocus(TMessage& m) {
  TCustomRichFlow::WMSetFocus(m);
  TRFEditRFData* data = EditData();
  if (!Style()) return;
  data->EnsureNotEmpty();
  if (data->DrawItems()->Count() == 0) return;
  if (data->CaretDrawItemNo >= 0) data->ChangeCaret(false, false, false, true);
  Invalidate();
}

void TCustomRichFlowEdit::WMKillFocus(TMessage& m) {
  TCustomRichFlow::WMKillFocus(m);
  if (ComponentState().Contains(csDestroying)) return;
  EditData()->DisableJumps();
  if (Style() && EditData()->DrawItems()->Count() && EditData()->CaretHeight) {
    HideCaret(Handle());
    DestroyCaret();
    EditData()->CaretHeight = 0;
  }
}

void TCustomRichFlowEdit::WMGetDlgCode(TMessage& m) {
  m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
  if (!EditorOptions.Contains(rfoDoNotWantReturns)) m.Result |= DLGC_WANTALLKEYS;
  if (EditorOptions.Contains(rfoWantTabs)) m.Result |= DLGC_WANTTAB;
}

void TCustomRichFlowEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_UNDO:
    case EM_UNDO:
      m.Result = UndoAction() != rfutNone;
      Undo();
      return;
    case EM_CANUNDO: m.Result = UndoAction() != rfutNone; return;
    case EM_REDO:
      m.Result = RedoAction() != rfutNone;
      if (m.Result) Redo();
      return;
    case EM_CANREDO: m.Result = RedoAction() != rfutNone; return;
  }
  TCustomRichFlow::Dispatch(m);
}

}  // namespace qz
