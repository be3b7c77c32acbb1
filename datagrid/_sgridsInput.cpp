// Keyboard, mouse and focus of the grid, and the protocol of its in-place editor.
#include "datagrid/_sgrids.h"

#include "platform/controls/CellEditKeys.h"
#include "platform/gui/Rectangles.h"

#include <algorithm>

namespace qz {

namespace {

// Has to equal the number the combo editor sends when a list item is accepted.
constexpr int ComboItemAccepted = 10017;

}  // namespace

// ---- editor protocol ---------------------------------------------------------------------------------

bool T_CustomGrid::EditorAllowed() {
  // The constructor, a running Fitting and the designer each keep the editor away. A window is
  // needed too, because placing an editor sends messages to it.
  return constructed_ && !Fitting && !ComponentState().Contains(csDesigning) && HandleAllocated();
}

// The plain grid has no editor to offer. A descendant returns one and says whether to show it; the
// unnamed first argument receives the second-line flag.
void T_CustomGrid::ChooseEditor(bool&, TWinControl*& editor, bool& show) {
  editor = nullptr;
  show = false;
}

void T_CustomGrid::ShowEditor() {
  if (!EditorAllowed()) return;
  // Closing commits the old text before the choice can reuse the same control for another cell.
  if (editorShown_) HideEditor();
  bool show = false;
  TWinControl* editor = editor_;
  ChooseEditor(secondActive_, editor, show);
  editor_ = editor;
  if (editor_) editor_->FreeNotification(this);  // a hook's editor may be freed by its owner
  // An editor may be chosen without being shown; editor_ is then set while editorShown_ stays
  // false.
  if (!show || !editor_) return;
  keptSelection_.x = -1;
  editorShown_ = true;
  // Records whose text the editor holds. CommitEditor writes to this cell and not to current_, so
  // the current cell may change before the editor is closed.
  editorCell_ = {current_.Col, current_.Row, secondActive_};
  PlaceEditor(CellRect(current_.Col, current_.Row), false);
}

void T_CustomGrid::PlaceEditor(TRect cell, bool redraw) {
  if (cell.right <= cell.left || cell.bottom <= cell.top) {
    // Scrolled out: the grid keeps the focus until the cell comes back.
    if (editor_->Focused() && CanFocus()) SetFocus();
    // Only the control is hidden. editorShown_ stays true, so the text can still be committed and
    // TopLeftChanged can bring the editor back.
    editor_->SetVisible(false);
    return;
  }
  editor_->HandleNeeded();
  // Has to be read before SetVisible below makes every editor look visible.
  redraw = redraw || !editor_->Visible();
  // The memo gets the area below the first line. A one-line editor is held to the default height:
  // in a row 48 high with a default of 24 it fills only the upper 24.
  if (secondActive_) cell = SecondLineTextRect(current_.Row, true);
  else cell.bottom = std::min(cell.bottom, cell.top + defaultRowHeight_);
  editor_->Invalidate();
  editorCell_.Second = secondActive_;
  // The bounds come before the text rectangle, which is computed from the editor's width and
  // height.
  editor_->SetBoundsRect(cell);
  editor_->SetVisible(true);
  SetEditorTextRect();
  if (redraw) editor_->Invalidate();
  if (Focused() && editor_->CanFocus() && moveState_ == 0) FocusEditor();  // a move ends with the focus
}

void T_CustomGrid::FocusEditor() {
  editor_->SetFocus();
  // Taking the focus may change the selection, so the kept one is set afterwards and then dropped,
  // to be used only once.
  RestoreEditorSelection();
  keptSelection_.x = -1;
}

void T_CustomGrid::RestoreEditorSelection() {
  auto* edit = dynamic_cast<TCustomEdit*>(editor_);
  if (keptSelection_.x < 0 || !edit) return;
  edit->SetSelStart(keptSelection_.x);
  edit->SetSelLength(keptSelection_.y);
}

void T_CustomGrid::SetEditorTextRect() {
  // For an editor 100 by 24 without a frame and a button extent of 17, the text gets left 2, top
  // 2, right 81 and bottom 24. With a frame the area is first widened by 1 on all sides and moved
  // 3 further left.
  RECT r{2, 2, editor_->Width() - 2, editor_->Height()};
  if (auto* choice = dynamic_cast<TI_CustomChoiceEdit*>(editor_)) {
    if (choice->DrawStyle() != fsNone) {
      InflateRect(&r, 1, 1);
      r.left -= 3;
    }
    r.right -= choice->ChoiceButtonExtent();
  }
  if (editorCell_.Second) r.right -= 20;
  auto* strings = dynamic_cast<T_StringGrid*>(this);
  if (editor_ == secondEdit_ && strings && strings->RowDataHandler &&
      strings->GetLongTextObject(current_.Row)->RowData()->HasData())
    r.left += strings->RowDataHandler->Indent();
  SendMessage(editor_->Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
  SendMessage(editor_->Handle(), EM_SCROLLCARET, 0, 0);
}

// Neither commits nor hides: it is meant for an editor that is being destroyed or removed and can
// no longer be asked.
void T_CustomGrid::ForgetEditor() {
  editor_ = nullptr;
  editorShown_ = false;
}

void T_CustomGrid::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == opRemove && component == editor_) ForgetEditor();
}

// Closing first lets the text be written; after the pointer is cleared there would be nothing left
// to read it from.
void T_CustomGrid::DropEditor() {
  HideEditor();
  editor_ = nullptr;
}

void T_CustomGrid::HideEditor() {
  if (!editor_) return;
  if (editor_->ComponentState().Contains(csDestroying)) return ForgetEditor();  // nothing of it is asked any more
  // An editor that is not shown has nothing to write and counts as equal.
  const bool equal = editorShown_ ? CommitEditor() : true;
  // The focus returns to the grid before the focused window disappears.
  if (editor_->Focused() && CanFocus()) SetFocus();
  // Cleared ahead of the notification, so that a handler which closes the editor again does not
  // commit a second time. The cell is copied for the calls that follow, as the member may change
  // meanwhile.
  editorShown_ = false;
  const TGridPosition cell = editorCell_;
  AfterCellEdit(cell.Col, cell.Row, {}, equal);
  editor_->SetVisible(false);
  editor_->SetBounds(-1000, editor_->Top(), editor_->Width(), 0);
  if (cell.Row >= 0) InvalidateRow(cell.Row);
  editorCell_ = {-1, -1, false};
  keptSelection_.x = -1;
}

bool T_CustomGrid::CommitEditor() {
  // Nothing to write is reported as equal. A column or row of -1 means that the editor belongs to
  // no cell.
  if (!editor_ || editorCell_.Col < 0 || editorCell_.Row < 0) return true;
  return SetEditText(editorCell_.Second, editorCell_.Col, editorCell_.Row, editor_->Text());
}

void T_CustomGrid::RefreshEditor() {
  // Without a cell the commit inside ShowEditor writes nothing, so the editor is filled afresh and
  // its old text cannot overwrite a value changed underneath it.
  editorCell_ = {-1, -1, false};
  ShowEditor();
}

void T_CustomGrid::SetEditorMode(bool value) {
  if (!value) return HideEditor();
  ShowEditor();
  auto* edit = dynamic_cast<TCustomEdit*>(editor_);
  // The caret goes behind the text of a one-line editor; the memo keeps its own position.
  if (editorShown_ && edit && edit->HandleAllocated() && !dynamic_cast<TCustomInplaceSecondEdit*>(edit))
    MoveCaretToEnd(edit);
}

void T_CustomGrid::FireAfterCellInput() {
  if (OnAfterCellInput) OnAfterCellInput(this);
}

void T_CustomGrid::ShowEditorChar(char ch) {
  ShowEditor();
  // The cast to Byte keeps characters above 127 positive: an "ä" goes out as 228 and not as -28.
  if (editorShown_ && editor_ && editor_->HandleAllocated())
    PostMessage(editor_->Handle(), WM_CHAR, static_cast<Byte>(ch), 0);
}

bool T_CustomGrid::EditorTakesKey(const TMessage& m) const {
  if (!editorShown_ || !editor_) return false;
  // An editor with its own key table decides for itself; any other gets the common set.
  const auto* table = dynamic_cast<const TCellEditorKeys*>(editor_);
  return table ? table->TakesKey(m) : IsCellEditKey(m);
}

// Sent, not posted: the keys still queued behind it come after it.
bool T_CustomGrid::PassEditKey(const TMessage& m) {
  if (!editor_ || !editor_->HandleAllocated() || !EditorTakesKey(m)) return false;
  // A hidden editor is one whose cell was scrolled out. Bringing the cell back places it again, so
  // it can take the focus before the key is sent.
  if (!editor_->Visible()) ScrollIntoView(current_.Col, current_.Row);
  if (Focused() && editor_->CanFocus()) FocusEditor();
  SendMessage(editor_->Handle(), m.Msg, m.WParam, m.LParam);
  return true;
}

// Every change in the editor is written through at once; the text the choice gives an editor is none.
void T_CustomGrid::EditorCommand(TMessage& message) {
  if (!editorShown_) return;
  const bool fromEditor = IsEditorWindow(reinterpret_cast<HWND>(message.LParam));
  // Accepting a list item is reported by a code of its own and writes the text at once; the other
  // notices count only if they are EN_CHANGE.
  if (fromEditor && LOWORD(message.WParam) == ComboItemAccepted) {
    CommitEditor();
    FireAfterCellInput();
    return;
  }
  if (HIWORD(message.WParam) != EN_CHANGE) return;
  CommitEditor();
  FireAfterCellInput();
  // Checked after the commit and the handler, which may have changed the editor. Unlike
  // LeaveSecondLine, this way back does not touch the row height.
  if (fromEditor && secondActive_ && editorCell_.Second && editor_->Text().empty()) {
    // The long text was emptied: back to the cell that was clicked.
    secondActive_ = false;
    SetCol(secondClickCol_);
    ShowEditor();
  }
}

// ---- keyboard ----------------------------------------------------------------------------------------

void T_CustomGrid::TabStep(TGridPosition& next, bool back) const {
  // Steps to the next column with a tab stop, wrapping at the row's end and from the last row to
  // the first. With one fixed column of five, Tab in column 4 leads to column 1 of the next row.
  // Reaching the starting column again also ends the loop, so without any tab stop the step is one
  // row in the same column.
  do {
    if (back && --next.Col < fixedCols_) {
      next.Col = colCount_ - 1;
      if (--next.Row < fixedRows_) next.Row = rowCount_ - 1;
    } else if (!back && ++next.Col >= colCount_) {
      next.Col = fixedCols_;
      if (++next.Row >= rowCount_) next.Row = fixedRows_;
    }
  } while (!GetTabStopFlag(next.Col) && next.Col != current_.Col);
}

bool T_CustomGrid::DoKeyDown(TMessage& m) { return PassEditKey(m) || TCustomControl::DoKeyDown(m); }

void T_CustomGrid::KeyDown(Word& key, TShiftState shift) {
  if (key == VK_ESCAPE && moveState_ != 0) {
    // The key is cleared, so Esc cancels the move and does nothing more.
    key = 0;
    EndMove(false);
  }
  TCustomControl::KeyDown(key, shift);
  if (key && !GridAcceptsKey(key, shift)) key = 0;
  // Without a scrollable cell there is nowhere to go. The check also keeps the ranges of the
  // clamps below valid.
  if (!key || fixedCols_ >= colCount_ || fixedRows_ >= rowCount_) return;
  const TGridGeometry g = CalcGeometry();
  // A page is one cell less than what is fully visible: with rows 1 to 10 in view it is 9, so row
  // 10 remains in sight after paging down. It is at least 1, or a very low grid could not be
  // paged.
  const int pageWidth = std::max(1, g.Cols.LastFullCell - topLeft_.Col);
  const int pageHeight = std::max(1, g.Rows.LastFullCell - topLeft_.Row);
  const bool rowSelect = options_.Contains(goRowSelect);
  TGridPosition next = current_;
  TGridCoord first{topLeft_.Col, topLeft_.Row};
  bool repaintAll = false;
  // With Ctrl, Up and Down scroll the view and leave the current cell alone; Page Up and Page Down
  // go to the first and last fully visible row, Home and End to the corners.
  if (shift.Contains(ssCtrl)) {
    switch (key) {
      case VK_UP: --first.Y; break;
      case VK_DOWN: ++first.Y; break;
      case VK_LEFT:
        if (!rowSelect) next.Col -= pageWidth, first.X -= pageWidth;
        break;
      case VK_RIGHT:
      case VK_RETURN:
        if (!rowSelect) next.Col += pageWidth, first.X += pageWidth;
        break;
      case VK_PRIOR: next.Row = topLeft_.Row; break;
      case VK_NEXT: next.Row = g.Rows.LastFullCell; break;
      case VK_HOME: next.Col = fixedCols_, next.Row = fixedRows_; break;
      case VK_END: next.Col = colCount_ - 1, next.Row = rowCount_ - 1; break;
      default: break;
    }
  } else {
    switch (key) {
      case VK_UP: --next.Row; break;
      case VK_DOWN: ++next.Row; break;
      // With row selection a step sideways would have no effect, so Left and Right change the row.
      case VK_LEFT: rowSelect ? --next.Row : --next.Col; break;
      case VK_RIGHT:
      case VK_RETURN: rowSelect ? ++next.Row : ++next.Col; break;
      case VK_PRIOR: next.Row -= pageHeight, first.Y -= pageHeight, repaintAll = true; break;
      case VK_NEXT: next.Row += pageHeight, first.Y += pageHeight, repaintAll = true; break;
      case VK_HOME: rowSelect ? next.Row = fixedRows_ : next.Col = fixedCols_; break;
      case VK_END: rowSelect ? next.Row = rowCount_ - 1 : next.Col = colCount_ - 1; break;
      case VK_TAB:
        if (!shift.Contains(ssAlt)) TabStep(next, shift.Contains(ssShift));
        break;
      case VK_F2: SetEditorMode(true); break;
      default: break;
    }
  }
  const TGridCoord maxTop = MaxTopLeft();
  first.X = std::clamp(first.X, fixedCols_, std::max(fixedCols_, maxTop.X));
  first.Y = std::clamp(first.Y, fixedRows_, std::max(fixedRows_, maxTop.Y));
  // The view is set before the cell, so that paging keeps the cell's place on screen where the
  // limits allow it. GoToCell then scrolls only if that is still needed.
  SetFirstCell(first.X, first.Y);
  next.Col = std::clamp(next.Col, fixedCols_, colCount_ - 1);
  next.Row = std::clamp(next.Row, fixedRows_, rowCount_ - 1);
  // An unchanged cell is skipped, as GoToCell would also fire the row hooks and Click.
  if (next.Col != current_.Col || next.Row != current_.Row) GoToCell(next.Second, next.Col, next.Row, true);
  if (repaintAll) InvalidateGrid();
}

void T_CustomGrid::WMGetDlgCode(TMessage& m) {
  m.Result = DLGC_WANTARROWS;
  // With row selection only the arrows are wanted: Tab is then left to the dialog even if goTabs
  // is set.
  if (options_.Contains(goRowSelect)) return;
  if (options_.Contains(goTabs)) m.Result |= DLGC_WANTTAB;
  if (options_.Contains(goEditing)) m.Result |= DLGC_WANTCHARS;
}

void T_CustomGrid::CMWantSpecialKey(TMessage& m) {
  m.Result = options_.Contains(goEditing) && m.WParam == VK_RETURN ? 1 : 0;
}

void T_CustomGrid::WMChar(TMessage& m) {
  if (PassEditKey(m)) return;
  const auto ch = static_cast<Byte>(m.WParam);
  // A shown editor was asked first. Otherwise Backspace or a printable character opens one and is
  // handed on to it; Enter (13) and Esc (27) are not.
  if (options_.Contains(goEditing) && (ch == 8 || ch >= 32)) return ShowEditorChar(static_cast<char>(ch));
  TCustomControl::WMChar(m);
}

// ---- mouse -------------------------------------------------------------------------------------------

void T_CustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  mouseDownX_ = x;
  // Commits the text before anything below can change the current cell or the row height.
  HideEditor();
  if (HandleAllocated() && !ComponentState().Contains(csDesigning) && CanFocus()) SetFocus();
  if (button == mbLeft && shift.Contains(ssDouble)) {
    DblClick();
  } else if (button == mbLeft) {
    if (StartSizing(x, y)) return;
    const TGridCoord cell = CellAtPoint(x, y);
    // A click below the first line's height means the second line: with the cell's top at 100 and
    // a default of 24, y 124 is still the first line and 125 the second. A click outside all cells
    // gives row -1 and is excluded.
    secondActive_ = cell.Y >= 0 && y > CellRect(cell.X, cell.Y).top + defaultRowHeight_;
    if (secondActive_) {
      // The line needs room before its editor is shown; a row of the default height 24 grows to
      // 48.
      if (GetRowHeights(cell.Y) < 2 * defaultRowHeight_) SetRowHeights(cell.Y, 2 * defaultRowHeight_);
      secondClickCol_ = cell.X;
    }
    const bool scrollable = cell.X >= fixedCols_ && cell.Y >= fixedRows_;
    if (!scrollable) {
      StartMoveAt(cell);
    } else if (options_.Contains(goEditing)) {
      // A second click into the same cell does not run the row hooks again, but its editor is
      // still shown.
      if (current_ != TGridPosition{cell.X, cell.Y, secondActive_})
        SetCurrentCell(secondActive_, cell.X, cell.Y, true, true);
      ShowEditor();
      Click();
      auto* strings = dynamic_cast<T_StringGrid*>(this);
      if (strings && editor_ == secondEdit_ && RowDataHotRow(this, x, y) > 0)
        strings->OpenLongText(strings->GetLongTextObject(cell.Y)->RowData());
    }
  }
  // An exception from the inherited handling ends here, so the repaint below still takes place.
  try {
    TCustomControl::MouseDown(button, shift, x, y);
  } catch (const Exception&) {
  }
  if (secondActive_) InvalidateGrid();
}

void T_CustomGrid::MouseMove(TShiftState shift, int x, int y) {
  if (moveState_ != 0) TrackMove(x, y);
  else if (gridState_ != 0) TrackSizing(x, y);
  TCustomControl::MouseMove(shift, x, y);
  const TShiftState held = shift * TShiftState{ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle};
  if (held.Empty() && moveState_ == 0 && gridState_ == 0 && StartRowDataHover(this, this, x, HOVER_DEFAULT, y))
    ::qz::SetCursor(CursorHandleOf(crHandPoint));
}

void T_CustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Both are noted before EndMove or EndSizing can change the state they are read from.
  const bool moving = moveState_ != 0;
  const bool sizing = !moving && gridState_ != 0;
  const bool done = !sizing || EndSizing(x);
  if (moving) EndMove(true);
  else if (!sizing) ShowEditor();
  if (done) {
    try {
      TCustomControl::MouseUp(button, shift, x, y);
    } catch (...) {
      // A state left over from a failed handler would make later mouse moves go on sizing.
      gridState_ = 0;
      throw;
    }
  }
  gridState_ = 0;
  if (secondActive_) InvalidateGrid();
}

bool T_CustomGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  if (TCustomControl::DoMouseWheelDown(shift, mousePos)) return true;
  // The text is written to the old row before the row changes. At the last row the wheel still
  // counts as handled.
  HideEditor();
  if (current_.Row < rowCount_ - 1) SetRow(current_.Row + 1);
  ShowEditor();
  return true;
}

bool T_CustomGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  if (TCustomControl::DoMouseWheelUp(shift, mousePos)) return true;
  HideEditor();
  if (current_.Row > fixedRows_) SetRow(current_.Row - 1);
  ShowEditor();
  return true;
}

// ---- focus -------------------------------------------------------------------------------------------

bool T_CustomGrid::IsEditorWindow(HWND hwnd) const {
  return hwnd && editor_ && editor_->HandleAllocated() && hwnd == editor_->Handle();
}

namespace {

// The window is the control's or one inside it.
bool WithinWindowOf(TWinControl* control, HWND hwnd) {
  // The editor is a child of the grid, so moving the focus between the two does not count as
  // leaving.
  return hwnd && control && control->HandleAllocated() &&
         (hwnd == control->Handle() || IsChild(control->Handle(), hwnd));
}

}  // namespace

bool T_CustomGrid::HoldsFocusWindow(HWND hwnd) { return WithinWindowOf(this, hwnd); }

// The notice names the form's active control, which is not where the focus is on a form without it (a flat
// button's Default sends one): the window holding the focus decides. While another form holds it, only the
// form's own "nowhere" (its focused control was hidden or disabled) is a change.
void T_CustomGrid::CMFocusChanged(TMessage& m) {
  TCustomControl::CMFocusChanged(m);
  // Focus changes made by the exit handler itself are not followed, which would otherwise nest
  // another enter or exit in it.
  if (leaving_) return;
  const HWND focus = GetFocus();
  if (m.LParam && !WithinWindowOf(GetParentForm(this), focus)) return;
  FollowFocus(HoldsFocusWindow(focus));
}

void T_CustomGrid::FollowFocus(bool within) {
  if (within == focusWithin_) return;
  // Stored before the handler runs, so a nested notice with the same state returns at once.
  focusWithin_ = within;
  leaving_ = !within;
  try {
    if (within) DoEnter();
    else DoExit();
  } catch (...) {
    // The error is reported instead of passed on, so leaving_ is always reset and later focus
    // changes are seen again.
    HandleControlException();
  }
  leaving_ = false;
  // An exit that took the focus back leaves the grid entered, without a second OnEnter.
  if (!within && HoldsFocusWindow(GetFocus())) focusWithin_ = true;
}

void T_CustomGrid::WMSetFocus(TMessage& m) {
  const bool fromEditor = IsEditorWindow(reinterpret_cast<HWND>(m.WParam));
  // Taken before the editor's exit (the form's focus change) moves its caret.
  if (auto* edit = dynamic_cast<TCustomEdit*>(editor_); fromEditor && edit && editorShown_)
    keptSelection_ = Point(edit->SelStart(), edit->SelLength());
  TCustomControl::WMSetFocus(m);
  // Coming back from the editor only restores the selection. ShowEditor would close and refill an
  // editor that is still in use.
  if (fromEditor) return RestoreEditorSelection();
  InvalidateGridRect(GetSelection());
  ShowEditor();
}

void T_CustomGrid::WMKillFocus(TMessage& m) {
  TCustomControl::WMKillFocus(m);
  if (moveState_ != 0) EndMove(false);
  InvalidateGridRect(GetSelection());
  // The focus going into the editor is no reason to close it; going anywhere else commits and
  // hides it.
  if (!IsEditorWindow(reinterpret_cast<HWND>(m.WParam))) HideEditor();
}

void T_CustomGrid::DoExit() {
  TCustomControl::DoExit();
  if (!options_.Contains(goAlwaysShowEditor)) HideEditor();
}

}  // namespace qz
