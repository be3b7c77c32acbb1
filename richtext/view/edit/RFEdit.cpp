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
  return true;
}

void TCustomRichFlowEdit::DoChange(bool clearRedo) {
  Modified = true;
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
  if (ReadOnly() || (redo ? RedoAction() : UndoAction()) == rfutNone) {
    MessageBeep(0);
    return;
  }
  TRFEditRFData* data = EditData();
  if (redo) data->RedoList->Redo(data);
  else data->UndoList->Undo(data);
  data->UndoState = 0;
  DoChange(false);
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

bool TCustomRichFlowEdit::BeginUndoGroup(Byte groupType) { return EditData()->BeginUndoSequence(groupType, true); }

void TCustomRichFlowEdit::ClearUndo() {
  EditData()->UndoList->Clear();
  EditData()->RedoList->Clear();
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
