// The data grid's editor choice: the memo on the second line, the choice editor on marker rows, otherwise
// the editor of the column's format; and the external look-up editor behind the grid editor's button.
#include "datagrid/DataGrid.h"

#include "platform/controls/RichEdit.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

// Chooses, sets up and fills the control that edits the current cell, and runs the look-up behind
// its ellipsis button. ChooseEditor drives the first part: a hook may supply the control,
// otherwise PrepareCellEditor picks one, and then cell settings and start text are applied. It
// leaves the column in editorColumn_, which the edit mask and the look-up read later. The look-up
// takes two steps: RequestExternalEditor stores text and position in the grid and posts a message,
// and Dispatch hands that message to ExternalEditorMessage, which calls the handler.
constexpr TColor LightGrey = TColor(0xD5D5D5);

}  // namespace

// Hidden before it changes parent, so that it does not appear in the grid before ChooseEditor has
// filled it.
void TDataGrid::PrepareEditor(TCustomEdit* editor, const AnsiString& hint) {
  editor->SetVisible(false);
  editor->SetParent(this);
  editor->SetHint(hint);
}

TI_CustomChoiceEdit* TDataGrid::PrepareCellEditor(TColumn& column) {
  TI_InplaceChoiceEdit* choice = InplaceChoiceEdit();
  // Special rows take the plain choice editor whatever the column's format, so a cfNumber column
  // gets it there too. Past this test the format is cfNumber, cfdblocate or cfcombo, which is why
  // the combo branch at the end needs no test.
  if (IsSpecialRow(Row()) || (column.Format() != cfNumber && column.Format() != cfdblocate &&
                                       column.Format() != cfcombo)) {
    choice->Grid = this;
    PrepareEditor(choice, "Beliebige Daten");
    choice->SetButtonExist(false);
    choice->SetMultiLine(false);
    choice->SetAlignment(column.Alignment());
    return choice;
  }
  if (column.Format() == cfNumber) {
    TI_InplaceFloatEdit* edit = InplaceFloatEdit();
    edit->Grid = this;
    PrepareEditor(edit, "Numerische Daten");
    edit->DataType()->SetKind(column.NumericKind());
    edit->DataType()->SetPrecision(column.NumericPrecision());
    edit->DataType()->SetDigits(column.NumericDigits());
    edit->SetButtonExist(column.ButtonExists());
    edit->SetAlignment(column.Alignment());
    edit->SetMaxLength(column.NumericKind() == deInteger ? 4 : 13);
    if (!floatEditorPrimed_) {
      // As if a key had been pressed: the edit then keeps the texts it is given as they are.
      floatEditorPrimed_ = true;
      // SendMessage needs a window, and a child window needs its parent, so this must follow
      // PrepareEditor.
      edit->HandleNeeded();
      SendMessage(edit->Handle(), WM_KEYDOWN, VK_HELP, 0);
    }
    return edit;
  }
  if (column.Format() == cfdblocate) {
    TI_InplaceGridEdit* edit = InplaceGridEdit();
    edit->Grid = this;
    PrepareEditor(edit, "F2 F3");
    edit->SetButtonChoiceStyle(btsEllipsis);
    edit->SetButtonEnabled(true);
    edit->SetAlignment(column.Alignment());
    edit->OnLookup = [this](TI_InplaceGridEdit* e) { RequestExternalEditor(e); };
    return edit;
  }
  TI_InplaceComboEdit* combo = InplaceComboEdit();
  combo->Grid = this;
  PrepareEditor(combo, "F2");
  combo->Items()->Assign(column.PickList());
  combo->SetAlignment(column.Alignment());
  combo->SetChoiceLocked(false);
  combo->PickOnly = column.ButtonExists();
  // One row more than the list has, up to 25: 3 entries give 4 rows, 40 entries give 25.
  combo->SetDropDownCount(std::min(25, column.PickList()->Count() + 1));
  return combo;
}

// Only non-integer number columns outside special rows are reformatted; other cells start with the
// text from GetEditText. Text that is no number, an empty cell included, counts as 0 and starts as
// the mask's form of zero.
AnsiString TDataGrid::EditorStartText(const TColumn& column) {
  const AnsiString text = GetEditText(false, Col(), Row());
  if (column.Format() != cfNumber || IsSpecialRow(Row()) || column.NumericKind() == deInteger) return text;
  double value = 0;
  if (!TryStrToFloat(Trim(text), value)) value = 0;
  try {
    return FormatFloat(column.EditMask(), value);
  } catch (const Exception&) {
    return FormatFloat(column.EditMask(), 0.0);
  }
}

void TDataGrid::ChooseEditor(bool& second, TWinControl*& editor, bool& show) {
  T_StringGrid::ChooseEditor(second, editor, show);
  if (ComponentState().Contains(csDestroying) || paintSuppressed_ || !columns_ || syncDepth_ > 0 ||
      Col() >= columns_->Count() || Col() < 0)
    return;
  try {
    if (second) {
      TI_InplaceSecondEdit* memo = InplaceSecondEdit();
      memo->Grid = this;
      memo->SetReadOnly(SecondReadOnly() || GridReadOnly());
      PrepareEditor(memo, "F8, F2/F4 bearbeiten");
      memo->Font()->Assign(SecondFont());
      memo->SetColor(TColor(0xFFFFFF));
      memo->SetShowHint(!memo->ReadOnly());
      memo->SetText(GetEditText(true, Col(), Row()));
      memo->SetSelStart(0);
      editor = memo;
      show = true;
      return;
    }
    editorColumn_ = Col();
    TColumn& column = *columns_->GetItem(Col());
    TWinControl* chosen = HookedEditor(column);
    TI_CustomChoiceEdit* edit = chosen ? nullptr : PrepareCellEditor(column);
    if (!chosen) chosen = edit;
    // The order matters: the settings fix read-only, which the hint below depends on; the hook may
    // then override them; the text comes last and replaces whatever the hook has put in.
    ApplyCellSettings(chosen, column);
    if (edit) edit->SetShowHint(!edit->ReadOnly());
    auto* choice = dynamic_cast<TI_CustomChoiceEdit*>(chosen);
    if (choice && ChoiceEditorHook) ChoiceEditorHook(choice, &column, Row(), Col());
    chosen->SetText(EditorStartText(column));
    editor = chosen;
    show = true;
  } catch (const Exception&) {
    show = false;
  }
}

// Null means that the standard editor is used: without a hook, on special rows, or unless the hook
// both sets done and supplies a control. PrepareEditor cannot do the setup here, as it takes only
// a TCustomEdit.
TWinControl* TDataGrid::HookedEditor(TColumn& column) {
  if (!EditorChoiceHook || IsSpecialRow(Row())) return nullptr;
  bool done = false;
  TWinControl* chosen = nullptr;
  EditorChoiceHook(this, Col(), done, chosen, &column, Row());
  if (!done || !chosen) return nullptr;
  chosen->SetVisible(false);
  chosen->SetParent(this);
  chosen->SetHint({});
  chosen->SetShowHint(!GridReadOnly());
  return chosen;
}

// The column's font, the marker's style and colour, read-only, grey; the settings an editor's class lacks
// are left out (the editor-choice hook may supply any control).
void TDataGrid::ApplyCellSettings(TWinControl* editor, const TColumn& column) {
  const AnsiString marker = GetRowMarker(Row());
  TFont* font = editor->Font();
  // Assigned first, since the marker's style and colour are laid over it. TColor holds blue, green
  // and red from the high byte down, so 0x0000FF is red and 0xFF0000 blue.
  font->Assign(column.Font());
  if (marker == "t" || marker == "-") font->SetStyle(titleStyle_);
  if (marker == "\x81") font->SetStyle({fsBold});
  if (marker == "t") font->SetColor(TColor(0x0000FF));
  if (marker == "a") font->SetColor(TColor(0x808080));
  if (marker == "\x81") font->SetColor(TColor(0xFF0000));
  // Rows marked -, a or \x81 lift the column's read-only, rows marked t do not; a read-only grid
  // overrules them all.
  const bool readOnly = (column.ReadOnly() && marker != "-" && marker != "a" && marker != "\x81") || GridReadOnly();
  if (auto* edit = dynamic_cast<TCustomEdit*>(editor)) edit->SetReadOnly(readOnly);
  if (auto* rich = dynamic_cast<TCustomRichEdit*>(editor)) rich->SetReadOnly(readOnly);
  if (auto* combo = dynamic_cast<TI_InplaceComboEdit*>(editor); combo && OnBeforeComboEditorSettings)
    OnBeforeComboEditorSettings(this, Col(), Row(), combo);
  if (auto* choice = dynamic_cast<TI_CustomChoiceEdit*>(editor)) {
    choice->SetKeysWhilePopupOpen(true);
    choice->SetCanEmpty(true);
  }
  editor->SetColor(LightGrey);
}

AnsiString TDataGrid::GetCellEditMask() {
  TColumn* column = ColumnAt(editorColumn_);
  return column ? column->EditMask() : AnsiString();
}

// ---- the external look-up editor ----------------------------------------------------------------------

void TDataGrid::SetEditorDataSet(TComponent* dataSet) {
  // The grid does not own the data set. It registers for the free notification so that
  // Notification can clear the pointer when the data set is destroyed.
  if (editorDataSet_) editorDataSet_->RemoveFreeNotification(this);
  editorDataSet_ = dataSet;
  if (dataSet) dataSet->FreeNotification(this);
}

void TDataGrid::Notification(TComponent* component, TOperation operation) {
  T_StringGrid::Notification(component, operation);
  if (operation != opRemove || !columns_) return;
  if (component == editorDataSet_) editorDataSet_ = nullptr;
  for (int i = 0; i < columns_->Count(); ++i)
    if (columns_->GetItem(i)->PopupMenu() == component) columns_->GetItem(i)->SetPopupMenu(nullptr);
}

// Posted rather than called, so that the look-up opens after the editor's button event has
// returned. The message carries no data; a second request before it is handled overwrites the
// stored text and point.
void TDataGrid::RequestExternalEditor(TI_InplaceGridEdit* editor) {
  if (!OnExternalDBGridEditor || !HandleAllocated()) return;
  const TRect cell = CellRect(Col(), Row());
  externalPoint_ = ClientToScreen(TPoint{cell.left, cell.bottom});
  externalText_ = editor->Text();
  PostMessage(Handle(), WM_DATAGRIDEXTEDITOR, 0, 0);
}

void TDataGrid::ExternalEditorMessage() {
  TColumn* column = ColumnAt(editorColumn_);
  const AnsiString fieldName = column ? column->FieldName() : AnsiString();
  try {
    bool doContinue = true;
    if (ExternalEditorPreHook) ExternalEditorPreHook(externalText_, fieldName, doContinue, externalPoint_, Row(), Col());
    if (!doContinue || !OnExternalDBGridEditor) return;
    TAppendRecord2 append = [this](int col, int row, TComponent* dataSet) {
      if (OnAppendRecord) OnAppendRecord(nullptr, col, row, {}, dataSet);
    };
    OnExternalDBGridEditor(externalText_, fieldName, Col(), Row(), externalPoint_, append, editorDataSet_);
  } catch (const Exception&) {
  }
}

// The look-up message ends here: neither the base class nor MessageHook sees it. For other
// messages the base class comes first and MessageHook last, when the cell menu may already have
// set the result.
void TDataGrid::Dispatch(TMessage& m) {
  if (m.Msg == WM_DATAGRIDEXTEDITOR) return ExternalEditorMessage();
  T_StringGrid::Dispatch(m);
  if (m.Msg == WM_RBUTTONUP && PopupCellMenu(m.Pos())) m.Result = 1;
  if (MessageHook) MessageHook(this, Editor(), m);
}

bool TDataGrid::PopupCellMenu(TPoint point) {
  const TGridCoord cell = CellAtPoint(point.x, point.y);
  TColumn* column = cell.Y >= 0 ? ColumnAt(cell.X) : nullptr;
  TPopupMenu* menu = column ? column->PopupMenu() : nullptr;
  if (!menu || !menu->AutoPopup()) return false;
  // Ends a mouse capture or drag still in progress before the menu takes over the mouse.
  Perform(WM_CANCELMODE, 0, 0);
  menu->SetPopupComponent(this);
  const TPoint at = ClientToScreen(point);
  menu->Popup(at.x, at.y);
  return true;
}

}  // namespace qz
