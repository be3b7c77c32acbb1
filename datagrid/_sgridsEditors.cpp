// The five in-place editors of the grid: four one-line editors of the I family and the memo of a row's
// second line; how keys travel between an editor and its grid.
#include "datagrid/_sgrids.h"

#include "edits/IPopupWindows.h"
#include "platform/controls/CellEditKeys.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

// Travels in the low word of WM_COMMAND from the combo's CloseUp to the grid's EditorCommand. The
// input unit defines the same number for the receiving end, and the two must stay equal.
constexpr int ComboItemAccepted = 10017;
constexpr DWORD RowDataHoverTime = 1000;

// Masks with the three modifiers first, so mouse button states in the set do not disturb the test.
// Ctrl+Shift is "only" neither of the two.
bool IsOnly(TShiftState shift, TShiftStateItem item) {
  return shift * TShiftState{ssShift, ssAlt, ssCtrl} == TShiftState{item};
}

bool NoModifier(TShiftState shift) { return (shift * TShiftState{ssShift, ssAlt, ssCtrl}).Empty(); }

// Null for a grid that is not a T_StringGrid; otherwise the row data of the current row's long
// text, looked up anew at each call.
TCustomL2Data* CurrentRowData(T_CustomGrid* grid) {
  auto* strings = dynamic_cast<T_StringGrid*>(grid);
  return strings ? strings->GetLongTextObject(grid->Row())->RowData() : nullptr;
}

void OpenCurrentLongText(T_CustomGrid* grid) {
  if (auto* strings = dynamic_cast<T_StringGrid*>(grid)) strings->OpenLongText(CurrentRowData(grid));
}

// F4 and F8 of a one-line editor open the second line; F4 not in a read-only grid.
bool OpensSecondLine(const T_CustomGrid* grid, Word key) {
  // Both keys need the second line in use and not switched off. Only F4 asks about read-only,
  // since it goes on to the long text; F8 may open the line just for reading.
  if (!grid->UseSecondLine() || grid->SecondLineOff) return false;
  return key == VK_F8 || (key == VK_F4 && !grid->GridReadOnly());
}

}  // namespace

// ---- key routing -------------------------------------------------------------------------------------

void RouteEditorKey(TI_CustomChoiceEdit* editor, T_CustomGrid* grid, Word& key, TShiftState shift) {
  const bool ctrl = shift.Contains(ssCtrl);
  const bool alt = shift.Contains(ssAlt);
  const int s = editor->SelStart();
  const int e = s + editor->SelLength();
  const int l = static_cast<int>(editor->Text().size());
  // Caret at the edge or the whole text selected. With "248" a caret at 0 is atLeft only, a caret
  // at 3 atRight only, a full selection (0 to 3) both, and a selection from 1 to 3 neither. An
  // empty text is both, so an arrow leaves it either way.
  const bool atLeft = s == 0 && (e == 0 || e == l);
  const bool atRight = (s == 0 || e == s) && e == l;
  // With take the key is cleared, so that the editor does not act on it too. Without it the editor
  // still gets the key, unless the grid has cleared it itself.
  auto toGrid = [&](bool take) {
    grid->KeyDown(key, shift);
    if (take) key = 0;
  };
  switch (key) {
    case VK_TAB:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
      // With Alt these keys are not given to the grid's navigation, so a combination such as
      // Alt+Down remains for the editor.
      if (!alt) toGrid(true);
      break;
    case VK_RETURN:
    case VK_ESCAPE:
      toGrid(true);
      break;
    case VK_LEFT:
      // Ctrl+Left pages the grid's columns from any caret position; a plain Left leaves the cell
      // only when the caret has nowhere left to go.
      if (ctrl || atLeft) toGrid(true);
      break;
    case VK_RIGHT:
      if (ctrl || atRight) toGrid(true);
      break;
    case VK_HOME:
      // With Ctrl the caret goes to the start of the text, because a plain Home at the left edge
      // already means the row's first column.
      if (ctrl) editor->SetSelStart(0);
      else if (atLeft) toGrid(false);
      break;
    case VK_END:
      if (ctrl) editor->SetSelStart(l);
      else if (atRight) toGrid(false);
      break;
    case VK_INSERT:
      // Plain Insert is shown to the grid and kept. Shift+Insert would paste, so it is dropped
      // where the cell may not be changed; Ctrl+Insert belongs to the grid entirely.
      if (NoModifier(shift)) toGrid(false);
      else if (IsOnly(shift, ssShift) && !grid->CellModifiable()) key = 0;
      else if (IsOnly(shift, ssCtrl)) toGrid(true);
      break;
    case VK_DELETE:
      if (IsOnly(shift, ssCtrl)) toGrid(true);
      break;
    case VK_F2:
      // The handler comes first and may clear or replace the key; the caret moves only if it is
      // still F2. The return, not a break, keeps the handler from being called again below.
      if (grid->OnKeyDown) grid->OnKeyDown(grid, key, shift);
      if (key == VK_F2) MoveCaretToEnd(editor);
      return;
    case VK_F4:
    case VK_F8: {
      if (!OpensSecondLine(grid, key)) break;
      // Which key it was has to be noted before the key is cleared. The long text follows only if
      // the grid's choice of editor really ended at the memo.
      const bool longText = key == VK_F4;
      key = 0;
      grid->OpenSecondLine();
      if (longText && grid->Editor() == grid->InplaceSecondEdit()) OpenCurrentLongText(grid);
      break;
    }
    default:
      break;
  }
  // Deletion is stopped before the handler is asked, so for a protected cell the handler does not
  // see the key at this point.
  if (key == VK_DELETE && !grid->CellModifiable()) key = 0;
  if (key && grid->OnKeyDown) grid->OnKeyDown(grid, key, shift);
}

// ---- the one-line editors ----------------------------------------------------------------------------

template <class Base>
TInplaceEditor<Base>::TInplaceEditor(TComponent* owner) : Base(owner) {
  this->SetDrawStyle(fsNone);
  this->SetVisible(false);
}

// Tells PassEditKey which messages to send on while the grid still has the focus. The answers have
// to match RouteEditorKey: a key that would only be returned to the grid, such as Enter or
// Ctrl+Delete, is refused here.
template <class Base>
bool TInplaceEditor<Base>::TakesKey(const TMessage& m) const {
  if (m.Msg != WM_KEYDOWN && m.Msg != WM_SYSKEYDOWN) return IsCellEditKey(m);
  const auto key = static_cast<Word>(m.WParam);
  const TShiftState shift = KeyDataToShiftState(m.LParam);
  switch (key) {
    case VK_RETURN: return false;
    case VK_INSERT:
    case VK_DELETE:
      if (IsOnly(shift, ssCtrl)) return false;
      break;
    // Plain Home and End move the grid to the row's ends; with Ctrl they move the caret within the
    // text.
    case VK_HOME:
    case VK_END: return shift.Contains(ssCtrl);
    case VK_F2: return true;
    case VK_F4:
    case VK_F8: return Grid && OpensSecondLine(Grid, key);
    default: break;
  }
  return IsCellEditKey(m);
}

template <class Base>
void TInplaceEditor<Base>::Dispatch(TMessage& m) {
  // Claims Enter, so that the dialog does not use it for its default button before KeyDown can
  // route it.
  if (m.Msg == CM_WANTSPECIALKEY && m.WParam == VK_RETURN) {
    m.Result = 1;
    return;
  }
  Base::Dispatch(m);
  // The base has to answer first, because the Tab flag is added to its result.
  if (m.Msg == WM_GETDLGCODE && Grid && Grid->Options().Contains(T_CustomGrid::goTabs)) m.Result |= DLGC_WANTTAB;
  // A nonzero result keeps the platform's context menu away.
  if (m.Msg == WM_RBUTTONUP && Grid && GuardsContextMenu() && m.Result == 0) {
    // Without EditorPopups the cell menu needs Ctrl held. If it is not offered, the result is set
    // and no menu appears at all; if PopupCellMenu declines, the result stays 0 and the platform's
    // own menu follows.
    const bool offered = Grid->EditorPopups || GetKeyState(VK_CONTROL) < 0;
    if (!offered || Grid->PopupCellMenu(this->ClientToParent(m.Pos()))) m.Result = 1;
  }
}

template <class Base>
void TInplaceEditor<Base>::KeyDown(Word& key, TShiftState shift) {
  if (key > 32) this->HideErrorHint();
  // While the popup is open the keys belong to its list, and the grid must not move away
  // underneath it. A key that comes back as 0 has been used up.
  if (Grid && !this->IsPopupOpen()) RouteEditorKey(this, Grid, key, shift);
  if (key) Base::KeyDown(key, shift);
}

template <class Base>
void TInplaceEditor<Base>::KeyUp(Word& key, TShiftState shift) {
  if (Grid && !this->IsPopupOpen()) Grid->KeyUp(key, shift);
  Base::KeyUp(key, shift);
}

template <class Base>
void TInplaceEditor<Base>::KeyPress(char& key) {
  // The one key that may reach the grid past an open popup, and only if the editor allows it and
  // the popup is taking keys.
  const bool passEnter = key == VK_RETURN && PassesEnterWhileOpen() && this->KeysWhilePopupOpen();
  if (Grid && (!this->IsPopupOpen() || passEnter)) Grid->KeyPress(key);
  // Backspace, and Esc where the editor keeps it, skip the base's KeyPress but are not cleared, so
  // the caller still sees the character.
  if (key == 0 || key == VK_BACK || (key == VK_ESCAPE && KeepsEscape())) return;
  Base::KeyPress(key);
}

template <class Base>
void TInplaceEditor<Base>::DblClick() {
  Base::DblClick();
  if (Grid && Grid->OnEditorDblClick && NotifiesDblClick()) Grid->OnEditorDblClick(this);
}

template <class Base>
bool TInplaceEditor<Base>::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  // Turning the wheel over the editor moves the grid. True is returned whatever the grid did, so
  // the message is not handled a second time elsewhere.
  if (!Grid) return Base::DoMouseWheel(shift, wheelDelta, mousePos);
  Grid->DoMouseWheel(shift, wheelDelta, mousePos);
  return true;
}

// The members are defined in this unit only, so a further base class needs its own line here, or
// its editor will not link.
template class TInplaceEditor<TI_CustomChoiceEdit>;
template class TInplaceEditor<TI_CustomComboBox>;
template class TInplaceEditor<TI_CustomFloatEdit>;

void TI_InplaceChoiceEdit::ButtonClick(TObject* Sender) {
  if (Grid && Grid->GridReadOnly()) return;
  TInplaceEditor::ButtonClick(Sender);
}

void TI_InplaceGridEdit::ButtonClick(TObject* Sender) {
  if (Grid && Grid->GridReadOnly()) return;
  TInplaceEditor::ButtonClick(Sender);
  // Runs after the base's click, and not at all in a read-only grid.
  if (OnLookup) OnLookup(this);
}

void TI_InplaceGridEdit::KeyDown(Word& key, TShiftState shift) {
  TInplaceEditor::KeyDown(key, shift);
  // F2 also works as the button, provided the routing above left it alone: a grid handler that
  // clears the key prevents the lookup.
  if (key == VK_F2 && NoModifier(shift)) ButtonClick(Button());
}

void TI_InplaceComboEdit::ButtonClick(TObject* Sender) {
  if (Grid && Grid->GridReadOnly()) return;
  TInplaceEditor::ButtonClick(Sender);
}

void TI_InplaceComboEdit::KeyDown(Word& key, TShiftState shift) {
  // Both keys would change a text that may only be picked. They are cleared ahead of the routing,
  // so the grid does not hear of them either, whatever modifiers are held.
  if (PickOnly && (key == VK_DELETE || key == VK_BACK)) {
    key = 0;
    return;
  }
  // Ctrl+T and Ctrl+Z stay with the combo.
  if (IsOnly(shift, ssCtrl) && (key == 'T' || key == 'Z')) return TI_CustomComboBox::KeyDown(key, shift);
  TInplaceEditor::KeyDown(key, shift);
}

bool TI_InplaceComboEdit::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  // An open list that may be changed scrolls itself; in every other case the wheel moves the grid.
  if (IsPopupOpen() && !ReadOnly()) return TI_CustomComboBox::DoMouseWheel(shift, wheelDelta, mousePos);
  return TInplaceEditor::DoMouseWheel(shift, wheelDelta, mousePos);
}

void TI_InplaceComboEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
      // These messages can arrive without a key, for instance from the edit's context menu, so
      // blocking the keys alone would not protect the text.
      if (PickOnly || ReadOnly()) return;
      return TInplaceEditor::Dispatch(m);
    case WM_CHAR: {
      // Pick-only: only NUL, Enter and Esc reach the edit; every character then searches the list.
      const char ch = static_cast<char>(m.WParam);
      if (!PickOnly) return TInplaceEditor::Dispatch(m);
      if (ch == 0 || ch == VK_RETURN || ch == VK_ESCAPE) TInplaceEditor::Dispatch(m);
      else IncrementalSearch(ch);
      return;
    }
    default:
      TInplaceEditor::Dispatch(m);
  }
}

bool TI_InplaceComboEdit::IncrementalSearch(char Ch) {
  // The base's own search has precedence. After it, the first item containing the character
  // anywhere is taken: with "Rot" and "Blau", an "a" that the base did not place picks "Blau". A
  // space picks the first blank item.
  if (TI_CustomComboBox::IncrementalSearch(Ch)) return true;
  if (Ch == 0 || ReadOnly()) return false;
  // Only a to z are folded, by 32 ("a" 97 to "A" 65); umlauts match in their own case only.
  const auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  TStringList* items = Items();
  for (int i = 0; i < items->Count(); ++i) {
    const AnsiString& item = items->Strings(i);
    const bool match = Ch == ' ' ? Trim(item).empty()
                                 : std::any_of(item.begin(), item.end(), [&](char c) { return upper(c) == upper(Ch); });
    if (!match) continue;
    SelectText(item, i, 0, 0);
    if (!IsPopupOpen()) return true;
    List()->SetItemIndex(i);
    CloseUp(1, false);
    return true;
  }
  // Nothing matched: the list is opened to show what there is to choose from.
  if (!IsPopupOpen()) Perform(WM_EDITPOPUP, 1, 0);
  return false;
}

void TI_InplaceComboEdit::CloseUp(Byte State, bool bPerform) {
  TInplaceEditor::CloseUp(State, bPerform);
  // State 1 is an accepted choice. The editor's own handle goes along, since the grid checks it
  // with IsEditorWindow, and both windows must exist before their handles are read.
  if (State == 1 && Grid && Grid->HandleAllocated() && HandleAllocated())
    SendMessage(Grid->Handle(), WM_COMMAND, ComboItemAccepted, reinterpret_cast<LPARAM>(Handle()));
}

void TI_InplaceFloatEdit::SetFloatValue(double Value) {
  // Whole numbers, and an editor without a grid, keep the base's formatting. For the rest the
  // cell's mask comes before the column's digits, and a zero in a column that can be empty is
  // shown as no text.
  if (!Grid || DataType()->Kind() == deInteger) return TInplaceEditor::SetFloatValue(Value);
  const AnsiString mask = Grid->GetCellEditMask();
  if (!mask.empty()) return SetText(CanEmpty() && Value == 0 ? AnsiString() : FormatFloat(mask, Value));
  // A column's precision counts digits in all: the base's fixed format would turn 248 into "2,5E2".
  SetText(FloatToStrF(Value, ffFixed, 18, std::max(DataType()->Digits(), 0)));
}

// ---- the second-line memo ----------------------------------------------------------------------------

TI_InplaceSecondEdit::TI_InplaceSecondEdit(TComponent* owner) : TCustomInplaceSecondEdit(owner) {
  SetScrollBars(ssVertical);
  SetBorderStyle(bsNone);
  SetVisible(false);
}

// Takes more than the one-line editors do: Enter, arrows and page keys have a use within several
// lines of text, so they are not left to the grid's navigation.
bool TI_InplaceSecondEdit::TakesKey(const TMessage& m) const {
  if (IsCellEditKey(m)) return true;
  const auto key = static_cast<Word>(m.WParam);
  if (m.Msg == WM_CHAR) return key == '\r' || key == '\t';
  if (m.Msg != WM_KEYDOWN && m.Msg != WM_SYSKEYDOWN) return false;
  const TShiftState shift = KeyDataToShiftState(m.LParam);
  switch (key) {
    case VK_DELETE:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_F2:
    case VK_F4:
    case VK_F8: return true;
    case VK_TAB: return shift.Contains(ssCtrl) && !shift.Contains(ssAlt);  // as its dialog code wants it
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT: return !shift.Contains(ssAlt);
    default: return false;
  }
}

void TI_InplaceSecondEdit::KeyDown(Word& key, TShiftState shift) {
  // The memo as it was before this key. Backspace or Delete in an already empty memo leaves the
  // second line; emptying it by deleting the last character is dealt with by the grid's
  // EditorCommand.
  const bool empty = Text().empty();
  switch (key) {
    case VK_F4:
      if (Grid && !ReadOnly()) OpenCurrentLongText(Grid);
      return;
    case VK_F2:
      if (Grid && Grid->OnSecondLineF2) Grid->OnSecondLineF2(this);
      return;
    case VK_ESCAPE:
    case VK_F8:
      // Leaving does not discard anything: the grid commits the memo's text when it hides it, on
      // Esc just as on F8.
      if (Grid) Grid->LeaveSecondLine();
      key = 0;
      return;
    case VK_BACK:
    case VK_DELETE:
      if (Grid && empty) Grid->LeaveSecondLine();
      return;
    default:
      TCustomInplaceSecondEdit::KeyDown(key, shift);
  }
}

void TI_InplaceSecondEdit::KeyUp(Word& key, TShiftState shift) {
  if (Grid && !Grid->EditorCell().Second) Grid->KeyUp(key, shift);
  TCustomInplaceSecondEdit::KeyUp(key, shift);
}

void TI_InplaceSecondEdit::KeyPress(char& key) {
  if (Grid) Grid->KeyPress(key);
  if (key == 0 || key == VK_BACK || key == VK_ESCAPE) return;
  TCustomInplaceSecondEdit::KeyPress(key);
}

bool TI_InplaceSecondEdit::DoMouseWheel(TShiftState, int wheelDelta, TPoint) {
  // The memo scrolls by pages and reports the wheel as handled, so the current row stays where it
  // is.
  if (HandleAllocated()) SendMessage(Handle(), WM_VSCROLL, wheelDelta < 0 ? SB_PAGEDOWN : SB_PAGEUP, 0);
  return true;
}

void TI_InplaceSecondEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_WANTSPECIALKEY:
      m.Result = m.WParam == VK_RETURN ? 1 : 0;
      return;
    case WM_GETDLGCODE:
      TCustomInplaceSecondEdit::Dispatch(m);
      if (WantTabs()) return;
      // Tab is wanted only while Ctrl is down. Otherwise the flag is removed from the base's
      // answer and a plain Tab leaves the memo.
      if (GetKeyState(VK_CONTROL) < 0) m.Result |= DLGC_WANTTAB;
      else m.Result &= ~static_cast<LRESULT>(DLGC_WANTTAB);
      return;
    case WM_PAINT:
      TCustomInplaceSecondEdit::Dispatch(m);
      return PaintEmptyHint();
    case WM_MOUSEHOVER:
      TCustomInplaceSecondEdit::Dispatch(m);
      if (Grid) ShowRowDataHoverHint(Grid);
      return;
    default:
      TCustomInplaceSecondEdit::Dispatch(m);
  }
}

// With a row-data handler the row-data area at the memo's left shows the hand and opens the long text.
void TI_InplaceSecondEdit::MouseMove(TShiftState shift, int x, int y) {
  TCustomInplaceSecondEdit::MouseMove(shift, x, y);
  // Left and Top turn the memo's coordinates into the grid's. The result is kept, because
  // MouseDown decides by it.
  overRowData_ = Grid && StartRowDataHover(Grid, this, Left() + x, RowDataHoverTime, Top() + y);
  if (overRowData_) ::qz::SetCursor(CursorHandleOf(crHandPoint));
}

void TI_InplaceSecondEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && overRowData_ && Grid) return OpenCurrentLongText(Grid);
  TCustomInplaceSecondEdit::MouseDown(button, shift, x, y);
}

// With a row-data handler, an empty memo the user may write in says how.
void TI_InplaceSecondEdit::PaintEmptyHint() {
  auto* grid = dynamic_cast<T_StringGrid*>(Grid);
  if (!grid || !grid->RowDataHandler || !HandleAllocated()) return;
  TCustomL2Data* data = CurrentRowData(grid);
  const bool hasData = data && data->HasData();
  // The base has already finished its WM_PAINT, so the hint is drawn over it through a separate
  // device context. The canvas must let go of it before ReleaseDC.
  HDC dc = GetDC(Handle());
  TCanvas canvas;
  canvas.SetHandle(dc);
  if (hasData) grid->RowDataHandler->PaintWindow(dc, ClientRect());
  if (Text().empty() && !ReadOnly()) {
    canvas.Font()->Assign(Font());
    canvas.Font()->SetColor(TColor(0x808080));
    canvas.Font()->SetStyle({fsItalic});
    canvas.Brush()->SetStyle(bsClear);
    // The text starts right of the row-data mark, if there is one, and ends before the scroll bar.
    TRect r{4 + (hasData ? grid->RowDataHandler->Indent() : 0), 2,
            ClientWidth() - GetSystemMetrics(SM_CXVSCROLL), ClientHeight()};
    const AnsiString hint = "Hier schreiben (F4 großer, F2 kleiner Langtext)"_a;
    DrawText(canvas.Handle(), hint.c_str(), -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  canvas.SetHandle(nullptr);
  ReleaseDC(Handle(), dc);
}

// ---- the grid's side ---------------------------------------------------------------------------------

void T_CustomGrid::OpenSecondLine() {
  Canvas()->Font()->Assign(secondFont_.get());
  // Room for one line of the second font: with a default height of 24 and a text height of 13 the
  // row needs 42. A row that is already higher keeps its height.
  const int height = defaultRowHeight_ + Canvas()->TextHeight("9") + 5;
  if (GetRowHeights(current_.Row) < height) SetRowHeights(current_.Row, height);
  // Set only after the row height: changing that places the shown one-line editor again, and
  // PlaceEditor would mark its text as second-line text if the flag were already on.
  secondActive_ = true;
  secondClickCol_ = current_.Col;
  ShowEditor();
}

void T_CustomGrid::LeaveSecondLine() {
  // Shrinks the row while the flag is still on, so that the memo is placed once more as a memo.
  // Only then is the flag cleared, which lets ShowEditor choose the editor of the cell.
  if (secondEdit_->Text().empty()) SetRowHeights(current_.Row, defaultRowHeight_);
  secondActive_ = false;
  SetCol(secondClickCol_);
  ShowEditor();
}

void T_StringGrid::OpenLongText(TCustomL2Data* rowData) {
  if (OnLongTextClick) return OnLongTextClick(rowData);
  if (!LongTextDialogClass) return;
  // The dialog does its work while it is being made.
  TOwned<TObject> dialog(LongTextDialogClass(DialogOwner, this, Row(), GetLongTextObject(Row()), GridReadOnly(), 0));
  // The dialog is freed before the focus is dealt with, and the grid's window is checked again
  // because it may be gone by then.
  dialog.reset();
  if (!HandleAllocated()) return;
  // Posted without a previous window, so WMSetFocus treats it as coming from outside the editor
  // and shows the editor again.
  PostMessage(Handle(), WM_SETFOCUS, 0, 0);
  try {
    SetFocus();
  } catch (const Exception&) {
  }
}

}  // namespace qz
