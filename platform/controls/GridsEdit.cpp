// The in-place editor: a borderless multi-line masked edit over the current cell that hands navigation keys
// and Enter to its grid. While it has the focus the form counts the grid as the focused control.
#include "platform/controls/GridsInternal.h"

namespace qz {

// The window starts empty and borderless because its place comes later: TCustomGrid::UpdateEdit
// moves it over a cell. With the tab stop off, tabbing through the form does not halt at the
// editor separately from its grid.
TInplaceEdit::TInplaceEdit(TComponent* owner) : TCustomMaskEdit(owner) {
  SetTabStop(false);
  SetBorderStyle(bsNone);
  SetAutoSize(false);
  SetBounds(0, 0, 0, 0);
}

void TInplaceEdit::CreateParams(TCreateParams& params) {
  TCustomMaskEdit::CreateParams(params);
  // BoundsChanged depends on this style: EM_SETRECTNP is honoured only by multi-line edit
  // controls.
  params.Style |= ES_MULTILINE;
}

void TInplaceEdit::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SETFOCUS:
      // The grid stays the form's focused control: no exit from the grid, no enter to the editor.
      if (TCustomForm* form = GetParentForm(this); form && grid_) form->SetFocusedControl(grid_);
      DefaultHandler(m);
      return;
    // These messages can arrive without a key press, for instance from the edit control's context
    // menu, so the check in KeyDown does not cover them.
    case WM_CUT:
    case WM_CLEAR:
    case WM_PASTE:
      if (!EditCanModify()) return;
      break;
    case WM_GETDLGCODE:
      // The base runs first because it fills m.Result, to which the tab flag is then added.
      TCustomMaskEdit::WndProc(m);
      if (grid_ && grid_->Options().Contains(goTabs)) m.Result |= DLGC_WANTTAB;
      return;
  }
  TCustomMaskEdit::WndProc(m);
}

// True with the caret at 0 or with the whole text selected. For a text of 5 characters, selections
// 0..0 and 0..5 count and 0..3 does not, so a partial selection is first collapsed by the edit
// control itself.
bool TInplaceEdit::AtLeftEdge() {
  int start = SelStart(), end = start + SelLength();
  return start == 0 && (end == 0 || end == GetWindowTextLength(Handle()));
}

bool TInplaceEdit::AtRightEdge() {
  int start = SelStart(), end = start + SelLength(), length = GetWindowTextLength(Handle());
  return (start == 0 || end == start) && end == length;
}

void TInplaceEdit::KeyDown(Word& key, TShiftState shift) {
  // Zeroing the key after the grid has handled it keeps the edit control from acting on it too.
  auto sendToGrid = [&] {
    grid_->KeyDown(key, shift);
    key = 0;
  };
  // Raises only the grid's OnKeyDown handler, without the grid's own navigation.
  auto gridEvent = [&] {
    if (grid_->OnKeyDown) grid_->OnKeyDown(grid_, key, shift);
  };
  // Left, Right, Home and End leave the cell only when the editor is permanently shown; otherwise
  // they move just the caret.
  const bool forward = grid_->Options().Contains(goAlwaysShowEditor);
  const bool ctrl = shift.Contains(ssCtrl);
  switch (key) {
    case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_ESCAPE: sendToGrid(); break;
    case VK_INSERT:
      if (shift.Empty()) sendToGrid();
      else if (shift == TShiftState{ssShift} && !grid_->CanEditModify()) key = 0;
      break;
    case VK_LEFT: case VK_HOME:
      if (forward && (ctrl || AtLeftEdge())) sendToGrid();
      break;
    case VK_RIGHT: case VK_END:
      if (forward && (ctrl || AtRightEdge())) sendToGrid();
      break;
    case VK_F2:
      gridEvent();
      // The handler takes the key by reference and may have changed it, hence the second test. An
      // unchanged F2 ends here, so the handler does not hear of it twice.
      if (key == VK_F2) {
        Deselect();
        return;
      }
      break;
    case VK_TAB:
      if (!shift.Contains(ssAlt)) sendToGrid();
      break;
    case VK_DELETE:  // Ctrl+Delete is the grid's; Ctrl+Shift+Delete cuts as Shift+Delete does
      if (ctrl && !shift.Contains(ssShift)) sendToGrid();
      else if (!grid_->CanEditModify()) key = 0;
      break;
  }
  if (key == 0) return;
  // Keys that stay with the edit control are still reported to the grid's handler, which may zero
  // or replace them before the base sees them.
  gridEvent();
  TCustomMaskEdit::KeyDown(key, shift);
}

void TInplaceEdit::KeyPress(char& key) {
  grid_->KeyPress(key);
  // Read after the grid's turn, since the grid may have cleared the key. The unsigned byte keeps
  // characters above 127 from comparing as negative.
  auto ch = static_cast<Byte>(key);
  if (ch >= 32 && !grid_->CanEditAcceptKey(key)) {
    key = 0;
    MessageBeep(0);
  }
  switch (key) {
    case '\t':
    case '\x1b': key = 0; break;
    case '\r':
      // Enter that the grid left alone toggles between all selected and the caret at the end.
      if (SelStart() == 0 && SelLength() == GetWindowTextLength(Handle())) Deselect();
      else SelectAll();
      key = 0;
      break;
    default:
      if ((key == '\b' || key == 0x16 || key == 0x18 || static_cast<Byte>(key) >= 32) && !grid_->CanEditModify())
        key = 0;
  }
  if (key != 0) TCustomMaskEdit::KeyPress(key);
}

void TInplaceEdit::KeyUp(Word& key, TShiftState shift) { grid_->KeyUp(key, shift); }

void TInplaceEdit::DblClick() { grid_->DblClick(); }

bool TInplaceEdit::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  return grid_->DoMouseWheel(shift, wheelDelta, mousePos);
}

bool TInplaceEdit::EditCanModify() { return grid_->CanEditModify(); }

void TInplaceEdit::Deselect() {
  // A start beyond the text leaves nothing selected and puts the caret at the end.
  if (HandleAllocated()) SendMessage(Handle(), EM_SETSEL, 0x7FFFFFFF, static_cast<LPARAM>(-1));
}

bool TInplaceEdit::IsShown() const { return handle_ && IsWindowVisible(handle_); }

void TInplaceEdit::SetFocus() {
  if (IsShown()) ::qz::SetFocus(handle_);
}

void TInplaceEdit::Invalidate() {
  if (!HandleAllocated()) return;
  ValidateRect(handle_, nullptr);
  ::qz::InvalidateRect(handle_, nullptr, TRUE);
  if (!grid_ || !grid_->HandleAllocated()) return;
  TRect r;
  GetClientRect(handle_, &r);
  // The two points are the corners of the rectangle, turned from editor to grid coordinates so
  // that the cell beneath is repainted as well.
  MapWindowPoints(handle_, grid_->Handle(), reinterpret_cast<POINT*>(&r), 2);
  ValidateRect(grid_->Handle(), &r);
  ::qz::InvalidateRect(grid_->Handle(), &r, FALSE);
}

// Hides the window by its own visibility: under a hidden form it still shows again with the form.
void TInplaceEdit::Hide() {
  if (!handle_ || !(GetWindowLong(handle_, GWL_STYLE) & WS_VISIBLE)) return;
  // Read before hiding, because line order decides whether the grid gets the focus back below.
  bool hadFocus = Focused();
  Invalidate();
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
  if (hadFocus && grid_) ::qz::SetFocus(grid_->Handle());
}

void TInplaceEdit::InternalMove(const TRect& loc, bool redraw) {
  // A cell with no visible area has nowhere to put the editor.
  if (RectWidth(loc) <= 0 || RectHeight(loc) <= 0) return Hide();
  HandleNeeded();
  redraw = redraw || !IsWindowVisible(handle_);
  // Marks the old place for repainting; the call after the move marks the new one. Both are needed
  // because SWP_NOREDRAW suppresses the system's own repainting.
  Invalidate();
  SetWindowPos(handle_, HWND_TOP, loc.left, loc.top, RectWidth(loc), RectHeight(loc), SWP_SHOWWINDOW | SWP_NOREDRAW);
  BoundsChanged();
  if (redraw) Invalidate();
  if (grid_->Focused()) ::qz::SetFocus(handle_);
}

void TInplaceEdit::BoundsChanged() {
  TRect client;
  GetClientRect(handle_, &client);
  // Insets the text by 2 pixels at the left, top and right: a client area of 60 by 20 gives (2, 2,
  // 58, 20).
  TRect r = Rect(2, 2, client.right - 2, client.bottom);
  SendMessage(handle_, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
  SendMessage(handle_, EM_SCROLLCARET, 0, 0);
}

void TInplaceEdit::UpdateContents() {
  // Clearing first keeps the previous cell's text from meeting the new cell's mask. The limit
  // comes last, and UpdateEdit reads it back to decide whether the cell may be modified.
  SetText(AnsiString());
  SetEditMask(grid_->GetEditMask(grid_->Col(), grid_->Row()));
  SetText(grid_->GetEditText(grid_->Col(), grid_->Row()));
  SetMaxLength(grid_->GetEditLimit());
}

}  // namespace qz
