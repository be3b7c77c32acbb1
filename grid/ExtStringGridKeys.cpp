// Keys of the advanced grid: Space on ticks and radio groups, Home and End, Tab, skipping fixed cells,
// row insert and delete, select-all, the disjunct selections, typed characters that open the editor, keys
// handed back by the grid's own editors, and the incremental search.
#include "grid/ExtStringGrid.h"

#include "htmlmarkup/HTMLMarkup.h"
#include "platform/controls/CellEditKeys.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

bool IsArrow(Word key) { return key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN; }

bool IsNavigationKey(Word key) {
  return IsArrow(key) || key == VK_PRIOR || key == VK_NEXT || key == VK_HOME || key == VK_END;
}

}  // namespace

// Index of the last row above the fixed footers: 10 rows with 1 footer give 8. With no normal row
// left the result falls below FixedRows(), which KeyDown tests before it deletes a row.
int TExtStringGrid::LastNormalRow() const { return RowCount() - fixedFooters_ - 1; }

int TExtStringGrid::LastNavigationCol() const { return ColCount() - VisibleFixedRightCols() - 1; }

// The options only seed canEdit; CanEditCell receives it by reference and has the last word. Cell
// data is addressed by the real column, while the repaint at the end takes the displayed one.
void TExtStringGrid::SpaceOnToggleCell() {
  const int realCol = RealCol();
  bool canEdit = Options().Contains(goEditing) || mouseActions_->RangeSelectAndEdit;
  CanEditCell(realCol, Row(), canEdit);
  if (!canEdit) return;
  if (HasCheckBox(realCol, Row())) {
    // The box is toggled and read back at the cell BaseCell returns, but the event reports the
    // focused column and row.
    TPoint base = BaseCell(realCol, Row());
    if (!ToggleCheckBox(base.x, base.y, true)) return;
    bool state = false;
    GetCheckBoxState(base.x, base.y, state);
    if (OnCheckBoxClick) OnCheckBoxClick(this, realCol, Row(), state);
  } else if (SelectNextRadio(realCol, Row(), true)) {
    int index = 0;
    GetRadioIndex(realCol, Row(), index);
    if (OnRadioClick) OnRadioClick(this, realCol, Row(), index);
  }
  RepaintCell(Col(), Row());
}

// Returns true when the key was used up here. False leaves it to the base grid, which happens when
// Home and End are not set to jump between rows and goRowSelect is off.
bool TExtStringGrid::HomeEndKey(Word key) {
  if (navigation_->HomeEndKey == heFirstLastRow) {
    int row = FixedRows();
    // With the floating footer shown, End stops one row above the last: 20 rows give row 18.
    // Otherwise the fixed footers decide through LastNormalRow().
    if (key == VK_END) row = floatingFooter_->Visible() && RowCount() > 2 ? RowCount() - 2 : LastNormalRow();
    FocusCell(Col(), row, true);
    return true;
  }
  if (!Options().Contains(goRowSelect)) return false;
  if (key == VK_HOME) {
    FocusCell(FirstEditableCol(), Row(), true);
    SetLeftCol(FirstEditableCol());
  } else {
    FocusCell(LastNavigationCol(), Row(), true);
    // Scrolls so that the last screenful of columns shows: 12 columns with 5 visible give 7. The
    // maximum keeps the left column from falling among the fixed ones when nearly all columns fit.
    SetLeftCol(std::max(FixedCols(), ColCount() - VisibleColCount()));
  }
  return true;
}

// Walks over cells that report themselves fixed among the normal cells; false when the neighbour is none.
bool TExtStringGrid::SkipFixedCells(Word key) {
  int dx = 0, dy = 0;
  switch (key) {
    case VK_LEFT: dx = -1; break;
    case VK_RIGHT: dx = 1; break;
    case VK_UP: dy = -1; break;
    case VK_DOWN: dy = 1; break;
    default: return false;
  }
  const int firstCol = FixedCols(), lastCol = LastNavigationCol(), firstRow = FixedRows(), lastRow = LastNormalRow();
  auto inside = [&](int c, int r) { return c >= firstCol && c <= lastCol && r >= firstRow && r <= lastRow; };
  int c = Col() + dx, r = Row() + dy;
  if (!inside(c, r) || !IsFixedCellAt(c, r)) return false;
  while (inside(c, r) && IsFixedCellAt(c, r)) c += dx, r += dy;
  // With columns 3 and 4 fixed, Right from column 2 steps through 3 and 4 and focuses 5. If the
  // run of fixed cells reaches the edge, the focus stays put, yet the result is still true so that
  // the base grid does not step onto a fixed cell.
  if (inside(c, r)) FocusCell(c, r, true);
  return true;
}

// LineFeedOnEnter answers true whatever Shift is; CtrlEnterAsEnter counts only without Shift.
bool TExtStringGrid::CtrlEnterEndsCell(bool shift) const {
  return navigation_->LineFeedOnEnter || (CtrlEnterAsEnter && !shift);
}

// The order matters: an open edit gets the key first, then the grid's own Home, End, Tab and
// skipping, each of which sets the key to 0 and returns before the base grid moves anything.
// Clipboard, row and selection keys come after the base call, so they work on the position and
// selection it leaves.
void TExtStringGrid::KeyDown(Word& key, TShiftState shift) {
  if (key == VK_RETURN && shift == TShiftState{ssCtrl} && CtrlEnterAsEnter) {  // the grid acts on Enter's character
    key = 0;
    Perform(WM_CHAR, '\r', 0);
    return;
  }
  if (PassEditKey(KeyDownMessage(key, shift))) {  // the open edit's: neither a row removal nor the grid's clipboard
    key = 0;
    return;
  }
  const int leftCol = LeftCol();
  // Taken before the base grid moves the selection, because RepaintSelectionFrame needs the old
  // range afterwards.
  lastSelection_ = Selection();
  // Space is not used up here. It goes on to the base grid and to DisjunctSelectKey, so one press
  // can change both the box and the row's selection.
  if (key == VK_SPACE && HasCheckOrRadio(RealCol(), Row())) SpaceOnToggleCell();
  if ((key == VK_HOME || key == VK_END) && HomeEndKey(key)) {
    key = 0;
    return;
  }
  if (key == VK_TAB && Options().Contains(goTabs)) {
    TabAdvance(shift.Contains(ssShift));
    key = 0;
    return;
  }
  if (navigation_->SkipFixedCells && shift.Empty() && SkipFixedCells(key)) {
    key = 0;
    return;
  }
  // The base call takes key by reference and may change it, so the later tests use this copy.
  const Word pressed = key;
  TBaseGrid::KeyDown(key, shift);
  const bool vertical = pressed == VK_PRIOR || pressed == VK_NEXT || pressed == VK_UP || pressed == VK_DOWN;
  if (vertical && Options().Contains(goRowSelect) && navigation_->KeepHorizScroll && LeftCol() != leftCol)
    SetLeftCol(leftCol);
  RepaintSelectionFrame(lastSelection_);
  const bool ctrl = shift.Contains(ssCtrl), alt = shift.Contains(ssAlt);
  // Must precede the Insert and Delete tests, or Shift+Delete would cut and then also remove the
  // row.
  if (navigation_->AllowClipboardShortCuts && ClipboardShortCut(pressed, shift)) return;
  if (pressed == VK_INSERT && shift.Empty() && navigation_->AllowInsertRow) {
    InsertRowKey();
  } else if (pressed == 'A' && ctrl && Options().Contains(goRowSelect) && Options().Contains(goRangeSelect)) {
    SetSelection(TGridRect{FirstEditableCol(), FixedRows(), LastNavigationCol(), LastNormalRow()});
  } else {
    DisjunctSelectKey(pressed, shift);
    // The last test requires at least one normal row: 2 rows with 1 fixed and 1 footer give 0
    // against 1, and nothing is deleted.
    if (pressed == VK_DELETE && !alt && navigation_->AllowDeleteRow && LastNormalRow() >= FixedRows()) DeleteRowKey();
  }
}

// Ctrl+X or Shift+Delete cuts, Ctrl+V or Shift+Insert pastes, Ctrl+C or Ctrl+Insert copies, each when its
// event allows; false for other keys.
bool TExtStringGrid::ClipboardShortCut(Word key, TShiftState shift) {
  const bool ctrl = shift.Contains(ssCtrl), shiftKey = shift.Contains(ssShift);
  bool allow = true;
  if ((key == 'X' && ctrl) || (key == VK_DELETE && shiftKey)) {
    if (OnClipboardCut) OnClipboardCut(this, allow);
    if (allow) CutSelectionToClipboard();
  } else if ((key == 'V' && ctrl) || (key == VK_INSERT && shiftKey)) {
    if (OnClipboardPaste) OnClipboardPaste(this, allow);
    if (allow) PasteSelectionFromClipboard();
  } else if ((key == 'C' || key == VK_INSERT) && ctrl) {
    if (OnClipboardCopy) OnClipboardCopy(this, allow);
    if (allow) CopySelectionToClipboard();
  } else {
    return false;
  }
  // True even when the event refused, so a refused Shift+Delete does not fall through to the row
  // removal in KeyDown.
  return true;
}

void TExtStringGrid::InsertRowKey() {
  bool canInsert = true;
  CanInsertRow(Row(), canInsert);
  if (!canInsert || !EndCellEdit()) return;  // an open edit ends through the commit; a refusal keeps it
  if (navigation_->InsertPosition == pInsertBefore) {
    InsertRow(Row());
  } else if (FixedRowAlways && RowCount() == FixedRows()) {
    InsertRow(Row());
    SetRow(1);
  } else {
    // Row() is read again for the move: from row 4 the new row goes in at 5 and the focus follows
    // to 5.
    InsertRow(Row() + 1);
    SetRow(Row() + 1);
  }
  CalcFooter(-1);
}

// Without a handler the caller's value stands, so InsertRowKey's initial true allows the row.
void TExtStringGrid::CanInsertRow(int row, bool& canInsert) {
  if (OnCanInsertRow) OnCanInsertRow(this, row, canInsert);
}

void TExtStringGrid::CanAddRow(bool& canAdd) {
  if (OnCanAddRow) OnCanAddRow(this, canAdd);
}

// The event is asked before the edit is ended, so a refusal there leaves an open edit untouched;
// an edit that will not end keeps the row.
void TExtStringGrid::DeleteRowKey() {
  bool canDelete = true;
  if (OnCanDeleteRow) OnCanDeleteRow(this, Row(), canDelete);
  if (!canDelete || !EndCellEdit()) return;
  DeleteRow(Row());
  CalcFooter(-1);
}

// KeyDown calls this after the base grid has moved, so Selection() is already the new range. A
// plain navigation key clears the marks, Shift marks the whole range and Ctrl adds the current row
// or column; Shift wins when both are held. Rows are marked by real index, columns by displayed
// index.
void TExtStringGrid::DisjunctSelectKey(Word key, TShiftState shift) {
  const bool rows = mouseActions_->DisjunctRowSelect(), cols = mouseActions_->DisjunctColSelect();
  if (key == VK_SPACE) {
    if (rows) SetRowSelect(RealRowIndex(Row()), !RowSelect(RealRowIndex(Row())));
    if (cols) SetColSelect(Col(), !ColSelect(Col()));
    return;
  }
  if (!IsNavigationKey(key)) return;
  const TGridRect range = Selection();
  if (rows) {
    if (!shift.Contains(ssShift) && !shift.Contains(ssCtrl)) ClearRowSelect();
    else if (shift.Contains(ssShift))
      for (int r = range.Top; r <= range.Bottom; ++r) SetRowSelect(RealRowIndex(r), true);
    else SetRowSelect(RealRowIndex(Row()), true);
  }
  if (cols) {
    if (!shift.Contains(ssShift) && !shift.Contains(ssCtrl)) ClearColSelect();
    else if (shift.Contains(ssShift))
      for (int c = range.Left; c <= range.Right; ++c) SetColSelect(c, true);
    else SetColSelect(Col(), true);
  }
}

void TExtStringGrid::TabAdvance(bool backwards) {
  // The Tab branch of KeyDown returns before the base call, so the event is raised here. A handler
  // that changes the key cancels the move.
  if (OnKeyDown) {
    Word key = VK_TAB;
    OnKeyDown(this, key, backwards ? TShiftState{ssShift} : TShiftState{});
    if (key != VK_TAB) return;
  }
  const int first = FirstEditableCol(), last = LastNavigationCol(), top = FixedRows(), bottom = LastNormalRow();
  const bool down = navigation_->TabAdvanceDirection == adTopBottom;
  int c = Col(), r = Row();
  bool wrapped = false;
  if (backwards && down) {
    // With rows 1 to 9, Shift+Tab at column 3, row 1 goes to column 2, row 9. Going backwards past
    // the first cell lands on the last one and never sets wrapped.
    if (r > top) --r;
    else r = bottom, c = c > first ? c - 1 : last;
  } else if (backwards) {
    if (c > first) --c;
    else c = last, r = r > top ? r - 1 : bottom;
  } else if (down) {
    // The span counts the extra rows covered, so a cell at row 3 with a span of 2 leads to row 6.
    r += CellSpan(RealColIndex(c), r).y + 1;
    if (r > bottom) {
      r = top;
      if (c < last) ++c;
      else c = first, wrapped = true;
    }
  } else {
    c += CellSpan(RealColIndex(c), r).x + 1;
    if (c > last) {
      c = first;
      if (r < bottom) ++r;
      else r = top, wrapped = true;
    }
  }
  FocusCell(c, r, true);
  // Posted rather than sent, so the parent gets its Tab only after this key has been dealt with.
  if (wrapped && navigation_->TabToNextAtEnd && Parent()) PostMessage(Parent()->Handle(), WM_KEYDOWN, VK_TAB, 0);
  if (navigation_->AlwaysEdit && CanFocus()) SetFocus();
}

void TExtStringGrid::KeyUp(Word& key, TShiftState shift) {
  const Word released = key;
  // Moving away ends the incremental search, so the next character starts a new text; Home leaves
  // the text alone.
  if ((IsNavigationKey(released) && released != VK_HOME) || released == VK_INSERT || released == VK_DELETE)
    searchText_.clear();
  TBaseGrid::KeyUp(key, shift);
  if (navigation_->AlwaysEdit && (IsArrow(released) || (released == VK_TAB && Options().Contains(goTabs))))
    ShowEditor();
}

void TExtStringGrid::KeyPress(char& key) {
  if (key == '\x1b' && Options().Contains(goEditing) && textEditing_) RestoreEditText();
  if (key == '\r') {
    const bool toggle = HasCheckOrRadio(RealCol(), Row());
    // The toggle state is read before AdvanceEdit, which may move the focus to another cell.
    if (!Focused() || toggle) {
      const int originCol = RealCol();
      AdvanceEdit(Col(), Row(), true, false, false);
      if (HasCheckOrRadio(originCol, Row())) return;
    }
  }
  if (key != '\x1b' && !Options().Contains(goEditing) && navigation_->AutoGotoWhenSorted) IncrementalKey(key);
  TBaseGrid::KeyPress(key);
}

void TExtStringGrid::IncrementalKey(char key) {
  // Without AutoGotoIncremental each key replaces the text. With it, "a" then "b" searches for
  // "ab", and Backspace goes back to "a".
  if (!navigation_->AutoGotoIncremental) searchText_ = AnsiString(1, key);
  else if (key == '\b') {
    if (!searchText_.empty()) searchText_.pop_back();
  } else {
    searchText_ += key;
  }
  // An empty text would match the first row searched and move the focus there.
  if (searchText_.empty()) return;
  const int row = SearchIncremental(AnsiUpperCase(searchText_));
  if (row >= 0) FocusCell(Col(), row, true);
}

// Expects text already in upper case and returns the first row whose plain text begins with it, or
// -1. "BE" finds a cell reading "Berlin", whatever its markup. The scan runs from the top each
// time and includes footer rows.
int TExtStringGrid::SearchIncremental(const AnsiString& text) {
  if (RowCount() < 2) return -1;
  const int col = sortSettings_->Show ? sortSettings_->Column : 1;
  for (int row = FixedRows(); row < RowCount(); ++row)
    if (AnsiUpperCase(MarkupToPlainText(Cells(col, row)).substr(0, text.size())) == text) return row;
  return -1;
}

void TExtStringGrid::WMChar(TMessage& m) {
  auto ch = static_cast<char>(m.WParam);
  // Replaced before PassEditKey, so an open edit receives the separator too.
  if (ch == '.' && (m.LParam & 0x400000) && ExcelStyleDecimalSeparator) ch = DecimalSeparator;
  m.WParam = static_cast<Byte>(ch);
  if (PassEditKey(m)) return;
  const bool clipboardKey = ch == 3 || ch == 22 || ch == 24;  // the grid's own clipboard keys
  if (navigation_->AllowClipboardShortCuts && GetKeyState(VK_CONTROL) < 0 && clipboardKey) return;
  const bool toggle = HasCheckOrRadio(RealCol(), Row());
  if (!toggle && mouseActions_->RangeSelectAndEdit && CanEditCellAt(RealCol(), Row())) return PressToEdit(m);
  if (toggle && ch != '\r') return;
  // The cast matters where char is signed: 0xE9 would compare as -23 and be refused, but as a byte
  // it is 233 and opens the editor.
  if (Options().Contains(goEditing) && (ch == '\b' || static_cast<Byte>(ch) >= 32)) {
    pendingEditKey_ = ch;
    if (!toggle) ShowEditorChar(ch);
    return;
  }
  m.WParam = static_cast<Byte>(ch);
  TBaseGrid::WMChar(m);
}

// Every character typed into the grid is the grid's: none goes to the form as another control's
// accelerator.
void TExtStringGrid::WMGetDlgCode(TMessage& m) {
  TBaseGrid::WMGetDlgCode(m);
  m.Result |= DLGC_WANTCHARS;
}

// While the focus is in the grid or one of its editors, accelerators reach the form's controls only with
// Alt; the other controls' typing passes the grid as any control.
void TExtStringGrid::CMDialogChar(TMessage& m) {
  const HWND focus = GetFocus();
  // IsChild covers the editors, which hold the focus in place of the grid while a cell is being
  // edited.
  const bool focusWithin = HandleAllocated() && focus && (focus == Handle() || IsChild(Handle(), focus));
  if (focusWithin && !(m.LParam & KF_ALTDOWN_BIT)) {
    m.Result = 1;
    return;
  }
  TBaseGrid::CMDialogChar(m);
}

// A character typed on an editable cell while ranges are selected: edits as a press into the cell would.
void TExtStringGrid::PressToEdit(TMessage& m) {
  // Stored before the press, because Perform runs the whole mouse handling before it returns.
  pendingEditKey_ = static_cast<char>(m.WParam);
  // goEditing stays on after this method returns; the press needs it in order to edit.
  SetOptions(Options() + TGridOptions{goEditing});
  const TRect r = CellRect(Col(), Row());
  Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 2, r.top + 2));
  SetMouseCapture(false);  // no button is held that would free it
  TBaseGrid::WMChar(m);
}

void TExtStringGrid::PassEditorKey(Word key, TShiftState shift) {
  struct TGuard {
    TExtStringGrid* grid;
    bool alwaysEdit;
    // Runs on every way out, exceptions included, so AlwaysEdit and the guard flag cannot stay
    // changed.
    ~TGuard() {
      grid->navigation_->AlwaysEdit = alwaysEdit;
      grid->editorKeyGuard_ = false;
    }
  } guard{this, navigation_->AlwaysEdit};
  editorKeyGuard_ = true;
  EndCellEdit();
  if (key == VK_TAB || IsArrow(key)) {
    // KeyDown may set its argument to 0, so it gets a copy and the Enter test below still sees the
    // original key.
    Word replay = key;
    KeyDown(replay, shift);
  }
  // Off only from here, so the replayed key above still saw the user's setting; the focus change
  // and the Enter advance run without it.
  navigation_->AlwaysEdit = false;
  if (CanFocus()) SetFocus();
  if (key == VK_RETURN) AdvanceEdit(Col(), Row(), true, true, false);
}

// ---- rows by key -----------------------------------------------------------------------------------------

void TExtStringGrid::InsertRow(int row) {
  // The event follows the insertion, so its handler finds the new row already at the given index.
  InsertRows(row, 1);
  if (OnAutoInsertRow) OnAutoInsertRow(this, row);
}

void TExtStringGrid::DeleteRow(int row) {
  // Unless FixedRowAlways is set, the only normal row is emptied instead of removed: 2 rows with 1
  // fixed and no footer give 1 on both sides. The grid so keeps a normal row, and OnAutoDeleteRow
  // fires in either case.
  if (!FixedRowAlways && LastNormalRow() == FixedRows()) ClearRows(row, 1);
  else RemoveRows(row, 1);
  if (OnAutoDeleteRow) OnAutoDeleteRow(this, row);
}

}  // namespace qz
