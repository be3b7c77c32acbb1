// Editing in the advanced grid: the editor decision per cell, the commit with validation, moving the
// current cell, the Enter advance, and the clicks that toggle check boxes and open the editor.
#include "grid/ExtStringGrid.h"

#include "grid/ExtInplaceEdit.h"
#include "grid/GridEditors.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"

#include <type_traits>

namespace qz {

namespace {

// These kinds are typed into the grid's in-place editor. Any other kind gets a control of its own
// from ShowCellEditor, so a new text kind has to be added here.
bool IsTextKind(TEditorType t) {
  switch (t) {
    case edNormal: case edNumeric: case edPositiveNumeric: case edFloat: case edCapital: case edMixedCase:
    case edPassword: case edLowerCase: case edUpperCase:
      return true;
    default: return false;
  }
}

// Clears the flag when the scope ends, also by an exception.
struct TFlagReset {
  bool& flag;
  // It sets false and not the earlier value, so one flag must not be guarded in two nested scopes:
  // the inner one would clear it for the outer.
  ~TFlagReset() { flag = false; }
};

}  // namespace

TInplaceEdit* TExtStringGrid::CreateEditor() { return new TExtInplaceEdit(this); }

// Without a handler `editor` stays as it came, so callers set it to edNormal first.
void TExtStringGrid::GetEditorType(int col, int row, TEditorType& editor) {
  if (OnGetEditorType) OnGetEditorType(this, col, row, editor);
}

bool TExtStringGrid::CanEditShow() {
  // While a commit runs no editor may open; ReopenRefusedEdit therefore clears commitBusy_ before
  // it calls ShowEditor.
  if (commitBusy_ || selectionHidden_ || IsFixedNow(Col(), Row())) return false;  // no current cell to edit
  bool answer = TBaseGrid::CanEditShow();
  if (ComponentState().Contains(csDesigning)) return answer;
  // In a merged cell the questions go to its base cell, which stands for the whole area.
  TPoint base = BaseCell(RealColIndex(Col()), Row());
  // Ticks and radio groups change by click or Space only, also while an edit is in progress.
  if (answer && HasCheckOrRadio(base.x, base.y)) return false;
  // The start values and the editor kind are settled once per edit. Later calls during the same
  // edit skip this, or they would take a half-edited text for the start.
  if (answer && !editInProgress_) {
    // A cell made current without SelectCell (a new fixed count resets the current cell) may refuse the edit.
    bool canEdit = true;
    CanEditCell(base.x, base.y, canEdit);
    if (!canEdit) return false;
    RememberEditCell(Col(), Row());  // the commit stores into the cell the edit starts on
    // RestoreEditText puts this text back, and the undo record uses it as the old value.
    startText_ = CurrentCellText();
    // The default for a cell without a handler, since GetEditorType may leave the variable alone.
    editorType_ = edNormal;
    GetEditorType(base.x, base.y, editorType_);
    editInProgress_ = true;
    // The control opens here, and false keeps the base grid from opening its in-place editor on
    // top. textEditing_ stays off for these kinds.
    if (!IsTextKind(editorType_)) {
      ShowCellEditor(Col(), Row());
      return false;
    }
  }
  // textEditing_ says that a typed text may be waiting, and CommitValue does nothing without it.
  // editInProgress_ says that an editor of either sort is in use.
  if (answer) textEditing_ = true;
  return answer;
}

// Besides fetching the text this adjusts the in-place editor to the cell's alignment. Callers that
// only want to compare texts use EditorCellText, which changes nothing.
AnsiString TExtStringGrid::CellTextForEditor(int col, int row) {
  const int realCol = RealColIndex(col);
  if (auto* editor = dynamic_cast<TExtInplaceEdit*>(InplaceEditor())) {
    TAlignment hAlign = taLeftJustify;
    TVAlignment vAlign = vtaTop;
    GetCellAlignment(realCol, row, hAlign, vAlign);
    editor->SetVAlign(hAlign == taRightJustify);
  }
  return EditorCellText(col, row);
}

AnsiString TExtStringGrid::EditorCellText(int col, int row) {
  const int realCol = RealColIndex(col);
  AnsiString text = Cells(realCol, row);
  // The wide test comes first: an encoded wide text has to be decoded, not searched for markup
  // tags.
  if (IsWideCell(realCol, row)) return EditorTextOf(text);
  return EditWithTags ? text : MarkupToPlainText(text);
}

// The editor's text reaches its cell only through the commit, as the editor is hidden: a text the cell
// does not hold (pending, or typed again after a commit) is checked; a refused one gives way to the cell's
// old value; the edit then ends. What a commit stored is never written over.
void TExtStringGrid::StoreEditorText(int col, int row, const AnsiString& text) {
  // An equal text means there is nothing to store. A running commit hides the editor itself, and
  // the refused text must not come back through here.
  if (commitBusy_ || text == EditorCellText(col, row)) return;
  // The start value becomes what the cell holds now, so CheckAndStore compares the text with the
  // current content and stores into this cell.
  RememberEditCell(col, row);
  // Without the flag CommitValue would return at once, for instance for a text typed after an
  // earlier commit.
  textEditing_ = true;
  {
    // The editor is on its way out, so CheckAndStore must not open it again for a refused text.
    hidingEditor_ = true;
    TFlagReset reset{hidingEditor_};
    CommitEditText(text);
  }
  editInProgress_ = false;
  DoEditingDone();
}

// Stores without validation, and only a text that differs. A wide cell is compared in the form the
// editor shows, so that an unchanged text does not replace characters lost in that form.
void TExtStringGrid::EditorTextToCell(int col, int row, const AnsiString& text) {
  const int realCol = RealColIndex(col);
  if (IsWideCell(realCol, row)) {
    if (EditorTextOf(RawCells(realCol, row)) != text) SetWideCell(realCol, row, AnsiToWide(text));
  } else if (Cells(realCol, row) != text) {
    SetCells(realCol, row, text);
  }
}

// The first two characters of the raw text are the mark of an encoded wide text; the column is the
// real one.
bool TExtStringGrid::IsWideCell(int col, int row) const { return RawCells(col, row).starts_with("|\\"); }

WideString TExtStringGrid::GetWideCell(int col, int row) const { return DecodeWideText(RawCells(col, row)); }

void TExtStringGrid::SetWideCell(int col, int row, const WideString& text) { SetRawCells(col, row, EncodeWideText(text)); }

// Converting to AnsiString can lose characters outside the code page. The result serves for
// showing and comparing, and writing it back over an unchanged cell would damage the text.
AnsiString TExtStringGrid::EditorTextOf(const AnsiString& stored) {
  return stored.starts_with("|\\") ? WideToAnsi(DecodeWideText(stored)) : stored;
}

AnsiString TExtStringGrid::GetEditText(int col, int row) { return CellTextForEditor(col, row); }

void TExtStringGrid::SetEditText(int col, int row, const AnsiString& value) { EditorTextToCell(col, row, value); }

AnsiString TExtStringGrid::CurrentCellText() { return RawCells(RealCol(), Row()); }

void TExtStringGrid::SetCurrentCellText(const AnsiString& text) { SetCells(RealCol(), Row(), text); }

// Keeps the displayed column; CheckAndStore translates it when it commits. Both forms of the start
// text are kept, because the commit picks the plain or the wide one only later.
void TExtStringGrid::RememberEditCell(int col, int row) {
  editCol_ = col;
  editRow_ = row;
  editStartText_ = RawCells(RealColIndex(col), row);
  editStartWideText_ = GetWideCell(RealColIndex(col), row);
}

// startText_ dates from the start of the edit or from the selection of the cell, not from the last
// commit.
void TExtStringGrid::RestoreEditText() {
  SetCells(RealCol(), Row(), startText_);
  SetCells(RealCol(), Row(), Cells(RealCol(), Row()));
}

namespace {

// How the commit validates and stores the value of a plain cell, and of a wide-text cell.
void ValidateValue(TExtStringGrid* grid, int c, int r, AnsiString& value, bool& valid) {
  // The handler can change the value as well as refuse it. Without a handler every value passes
  // unchanged.
  if (grid->OnCellValidate) grid->OnCellValidate(grid, c, r, value, valid);
}
void StoreValue(TExtStringGrid* grid, int c, int r, const AnsiString& value) { grid->SetCells(c, r, value); }
// The text type chooses the overload inside CheckAndStore: AnsiString leads to OnCellValidate and
// SetCells, WideString to OnCellValidateWide and SetWideCell.
void ValidateValue(TExtStringGrid* grid, int c, int r, WideString& value, bool& valid) {
  if (grid->OnCellValidateWide) grid->OnCellValidateWide(grid, c, r, value, valid);
}
void StoreValue(TExtStringGrid* grid, int c, int r, const WideString& value) { grid->SetWideCell(c, r, value); }

}  // namespace

// The cell's content at the start of the edit decides the path, not the typed text: a cell that
// began as wide text is stored as wide text again.
bool TExtStringGrid::CommitEditText(const AnsiString& text) {
  if (editStartText_.starts_with("|\\"))  // what the editor showed unchanged keeps the stored characters
    return CommitWideCellEdit(text == EditorTextOf(editStartText_) ? editStartWideText_ : AnsiToWide(text));
  return CommitValue(text, editStartText_);
}

// Takes a wide value directly, so CommitOpenEdit can commit a stored text without sending it
// through AnsiString.
bool TExtStringGrid::CommitWideCellEdit(const WideString& value) { return CommitValue(value, editStartWideText_); }

// Whoever commits, a refusal rings the bell here, once, and a stored change is announced (OnEditingDone)
// before the caller goes on, whatever the key or click that committed does next.
template <class TText>
bool TExtStringGrid::CommitValue(const TText& text, const TText& startValue) {
  // Nothing pending counts as accepted, so that callers go on. The same answer ends a commit that
  // a handler sets off inside a commit.
  if (!textEditing_ || commitBusy_) return true;
  bool changed = false;
  const bool valid = CheckAndStore(text, startValue, changed);
  if (!valid) MessageBeep(0);
  // CheckAndStore has returned by now and its guard has cleared commitBusy_, so a handler of
  // OnEditingDone can itself edit or commit.
  if (changed) DoEditingDone();
  return valid;
}

template <class TText>
bool TExtStringGrid::CheckAndStore(const TText& text, const TText& startValue, bool& changed) {
  // Cleared before any handler runs, so that the same text is not committed twice.
  // ReopenRefusedEdit sets it again when the user has to correct the text.
  textEditing_ = false;
  commitBusy_ = true;
  TFlagReset reset{commitBusy_};  // a raising handler must not leave later commits as no-ops
  bool valid = true;
  // The edit started at a displayed column, while cells, events and the checker take the real one.
  const int c = RealColIndex(editCol_), r = editRow_;
  // An unchanged text is accepted without validation and without events, even if the cell's old
  // content would be refused now.
  if (text != startValue) {
    CalcFooter(c);
    // `value` is the copy that checker and handler may change; `text` stays as typed, to tell
    // below whether they did.
    TText value = text;
    constexpr bool plain = std::is_same_v<TText, AnsiString>;  // a wide text is neither checked nor undoable
    if constexpr (plain) {
      // The correction runs before the validation, so the handler judges the corrected value; the
      // error marking follows and sees the handler's result.
      if (cellChecker_ && cellChecker_->AutoCorrect) value = cellChecker_->CorrectCell(c, r, value);
    }
    ValidateValue(this, c, r, value, valid);
    if constexpr (plain) {
      if (cellChecker_ && cellChecker_->AutoMarkError) value = cellChecker_->FlagCellError(c, r, value);
      if (UndoRedo()) UndoRedo()->RecordEdit(c, r, startText_, value);
    }
    if (OnCellsChanged) OnCellsChanged(this, TRect{c, r, c, r});
    CalcFooter(-1);
    // A refused text gives way to the old one, or to what the check offered instead.
    const TText& stored = valid || value != text ? value : startValue;
    // Starting from `5`, a refused `abc` leaves `5` stored and nothing changed. If the handler
    // refuses it but offers `10`, then `10` is stored and counts as a change, although the commit
    // still reports a refusal.
    changed = stored != startValue;
    const bool reopen = !valid && IsTextKind(editorType_);
    // Hidden while commitBusy_ is set, so StoreEditorText returns at once and does not store the
    // refused text.
    if (reopen && InplaceEditor()) InplaceEditor()->Hide();
    StoreValue(this, c, r, stored);
    if (valid) ShowCommittedText();
    if (reopen) {
      // Also an editor without the focus (it lost it to another window) shows what the cell holds now.
      if (InplaceEditor()) InplaceEditor()->SetText(EditorTextOf(RawCells(c, r)));
      if (!hidingEditor_) ReopenRefusedEdit();  // else the edit ends with the editor
    }
  }
  // The next commit compares with what is stored now, in the cell that is current now. This also
  // runs when the text was unchanged.
  RememberEditCell(Col(), Row());
  return valid;
}

// The editor open on the committed cell shows what the check left there, so that hiding it writes nothing.
void TExtStringGrid::ShowCommittedText() {
  TInplaceEdit* editor = InplaceEditor();
  // The editor may be open on another cell by now; its text belongs to that one and must stay.
  if (!editor || inplaceCol_ != editCol_ || inplaceRow_ != editRow_) return;
  const AnsiString shown = EditorCellText(editCol_, editRow_);
  if (editor->Text() != shown) editor->SetText(shown);
}

void TExtStringGrid::ReopenRefusedEdit() {
  FocusCell(editCol_, editRow_, true);
  // The order matters: CanEditShow refuses while commitBusy_ is set, so the flag has to fall
  // before ShowEditor. The guard in CheckAndStore clears it once more later, without effect.
  commitBusy_ = false;
  textEditing_ = true;
  ShowEditor();
}

void TExtStringGrid::DoEditingDone() {
  if (OnEditingDone) OnEditingDone(this);
}

// False means the text was refused, and the caller must not leave the cell.
bool TExtStringGrid::CommitOpenEdit() {
  if (!textEditing_) return true;
  TInplaceEdit* editor = InplaceEditor();
  // inplaceCol_ of -1 means that the in-place editor is on no cell, so what it holds is not taken.
  if (editor && inplaceCol_ != -1 && editor->Text() != EditorTextOf(CurrentCellText()))
    return CommitEditText(editor->Text());
  // The cell holds what the editor shows (the base grid stored it, or a control wrote it): its own text
  // goes, a wide one with the characters the editor cannot show.
  return IsWideCell(RealCol(), Row()) ? CommitWideCellEdit(GetWideCell(RealCol(), Row())) : CommitEditText(CurrentCellText());
}

// Commits first and closes afterwards: after a refusal the edit stays open and false tells the
// caller to stop. True also comes back when there was no edit to end.
bool TExtStringGrid::EndCellEdit() {
  if (!CommitOpenEdit()) return false;
  if (!editInProgress_ || endingEdit_) return true;
  endingEdit_ = true;
  TFlagReset reset{endingEdit_};  // hiding a focused control editor ends the edit again through its exit
  if (InplaceEditor() && InplaceEditor()->Focused() && CanFocus()) SetFocus();  // the grid keeps the focus
  // One of the two closes the editor: HideEditor the in-place one, HideCellEditor a control, whose
  // value it stores. For the text kinds HideCellEditor returns without doing anything.
  HideEditor();
  HideCellEditor(Col(), Row());
  DoEditingDone();
  editInProgress_ = false;
  // Selecting the current cell again renews startText_ and sets goEditing to suit the cell, since
  // its content may have changed.
  SelectCell(Col(), Row());
  return true;
}

// A control editor runs without textEditing_, as CanEditShow returns before setting it. The flag
// is lent for this one commit and withdrawn even after a refusal, which leaves the control open.
bool TExtStringGrid::CommitControlValue(const AnsiString& text) {
  textEditing_ = true;
  const bool accepted = CommitEditText(text);
  textEditing_ = false;
  return accepted;
}

namespace {

// A control editor is made on first use (as a TMade), hidden, owned by the grid and placed on it.
template <class TEditor, class TMade = TEditor>
TEditor* EditorOf(TExtStringGrid* grid, TEditor*& editor) {
  // `editor` is the grid's own field, passed by reference, so the first call fills it and later
  // calls return the same control. HideCellEditor reads the fields directly and thus creates no
  // control just to hide it.
  if (!editor) {
    editor = new TMade(grid);
    // Made invisible before it gets its parent, so it does not appear on the grid until
    // ShowCellEditor has placed and loaded it.
    editor->SetVisible(false);
    editor->SetParent(grid);
  }
  return editor;
}

// The rich edit that converts and measures RTF cells, without word wrap; hit tests pass through its window.
class TConversionEdit : public TExtRichEdit {
 public:
  explicit TConversionEdit(TComponent* owner) : TExtRichEdit(owner) { SetWordWrap(false); }

 protected:
  void CreateParams(TCreateParams& params) override {
    TExtRichEdit::CreateParams(params);
    params.ExStyle |= WS_EX_TRANSPARENT;
  }
};

}  // namespace

TGridSpin* TExtStringGrid::SpinEditor() { return EditorOf(this, spinEditor_); }
TGridEditBtn* TExtStringGrid::EditBtnEditor() { return EditorOf(this, editBtnEditor_); }
TGridUnitEditBtn* TExtStringGrid::UnitEditor() { return EditorOf(this, unitEditor_); }
TGridCombo* TExtStringGrid::ComboEditor() { return EditorOf(this, comboEditor_); }
TGridCheckBox* TExtStringGrid::CheckBoxEditor() { return EditorOf(this, checkBoxEditor_); }
TGridDatePicker* TExtStringGrid::DatePickerEditor() { return EditorOf(this, datePickerEditor_); }
TGridButton* TExtStringGrid::ButtonEditor() { return EditorOf(this, buttonEditor_); }
TExtRichEdit* TExtStringGrid::RichEditor() {
  // The handler is attached once, at creation. It reads OnRichEditSelectionChange at each call, so
  // an event assigned later works too.
  if (!richEditor_)
    EditorOf(this, richEditor_)->OnSelectionChange = [this](TObject*) {
      if (OnRichEditSelectionChange) OnRichEditSelectionChange(this);
    };
  return richEditor_;
}
// Kept in a field of the base type but made as TConversionEdit; callers need not know of the
// difference.
TExtRichEdit* TExtStringGrid::ConversionEdit() { return EditorOf<TExtRichEdit, TConversionEdit>(this, conversionEdit_); }

// Asks for the drawing attributes with an empty state, neither selected nor focused, so the editor
// gets the cell's ordinary colour and not the selection's. Pass nullptr when the font is not
// wanted.
TColor TExtStringGrid::CurrentCellLook(TFont* font) {
  TOwned<TBrush> brush(new TBrush());
  TOwned<TFont> drawn(new TFont());
  TGridDrawState state;
  TColor colorTo = clNone;
  GetCellDrawAttributes(Col(), Row(), state, brush.get(), colorTo, drawn.get());
  if (font) font->Assign(drawn.get());
  return brush->Color();
}

void TExtStringGrid::ShowCellEditor(int col, int row) {
  // A merged cell gets an editor over its whole area, and in a mirrored grid the rectangle has to
  // be mirrored with it.
  const TRect r = MirrorRect(MergedCellRect(RealColIndex(col), row));
  // One pixel less than the cell each way: from left 100 to right 180 the width is 79.
  const int w = r.right - r.left - 1, h = r.bottom - r.top - 1;
  const AnsiString text = CellTextForEditor(col, row);
  const TColor color = CurrentCellLook(nullptr);
  TWinControl* editor = nullptr;
  switch (editorType_) {
    case edSpinEdit: case edFloatSpinEdit: case edTimeSpinEdit: case edDateSpinEdit: {
      TGridSpin* spin = SpinEditor();
      spin->SetBounds(r.left, r.top, w, h);
      spin->LoadCell(editorType_, text);
      editor = spin;
      break;
    }
    case edEditBtn: case edNumericEditBtn: case edFloatEditBtn: {
      TGridEditBtn* edit = EditBtnEditor();
      edit->SetBounds(r.left, r.top, w, h);
      edit->SetMaxLength(maxEditLength_);
      edit->SetText(text);
      editor = edit;
      break;
    }
    case edUnitEditBtn: {
      TGridUnitEditBtn* edit = UnitEditor();
      edit->SetBounds(r.left, r.top, w, h);
      edit->SetMaxLength(maxEditLength_);
      edit->SetCellText(text);
      editor = edit;
      break;
    }
    case edComboEdit: case edComboList: {
      TGridCombo* combo = ComboEditor();
      combo->SetStyle(editorType_ == edComboEdit ? csDropDown : csDropDownList);
      combo->SetCellText(text);
      int height = h;
      if (editorType_ == edComboList) {
        // A list takes no free text, so a cell text that matches no item falls back to the default
        // entry.
        if (combo->ItemIndex() < 0) combo->SetItemIndex(ListDefaultIndex(combo->Items()->Count()));
      } else {
        // With -1 the message sets the height of the selection field, not of the list items.
        SendMessage(combo->Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), h - 6);
        // The height given to a drop-down combo includes its open list: with h 20 and 8 rows this
        // is 14 * 9 + 20 = 146.
        height = (h - 6) * (combo->DropDownCount() + 1) + h;
      }
      combo->SetBounds(r.left, r.top, w, height);
      combo->SetFlat(Look() != glStandard && Look() != glClassic);
      combo->SetEtched(combo->Flat());
      if (navigation_->AutoComboDropSize) combo->FitDropWidth();
      editor = combo;
      break;
    }
    case edCheckBox: {
      TGridCheckBox* box = CheckBoxEditor();
      box->SetBounds(r.left, r.top, w, h);
      box->SetCaption(text);
      box->SetState(cbUnchecked);
      editor = box;
      break;
    }
    case edDateEdit: case edDateEditUpDown: case edTimeEdit: {
      if (!DatePickersAvailable()) return;
      TGridDatePicker* picker = DatePickerEditor();
      picker->SetKind(editorType_ == edTimeEdit ? dtkTime : dtkDate);
      picker->SetDateMode(editorType_ == edDateEditUpDown ? dmUpDown : dmComboBox);
      picker->SetCellText(text);
      // The picker keeps its own height in a taller cell and shrinks in a lower one: with a picker
      // height of 21, an h of 30 gives 21 and an h of 17 gives 17. A time editor takes the cell's
      // height in any case.
      picker->SetBounds(r.left, r.top, w, editorType_ == edTimeEdit || h < picker->Height() ? h : picker->Height());
      editor = picker;
      break;
    }
    case edButton: {
      TGridButton* button = ButtonEditor();
      // One pixel beyond the cell's origin and two larger, so the button reaches over the lines
      // around it: left 100 and width 79 become 99 and 81.
      button->SetBounds(r.left - 1, r.top - 1, w + 2, h + 2);
      button->SetCaption(text);
      editor = button;
      break;
    }
    case edRichEdit: {
      TExtRichEdit* rich = RichEditor();
      rich->SetBorderStyle(bsNone);
      rich->SetHideSelection(false);
      rich->SetBounds(r.left, r.top, w, h);
      LoadCellIntoRichEdit(RealColIndex(col), row, rich);
      rich->SelectAll();
      // The formatting rectangle insets the text from the edges. It comes after SetBounds because
      // it is worked out from the final size.
      RECT format{2, 2, w - 1, h - 1};
      SendMessage(rich->Handle(), EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
      editor = rich;
      break;
    }
    case edCustom:
      if (!EditLink) return;
      editor = ShowEditLink(TRect{r.left, r.top, r.left + w, r.top + h}, text);
      break;
    default: return;  // the text kinds
  }
  // Only branches that set `editor` get here; the text kinds and a missing EditLink have returned.
  editInProgress_ = true;
  // A custom editor got its colour in ShowEditLink, through SetCellProps.
  if (editorType_ != edCustom) editor->SetColor(color);
  // HideCellEditor disables the control. It has to be enabled and visible again before CanFocus
  // can answer true.
  editor->SetEnabled(true);
  editor->Show();
  if (editor->CanFocus()) editor->SetFocus();
  if (mouseActions_->DirectComboDrop && (editorType_ == edComboEdit || editorType_ == edComboList))
    ComboEditor()->SetDroppedDown(true);
  // F4 is the key that opens the picker's calendar, so the key press is sent in place of the
  // user's.
  if (mouseActions_->DirectDateDrop && (editorType_ == edDateEdit || editorType_ == edDateEditUpDown))
    SendMessage(editor->Handle(), WM_KEYDOWN, VK_F4, 0);
  // The key that started the edit belongs in the editor. It is posted, not sent, so it arrives
  // after the present message is done. The cast keeps a character code above 127 from turning
  // negative, and clearing the field keeps it from arriving twice.
  if (pendingEditKey_ && editor->HandleAllocated()) {
    PostMessage(editor->Handle(), WM_CHAR, static_cast<Byte>(pendingEditKey_), 0);
    pendingEditKey_ = 0;
  }
}

// HideCellEditor works with the real column but SetEditText takes the displayed one, so the index
// is translated back.
void TExtStringGrid::StoreEditValue(int realCol, int row, const AnsiString& text) {
  SetEditText(DisplColIndex(realCol), row, text);
}

// Stores the control's value and then hides it. A control that was never made has nothing to
// store, so those branches return early.
void TExtStringGrid::HideCellEditor(int col, int row) {
  const int real = RealColIndex(col);
  TWinControl* editor = nullptr;
  switch (editorType_) {
    case edSpinEdit: case edTimeSpinEdit: case edFloatSpinEdit: case edDateSpinEdit:
      if (!(editor = spinEditor_)) return;
      // An untouched spin editor stores nothing, so the cell keeps its text and is not rewritten
      // in the editor's format.
      if (!spinEditor_->Changed()) break;
      if (editorType_ == edFloatSpinEdit) SetFloats(real, row, spinEditor_->FloatValue());
      else if (editorType_ == edDateSpinEdit) SetDates(real, row, spinEditor_->DateValue());
      else StoreEditValue(real, row, spinEditor_->Text());
      break;
    case edEditBtn: case edNumericEditBtn: case edFloatEditBtn:
      if (!(editor = editBtnEditor_)) return;
      StoreEditValue(real, row, editBtnEditor_->Text());
      break;
    case edUnitEditBtn:
      if (!(editor = unitEditor_)) return;
      // The unit is held apart from the number while editing and joined on again here: `12` and
      // `kg` give `12kg`.
      StoreEditValue(real, row, unitEditor_->Text() + unitEditor_->UnitID);
      break;
    case edComboEdit: case edComboList:
      if (!(editor = comboEditor_)) return;
      StoreEditValue(real, row, comboEditor_->Text());
      break;
    case edCheckBox:
      if (!(editor = checkBoxEditor_)) return;
      break;
    case edButton:
      if (!(editor = buttonEditor_)) return;
      break;
    case edCustom:
      // A custom editor closes by its own path, including focus and flag, so the common ending
      // below is left out.
      return HideEditLink(real, row);
    case edRichEdit:
      if (!(editor = richEditor_)) return;
      SetCells(real, row, RichEditToText(richEditor_));
      break;
    case edDateEdit: case edDateEditUpDown: case edTimeEdit:
      if (!(editor = datePickerEditor_) || !DatePickersAvailable()) return;
      StoreEditValue(real, row,
                     editorType_ == edTimeEdit ? TimeToStr(datePickerEditor_->Time()) : DateToStr(datePickerEditor_->Date()));
      break;
    default: return;
  }
  // The grid takes the focus before the control is disabled and hidden; otherwise Windows would
  // have to find another window for it.
  if (editor->Focused() && CanFocus()) SetFocus();
  editor->SetEnabled(false);
  editor->Hide();
  editInProgress_ = false;
}

// ---- custom editors -----------------------------------------------------------------------------------

TWinControl* TExtStringGrid::ShowEditLink(const TRect& cell, const AnsiString& text) {
  TEditLink* link = EditLink;
  // The link learns its cell before CreateEditor, so the cell is known while the control is made.
  link->SetCell(this, RealColIndex(Col()), Row());
  const bool popup = link->EditStyle == esPopup;
  const int popupWidth = link->PopupCellWidth ? cell.right - cell.left : link->PopupWidth;
  if (popup) {
    editLinkPopup_.reset(TForm::CreateNew(nullptr));
    editLinkPopup_->SetBorderStyle(bsNone);
    // The popup is a window of its own, so it needs screen coordinates; an in-place control below
    // uses the grid's client coordinates.
    const TPoint at = ClientToScreen(Point(cell.left, cell.top));
    editLinkPopup_->SetBounds(at.x, at.y, popupWidth, link->PopupHeight);
    editLinkPopup_->OnDeactivate = TNotifyEvent(this, &TExtStringGrid::EditLinkPopupDeactivated);
    editLinkPopup_->Show();
  }
  link->CreateEditor(popup ? static_cast<TWinControl*>(editLinkPopup_.get()) : this);
  TWinControl* control = link->GetEditControl();
  editLinkControl_ = control;
  // The control's window procedure is kept and replaced by the grid's, which catches Enter, Tab,
  // Esc and the loss of focus. EditLinkClose must put it back, as the control can outlive this
  // edit.
  editLinkProc_ = control->WindowProc;
  control->WindowProc = TWndMethod(this, &TExtStringGrid::EditLinkWndProc);
  if (popup) control->SetBounds(0, 0, popupWidth, link->PopupHeight);
  else control->SetBounds(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
  control->Show();
  const TColor color = CellBrushColor(RealColIndex(Col()), Row());
  // clNone means the cell has no brush colour of its own, so the grid's colour is used.
  link->SetCellProps(color == clNone ? Color() : color, Font());
  link->SetProperties();
  if (OnGetEditorProp) OnGetEditorProp(this, link->EditCol(), link->EditRow(), link);
  // The value comes last, after the link and the handler have set the properties, so that a list
  // or limit set there is in place when it arrives.
  link->SetEditorValue(text);
  return control;
}

void TExtStringGrid::HideEditLink(int realCol, int row) {
  // editLinkControl_ is null once the editor has closed, so a second call stores nothing.
  if (!EditLink || !editLinkControl_) return;
  SetCells(realCol, row, EditLink->GetEditorValue());
  // A local copy, because EditLinkClose clears the field and the control is still needed
  // afterwards.
  TWinControl* control = editLinkControl_;
  if (!editLinkPopup_) control->Hide();
  EditLinkClose();
  if (editLinkPopup_) {
    control->SetParent(nullptr);  // the link's control outlives the popup
    // The smart pointer lets go first, then Release frees the form once its pending messages are
    // done. Destroying it here could pull it away from under its own handler, as the popup's
    // deactivation leads to this point.
    editLinkPopup_.release()->Release();
  }
  if (CanFocus()) SetFocus();
  editInProgress_ = false;
}

void TExtStringGrid::EditLinkClose() {
  TWinControl* control = editLinkControl_;
  // Cleared before the messages go out: EditLinkWndProc and EditLinkPopupDeactivated test this
  // field and would otherwise end the edit again.
  editLinkControl_ = nullptr;
  // The control's own procedure is back before WM_CLOSE, so that message no longer passes through
  // the grid.
  control->WindowProc = editLinkProc_;
  if (control->HandleAllocated()) SendMessage(control->Handle(), WM_CLOSE, 0, 0);
}

void TExtStringGrid::EditLinkDone() { EndCellEdit(); }

void TExtStringGrid::EditLinkPopupDeactivated(TObject*) {
  if (!EditLink || !editLinkControl_) return;
  if (InplaceEditor()) InplaceEditor()->SetText(EditLink->GetEditorValue());
  // With WriteOnDeactivate the value is stored and the edit stays open; without it the edit ends,
  // which stores the value too.
  if (EditLink->WriteOnDeactivate) SetCells(EditLink->EditCol(), EditLink->EditRow(), EditLink->GetEditorValue());
  else EditLinkDone();
}

// Enter and Tab store and move on, Esc puts the cell's text back first; the focus leaving an in-place
// control ends the edit.
void TExtStringGrid::EditLinkWndProc(TMessage& m) {
  // A copy, because handling the message can close this editor and open another, which replaces
  // editLinkProc_.
  const TWndMethod base = editLinkProc_;
  if (m.Msg == WM_KEYDOWN && (m.WParam == VK_RETURN || m.WParam == VK_TAB || m.WParam == VK_ESCAPE)) {
    // Ending the edit stores what the editor holds, so putting the cell's text into it first makes
    // Esc store the old text.
    if (m.WParam == VK_ESCAPE) EditLink->SetEditorValue(CurrentCellText());
    return PassEditorKey(static_cast<Word>(m.WParam), KeyDataToShiftState(m.LParam));
  }
  base(m);
  // Tested after the base procedure, which may have closed the editor already. A popup ends
  // through its deactivation instead.
  if (m.Msg == WM_KILLFOCUS && !editLinkPopup_ && editLinkControl_) EndCellEdit();
}

int TExtStringGrid::ListDefaultIndex(int itemCount) const {
  // -1 stands for no setting and means the first item. With 3 items, -1 gives 0 and 5 gives -1, no
  // choice; an empty list gives -1 as well.
  const int index = ComboDefaultIndex == -1 ? 0 : ComboDefaultIndex;
  return index < itemCount ? index : -1;
}

bool TExtStringGrid::CanEditCellAt(int realCol, int row) {
  // editingSwitchedOff_ means that SelectCell took goEditing away for a read-only cell. The grid
  // as a whole still edits, so the other cells stay candidates.
  if (!Options().Contains(goEditing) && !mouseActions_->RangeSelectAndEdit && !editingSwitchedOff_) return false;
  // The covered cells of a merged area are no targets, only its base cell.
  if (!IsBaseCell(realCol, row)) return false;
  bool canEdit = true;
  CanEditCell(realCol, row, canEdit);
  bool fixed = false;
  IsFixedCell(realCol, row, fixed);
  return canEdit && !fixed;
}

bool TExtStringGrid::SelectCell(int col, int row) {
  if (!ScrollAboveFooter(col, row)) return false;
  if (col < 0 || row < 0) return false;
  bool allow = true;
  // The three events share one `allow`, so a later handler sees an earlier refusal. AdvanceEdit
  // asks OnCellChanging itself and sets movingByAdvance_ to avoid a second question.
  if (row != Row() && OnRowChanging) OnRowChanging(this, Row(), row, allow);
  if (col != Col() && OnColChanging) OnColChanging(this, Col(), col, allow);
  if ((col != Col() || row != Row()) && !movingByAdvance_ && OnCellChanging) OnCellChanging(this, Row(), Col(), row, col, allow);
  if (!allow || (col == 0 && HasNodes() && !Options().Contains(goRowSelect))) return false;
  // A move commits first: a refused text keeps the user on its cell.
  const bool pending = textEditing_, editing = pending && (col != Col() || row != Row());
  if (editing && !CommitOpenEdit()) return false;
  const int realCol = RealColIndex(col);
  // Read after the commit, which can change cells through its handlers.
  AnsiString target = RawCells(realCol, row);
  if (!HasCheckOrRadio(realCol, row)) {
    // Starts from whether the grid edits at all, counting a goEditing that was only switched off
    // for a read-only cell; CanEditCell may then refuse this one.
    bool canEdit = Options().Contains(goEditing) || editingSwitchedOff_;
    CanEditCell(realCol, row, canEdit);
    if (canEdit) {
      editingSwitchedOff_ = false;
      if (!Options().Contains(goEditing)) {
        // Changing the options would repaint the whole grid on a mere move of the current cell, so
        // repainting is held back until the base grid has answered.
        suppressInvalidate_ = true;
        if (!pending) RememberEditCell(col, row);
        SetOptions(Options() + TGridOptions{goEditing});
      }
      if (editing) {
        // The old cell is still current here, so its editor closes on the right cell. The target's
        // text is read again, since handlers run in between.
        EndCellEdit();
        target = RawCells(realCol, row);
      }
    } else if (Options().Contains(goEditing)) {
      // Remembers that editing was on, so that the next editable cell can switch it on again.
      editingSwitchedOff_ = true;
      suppressInvalidate_ = true;
      SetOptions(Options() - TGridOptions{goEditing});
    }
  }
  const bool result = !IsFixedCellAt(col, row) && TBaseGrid::SelectCell(col, row);
  // Cleared after a refusal as well, or the grid would stop repainting.
  suppressInvalidate_ = false;
  if (result) {
    RepaintActiveHeaders(col, row);
    // From now on this is the text that Esc and undo go back to.
    startText_ = target;
  }
  return result;
}

// The row indicator's cells of the old and new row; the highlighted headers of the old and new current
// cell, and of the selection's corner.
void TExtStringGrid::RepaintActiveHeaders(int col, int row) {
  if (!rowIndicator_->Empty() && FixedCols() > 0) {
    RepaintCell(0, Row());
    RepaintCell(0, row);
  }
  if (!activeCellShow_) return;
  RepaintHeaders(Col(), Row(), col, row);
  const TGridRect sel = Selection();
  if (sel.Left != Col() && sel.Top != Row()) RepaintHeaders(sel.Left, sel.Top, sel.Left, sel.Top);
}

void TExtStringGrid::DoEnter() {
  if (editorKeyGuard_) return;  // an editor handing back its key: no enter of the grid's own
  TBaseGrid::DoEnter();
  try {
    SelectCell(Col(), Row());
  } catch (...) {
    // The start values are renewed even when a handler raises, or the next commit would compare
    // with those of an earlier cell.
    RememberEditCell(Col(), Row());
    throw;
  }
  RememberEditCell(Col(), Row());
}

void TExtStringGrid::Click() {
  TBaseGrid::Click();
  // The base click may have changed the current cell, so the commit's start values have to follow
  // it.
  RememberEditCell(Col(), Row());
}

void TExtStringGrid::TopLeftChanged() {
  TBaseGrid::TopLeftChanged();
  // A control editor stands at fixed pixels and would end up over another cell after scrolling, so
  // its edit ends.
  if (editInProgress_ && !IsTextKind(editorType_)) EndCellEdit();  // a typed text stays pending
  UpdateProportionalVert();
  UpdateProportionalHorz();
  // Gets the range that was visible before the scroll; the new range is recorded only afterwards,
  // for the next call.
  PlaceCellControls(visibleBefore_);
  visibleBefore_ = VisibleCells();
}

// ---- Enter advance -------------------------------------------------------------------------------------

void TExtStringGrid::AdvanceEdit(int col, int row, bool forward, bool openEditor, bool force) {
  if (!navigation_->AdvanceOnEnter && !force) return;
  if (mouseActions_->RangeSelectAndEdit && !Options().Contains(goEditing)) SetOptions(Options() + TGridOptions{goEditing});
  // Fixed columns on the right and footer rows are no targets: 10 columns with one of them fixed
  // on the right make 8 the last column.
  const int lastCol = ColCount() - VisibleFixedRightCols() - 1, lastRow = RowCount() - fixedFooters_ - 1;
  int c = col, r = row;
  // Stops after one pass over the grid when no cell can be entered.
  for (int steps = 0;; ++steps) {
    if (steps > ColCount() * RowCount()) return;
    // The extra columns of a merged cell, 0 for a plain one. From column 2 with a span of 1 the
    // next step goes to column 4.
    const int span = CellSpan(RealColIndex(c), r).x;
    if (forward && navigation_->AdvanceDirection == adLeftRight) {
      if (c + span >= lastCol) {
        c = FirstEditableCol();
        if (r < lastRow) {
          ++r;
        } else if (navigation_->AdvanceInsert) {
          bool canAdd = true;
          CanAddRow(canAdd);
          if (canAdd) {
            AddRow();
            if (OnAutoAddRow) OnAutoAddRow(this, RowCount() - fixedFooters_ - 1);
            ++r;
          }
        } else {
          r = FixedRows();
        }
      } else {
        c += span + 1;
      }
    } else if (forward) {
      // Moving down wraps at the last row to the top of the next column. Past the last column it
      // adds a column with AdvanceInsert, or else starts again at the first editable one.
      if (r >= lastRow) {
        r = FixedRows();
        if (c < ColCount() - fixedRightCols_ - 1) {
          c = c + span + 1 >= ColCount() ? FirstEditableCol() : c + span + 1;
        } else if (navigation_->AdvanceInsert) {
          SetColCount(ColCount() + 1);
          c += span + 1;
          if (OnAutoInsertCol) OnAutoInsertCol(this, ColCount() - fixedRightCols_ - 1);
        } else {
          c = FirstEditableCol();
        }
        Invalidate();
      } else {
        ++r;
      }
    } else if (navigation_->AdvanceDirection == adLeftRight) {
      if (FirstEditableCol() < c) {
        // Going back takes single columns without regard to spans. The covered part of a merged
        // cell fails CanEditCellAt, so the loop runs on to its base cell.
        --c;
      } else {
        r = r > FixedRows() ? r - 1 : lastRow;
        c = ColCount() - fixedRightCols_ - 1;
      }
    } else if (r > FixedRows()) {
      --r;
    } else {
      c = c > FirstEditableCol() ? c - 1 : ColCount() - fixedRightCols_ - 1;
      r = lastRow;
    }
    // Read-only, fixed and covered cells are passed over; the loop continues from them in the same
    // direction.
    if (CanEditCellAt(RealColIndex(c), r)) break;
  }
  bool allow = true;
  // Asked once, for the final target and not for the cells passed over. movingByAdvance_ keeps
  // SelectCell from raising the event again.
  if (OnCellChanging) OnCellChanging(this, row, col, r, c, allow);
  movingByAdvance_ = true;
  if (allow) {
    FocusCell(c, r, true);
  } else {
    SelectCell(col, row);
  }
  movingByAdvance_ = false;
  if (!allow) return;
  const int target = RealColIndex(c);
  const bool toggle = HasCheckOrRadio(target, r);
  if (!openEditor && !toggle) return;
  SetEditorMode(true);
  if (!toggle) return;
  movingByAdvance_ = true;
  // The click is left out when the advance comes from another check or radio cell.
  if (!HasCheckOrRadio(RealColIndex(col), row)) {
    // The click only ticks: a line already ticked stays ticked.
    bool ticked = false;
    if (!GetCheckBoxState(target, r, ticked) || !ticked) {
      TRect cell = CellRect(c, r);
      // Two pixels inside the cell's corner. The press goes through the window messages, so it
      // takes the same path as a user's click.
      LPARAM at = MAKELPARAM(cell.left + 2, cell.top + 2);
      SendMessage(Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessage(Handle(), WM_LBUTTONUP, 0, at);
    }
  }
  if (navigation_->AdvanceDirection == adTopBottom) SetEditorMode(false);
  movingByAdvance_ = false;
  allow = true;
  if (OnCellChanging) OnCellChanging(this, row, col, Row(), Col(), allow);
}

// ---- mouse ---------------------------------------------------------------------------------------------

bool TExtStringGrid::HandleCheckBoxPress(int col, int row, int x, int y) {
  const int realCol = RealColIndex(col);
  bool canEdit = Options().Contains(goEditing) || mouseActions_->RangeSelectAndEdit;
  CanEditCell(realCol, row, canEdit);
  // A box in a fixed row answers only with CheckAllCheck.
  const bool normalRow = row >= FixedRows() || mouseActions_->CheckAllCheck;
  if (col < FixedCols() || !normalRow || !canEdit || !HasCheckBox(realCol, row) || !IsInCheckBox(realCol, row, x, y))
    return false;
  EndCellEdit();
  if (CanFocus()) SetFocus();
  TPoint base = BaseCell(realCol, row);
  ToggleCheckBox(base.x, base.y, true);
  bool state = false;
  // Read back after the toggle and not assumed, so that OnCheckBoxClick reports what the cell
  // really holds.
  GetCheckBoxState(base.x, base.y, state);
  if (!navigation_->AlwaysEdit) FocusCell(col, row, true);
  if (OnCheckBoxClick) OnCheckBoxClick(this, col, row, state);
  if (HideFocusRect) RepaintCell(col, row);
  // A tick in the header is copied to every row below the fixed ones.
  if (row < FixedRows() && mouseActions_->CheckAllCheck)
    for (int r = FixedRows(); r < RowCount(); ++r) SetCheckBoxState(realCol, r, state);
  Click();
  return true;
}

void TExtStringGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Every press ends a text edit (the base grid hides the editor): it commits and ends it first, and a
  // refused text keeps the press from doing anything, its release included. The mark is this press's: the
  // next press of any button ends it.
  pressRefused_ = textEditing_ && !EndCellEdit();
  if (pressRefused_) return;
  if (button == mbLeft) {
    sortPress_ = MouseCoord(x, y);
    moveEnded_ = false;
    sized_ = false;
  }
  if (button == mbLeft && shift.Contains(ssDouble)) return DoubleClick(shift, x, y);
  if (button != mbLeft) {
    BaseMouseDown(button, shift, x, y);
    if (button == mbRight) RightPress(x, y);
    return;
  }
  if (hoverZone_ == 5) return PressSelectionResizer(shift, x, y);
  searchText_.clear();
  // A drag left pending by an earlier press must not start from this one.
  dragPending_ = false;
  TGridCoord cell = MouseCoord(x, y);
  if (cell.X < 0 || cell.Y < 0) {
    EndCellEdit();
    BaseMouseDown(button, shift, x, y);
    return;
  }
  if (mouseActions_->CaretPositioning) caretPending_ = true;
  if (sizingFixedCol_ >= 0 && mouseActions_->SizeFixedCol) return StartFixedColSizing(x);
  const bool fixed = cell.X < FixedCols() || cell.Y < FixedRows() || IsFixedCellAt(cell.X, cell.Y);
  if (fixed) {
    EndCellEdit();
    PressFixedCell(cell);
  }
  // From here on each handler may claim the press by returning true, and the rest is skipped. The
  // order decides who wins when several apply to one cell, so new handlers must be placed with
  // care.
  if (cell.X == 0 && HandleNodePress(cell.Y, x)) return;
  if (!fixed && PressRadioCell(cell, x, y)) return;
  if (cell.X == 0 && HasNodes() && !mouseActions_->RowSelect) return;
  // A press that may become a drag never reaches the base grid, which would replace the selection
  // about to be dragged.
  if (PendOleDrag(cell, x, y)) {
    if (OnClickCell) OnClickCell(this, cell.Y, cell.X);
    return;
  }
  if (!fixed && PressButtonCell(cell, x, y)) return;
  // A press on a link or inline control changes no selection.
  if (LinkPress(cell.X, cell.Y, x, y)) return;
  PressHeader(cell, x, y);
  if (HandleCheckBoxPress(cell.X, cell.Y, x, y)) return;
  const int realCol = RealColIndex(cell.X);
  bool canEdit = Options().Contains(goEditing) || mouseActions_->RangeSelectAndEdit;
  CanEditCell(realCol, cell.Y, canEdit);
  const bool direct = !fixed && canEdit && mouseActions_->DirectEdit;
  const bool alwaysEdit = navigation_->AlwaysEdit;
  // Taken before the base press, because that can scroll a partly visible cell into view.
  const int leftCol = LeftCol();
  const bool partlyVisible = cell.X >= leftCol + VisibleColCount() || cell.Y >= TopRow() + VisibleRowCount();
  // Off during the base press, which can bring the focus to the grid: FocusReceived would then
  // open the editor before the press is done. The setting comes back on an exception too.
  navigation_->AlwaysEdit = false;
  try {
    BaseMouseDown(button, shift, x, y);
  } catch (...) {
    navigation_->AlwaysEdit = alwaysEdit;
    throw;
  }
  navigation_->AlwaysEdit = alwaysEdit;
  DisjunctPress(cell, shift);
  AfterBasePress(partlyVisible, leftCol);
  if (OnClickCell) OnClickCell(this, cell.Y, cell.X);
  if (OnCellValidate) RememberEditCell(Col(), Row());
  // Read after the base press, which may have scrolled the grid. Only a press more than 3 pixels
  // from both sides opens the editor: from left 100 to right 180 that means x from 104 to 176. The
  // pressed cell must also have become current, as SelectCell can refuse it.
  const TRect r = CellRect(cell.X, cell.Y);
  if (direct && x > r.left + 3 && x < r.right - 3 && !HasCheckOrRadio(realCol, cell.Y) && Col() == cell.X &&
      Row() == cell.Y)
    ShowEditor();
  if (fixed) OpenFixedCellEditor(cell, fceLeftClick);
}

// With Navigation.AlwaysEdit focus from another window opens the editor of a plain cell; a grid that is
// only its kept fixed row or column hides its selection.
void TExtStringGrid::FocusReceived(HWND from) {
  const TPoint base = BaseCell(RealColIndex(Col()), Row());
  if (HasCheckBox(base.x, base.y)) return;
  if (richEditor_ && richEditor_->Visible()) EndCellEdit();
  if (TInplaceEdit* editor = InplaceEditor()) {
    TEditorType type = edNormal;
    GetEditorType(base.x, base.y, type);
    const bool moving = GridState() == gsColMoving || GridState() == gsRowMoving;
    // Focus coming from the grid's own in-place editor means that the editor is closing; opening
    // it again would make it impossible to leave.
    const bool fromEditor = editor->HandleAllocated() && from == editor->Handle();
    if (!fromEditor && !moving && navigation_->AlwaysEdit && type == edNormal) return ShowEditor();
  } else if (navigation_->AlwaysEdit) {
    ShowEditor();
  }
  if (!selectionHidden_ && ((RowCount() == 1 && FixedRowAlways) || (ColCount() == 1 && FixedColAlways)))
    HideSelection();
}

void TExtStringGrid::PlaceEditCaret(HWND edit) {
  // MouseDown sets caretPending_ with CaretPositioning; an editor opened by key leaves the caret
  // alone.
  if (!caretPending_ || !edit) return;
  POINT p{};
  GetCursorPos(&p);
  ::qz::ScreenToClient(edit, &p);
  RECT r{};
  GetWindowRect(edit, &r);
  // With the mouse outside the editor the request stays pending, as no character can be found
  // there.
  if (p.x < 0 || p.y < 0 || p.x > r.right - r.left || p.y > r.bottom - r.top) return;
  const LRESULT at = SendMessage(edit, EM_CHARFROMPOS, 0, MAKELPARAM(p.x, p.y));
  if (at == -1) return;
  // Start and end are equal, so the caret is placed and nothing is selected. The low word of the
  // answer is the character index.
  SendMessage(edit, EM_SETSEL, LOWORD(at), LOWORD(at));
  caretPending_ = false;
}

}  // namespace qz
