/*
 * Adds a string list, an item index and a drop-down list to the choice edit, either as an edit
 * with completion or, with csDropDownList, as a window that paints its item itself. Messages enter
 * through Dispatch: WM_EDITPOPUP opens and closes the list, WM_CHAR goes to Typed, and the key and
 * mouse handlers end in SelectText or SetItemIndex, which set text and index together. The list
 * lives from OpenList to CloseList, and list_ may be used without a test while listOpen_ is true.
 * undoText_ and undoIndex_ hold what Escape brings back.
 */
#include "edits/IComboBox.h"

#include "edits/ECPopupWindow.h"
#include "edits/IPopupWindows.h"
#include "platform/gui/Rectangles.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

// Text of the code 60674; the program's resources define none.
const AnsiString SEditNotInListHint;

}  // namespace

TI_CustomComboBox::TI_CustomComboBox(TComponent* owner, TEditFamily family)
    : TI_CustomChoiceEdit(owner, family), items_(new TStringList) {}

void TI_CustomComboBox::SetStyle(TComboBoxStyle value) {
  if (value == style_) return;
  // The old answer is taken before style_ changes, because CreateParams builds a different window
  // for the list-only style. Going from csDropDown to csSimple keeps the window; going to
  // csDropDownList makes it anew.
  const bool listOnly = IsListOnly();
  style_ = value;
  if (listOnly != IsListOnly() && HandleAllocated()) RecreateWnd();
}

// The list-only combo is a plain window of its class, without the edit's styles and behaviour.
void TI_CustomComboBox::CreateParams(TCreateParams& params) {
  TI_CustomChoiceEdit::CreateParams(params);
  if (!IsListOnly()) return;
  // The low sixteen bits belong to the window class, here the ES_ styles; the high word holds the
  // WS_ styles and stays. The base has to run first, or its styles would be added after the mask.
  params.Style &= 0xFFFF0000u;  // no edit styles
  params.WindowClass.style |= CS_DBLCLKS;
  defWndProc_ = DefWindowProc;
}

void TI_CustomComboBox::Clear() {
  items_->Clear();
  // Set directly, since SetItemIndex(-1) would also blank the text and fire OnIndexChange.
  itemIndex_ = -1;
}

void TI_CustomComboBox::SetItemIndex(int Index) {
  // An index outside the items is not clamped: with three items, 7 is stored as it is and the text
  // becomes empty. Readers of itemIndex_ therefore check the range themselves.
  const AnsiString text = Index >= 0 && Index < items_->Count() ? items_->Strings(Index) : AnsiString();
  // Both must match for the early return. If the text was changed under the same index, the item's
  // text is put back and OnIndexChange fires too.
  if (Index == itemIndex_ && Text() == text) return;
  itemIndex_ = Index;
  SetText(text);
  if (OnIndexChange) OnIndexChange(this);
  Invalidate();
}

void TI_CustomComboBox::SelectText(const AnsiString& text, int Index, int SelStart, int SelEnd) {
  if (Text() == text && Index == itemIndex_) return;
  // SetItemIndex puts in the item's own text, which is empty for -1, so the wanted text has to
  // follow it. Restoring "abc" with index -1 passes through an empty text and ends with "abc".
  SetItemIndex(Index);
  SetText(text);
  // EM_SETSEL takes 0 and -1 as the whole text, and a start of -1 as no selection.
  if (HandleAllocated()) SendMessage(Handle(), EM_SETSEL, static_cast<WPARAM>(SelStart), SelEnd);
  if (IsListOnly()) Change();
}

int TI_CustomComboBox::FindItem(bool Partial) {
  const AnsiString text = AnsiUpperCase(Text());
  for (int i = 0; i < items_->Count(); ++i) {
    const AnsiString item = AnsiUpperCase(items_->Strings(i));
    // The text "ber" finds "Berlin" when Partial is true and not when it is false. An empty text
    // partially matches the first item, and of equal items the first wins.
    if (Partial ? item.compare(0, text.size(), text) == 0 && item.size() >= text.size() : item == text) return i;
  }
  return -1;
}

void TI_CustomComboBox::AutoComplete() {
  if (Text().size() <= 2 || ReadOnly()) return;
  const int found = FindItem(true);
  if (found < 0) return;
  const AnsiString item = items_->Strings(found);
  // The length of the typed text is read before SelectText replaces it. "ber" becomes "Berlin"
  // with 3 to 6 selected, so the next typed character overwrites "lin".
  SelectText(item, found, static_cast<int>(Text().size()), static_cast<int>(item.size()));
  Invalidate();
}

bool TI_CustomComboBox::IncrementalSearch(char Ch) {
  if (ReadOnly() || Ch == 0) return false;
  // Folds the letters a to z; other characters have to match exactly.
  const auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  const int count = items_->Count();
  // With five items and index 2 the loop visits 3, 4, 0 and 1 and stops at 2; with index -1 it
  // visits 0 to 4. An empty list skips the loop and so avoids a remainder by zero.
  for (int step = 1; step < count + 1; ++step) {
    const int i = (itemIndex_ + step) % count;
    if (i == itemIndex_ && itemIndex_ >= 0) break;  // the current item is never a candidate
    const AnsiString& item = items_->Strings(i);
    if (item.empty() || upper(item[0]) != upper(Ch)) continue;
    SelectText(item, i, 0, 0);
    if (list_) list_->SetItemIndex(i);
    return true;
  }
  // Reached also when the sole match is the current item.
  if (!listOpen_) Perform(WM_EDITPOPUP, 1, 0);
  return false;
}

void TI_CustomComboBox::InitButton() {
  if (!Button()) return;
  SetButtonChoiceStyle(btsCombo);
  SetButtonStyle(esDropDown);
}

void TI_CustomComboBox::CheckClick() {
  TI_CustomChoiceEdit::CheckClick();
  if (IsListOnly()) HideCaret(Handle());
}

void TI_CustomComboBox::ButtonClick(TObject* Sender) { TogglePopupClick(Sender); }

// Needs a live list_, so OpenList calls it after creating and filling the list.
void TI_CustomComboBox::ShowPopup() { list_->ShowList(); }

void TI_CustomComboBox::OpenList() {
  SuspendHint();
  // Runs before the items are assigned to the list, so a handler can still change Items for this
  // opening.
  if (OnDropDown) OnDropDown(this);
  list_ = Family() == efEC ? new TECPopupListBox(this) : new TI_PopupListBox(this);
  list_->SetParent(this);
  list_->SetListPlacement(1);
  list_->SetRowLimit(dropDownCount_);
  list_->SetBorderStyle(DrawStyle() == fsFlat || DrawStyle() == fsSingle ? 2 : 1);
  list_->SetBounds(0, 0, dropDownWidth_ ? dropDownWidth_ : Width(), list_->Height());
  list_->OnMeasureItem = OnMeasureItem;
  list_->OnDrawItem = OnDrawItem;
  list_->Font()->Assign(Font());
  list_->Canvas()->Font()->Assign(Font());
  // ListRowHeight measures on the list's canvas, so the font must be assigned to that canvas
  // first.
  list_->SetItemHeight(ListRowHeight(list_));
  InitList(list_);
  list_->Items()->Assign(items_.get());
  list_->OnMouseUp = TMouseEvent(this, &TI_CustomComboBox::ListReleased);
  const int last = items_->Count() - 1;
  if (itemIndex_ < last && SameText(items_->Strings(last), Text())) itemIndex_ = FindItem(false);
  list_->SetItemIndex(itemIndex_);
  SelectAll();
  ShowPopup();
  listOpen_ = true;
  if (IsListOnly()) Invalidate();
}

int TI_CustomComboBox::ListRowHeight(TI_PopupListBox* list) { return list->Canvas()->TextHeight("WQ"); }

void TI_CustomComboBox::CloseList() {
  // The flag falls first and list_ is emptied before the delete, so code run by the list's
  // destruction finds neither an open list nor a dangling pointer.
  listOpen_ = false;
  delete std::exchange(list_, nullptr);
  RestoreHint();
  if (IsListOnly()) Invalidate();
}

// A release over the list accepts its item; the list goes once its message is done.
void TI_CustomComboBox::ListReleased(TObject*, TMouseButton Button, TShiftState, int, int) {
  if (Button == mbLeft) CloseUp(1, false);
}

void TI_CustomComboBox::CloseUp(Byte State, bool bPerform) {
  if (State == 0) {
    SetSelLength(0);
    return TI_CustomChoiceEdit::CloseUp(State, bPerform);
  }
  // Text and row are copied now, because the base call may delete the list through WM_EDITPOPUP.
  // With no open list or no chosen row the text is kept and the index becomes -1.
  AnsiString text = Text();
  int index = -1;
  if (listOpen_ && list_->ItemIndex() >= 0) {
    index = list_->ItemIndex();
    text = list_->Items()->Strings(index);
  }
  TI_CustomChoiceEdit::CloseUp(State, bPerform);
  if (TakesListChoice()) SelectText(text, index, -1, 0);
  // The accepted text becomes the new starting point: a later Escape returns to it and not to the
  // text the combo had on receiving the focus.
  undoText_ = Text();
  undoIndex_ = itemIndex_;
}

void TI_CustomComboBox::UpdateErrorHint() {
  SetErrorHint(ErrorCode() == EDIT_ERR_NOTINLIST ? SEditNotInListHint : AnsiString());
  TI_CustomChoiceEdit::UpdateErrorHint();
}

void TI_CustomComboBox::DoKillFocus(bool& StayOnControl) {
  // These checks come before the base's, because TI_CustomEdit resets the error code to 0 when it
  // is entered with StayOnControl false and finds nothing wrong. Each check is skipped once
  // StayOnControl is true, so the first error keeps its code.
  const bool blank = Trim(Text()).empty();
  if (!StayOnControl && CanModify() && !CanEmpty() && blank) {
    StayOnControl = true;
    SetErrorCode(EDIT_ERR_EMPTY);
  }
  // Clear, for example, leaves the text in place with index -1, and such a text is refused here.
  if (!StayOnControl && CanModify() && IsListOnly() && itemIndex_ == -1 && !blank) {
    StayOnControl = true;
    SetErrorCode(EDIT_ERR_NOTINLIST);
  }
  TI_CustomChoiceEdit::DoKillFocus(StayOnControl);
}

void TI_CustomComboBox::StepItem(int delta) {
  // Without an index the text is looked up, so stepping starts from an item typed by hand. With no
  // match both directions lead to item 0: -1 + 1 is 0, and -1 - 1 is raised to 0. On the last of
  // five items, 4 + 1 fails the range test and nothing moves.
  const int from = itemIndex_ == -1 ? FindItem(false) : itemIndex_;
  const int to = std::max(0, from + delta);
  if (to < items_->Count()) SelectText(items_->Strings(to), to, 0, -1);
}

// Keys of the open list; whether the key was taken.
bool TI_CustomComboBox::ListKey(Word& key, TShiftState shift) {
  if (key != VK_PRIOR && key != VK_NEXT && key != VK_UP && key != VK_DOWN) return false;
  if (OnKeyDown) OnKeyDown(this, key, shift);
  // Without a chosen row the key just picks the first one; otherwise the list moves its own
  // selection, which is read back below.
  if (list_->ItemIndex() < 0) list_->SetItemIndex(0);
  else list_->Perform(WM_KEYDOWN, key, 0);
  const int index = list_->ItemIndex();
  if (TakesListChoice() && index >= 0) SelectText(list_->Items()->Strings(index), index, -1, 0);
  key = 0;
  return true;
}

void TI_CustomComboBox::KeyDown(Word& key, TShiftState shift) {
  if (listOpen_ && ListKey(key, shift)) return;
  const bool alt = shift.Contains(ssAlt);
  // Tested before the plain arrows, which would otherwise step the item.
  if (key == VK_DOWN && alt && style_ != csSimple) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    if (key) PressDropDownButton();
    key = 0;
    return;
  }
  if (!listOpen_ && (key == VK_UP || key == VK_DOWN)) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    // A handler may have cleared the key. In a read-only combo the arrow goes on to the base
    // instead.
    if (key && !ReadOnly()) {
      StepItem(key == VK_UP ? -1 : 1);
      key = 0;
      return;
    }
  } else if (!listOpen_ && key == VK_DELETE) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    // The text is about to differ from the item, so the index is dropped; the key still goes to
    // the base.
    if (key && !ReadOnly()) itemIndex_ = -1;
  }
  if (key) TI_CustomChoiceEdit::KeyDown(key, shift);
}

void TI_CustomComboBox::KeyPress(char& key) {
  if (listOpen_ && key == VK_RETURN) {
    CloseUp(1, true);
    if (!KeysWhilePopupOpen()) key = 0;
  } else if (listOpen_ && key == VK_ESCAPE) {
    // Escape works in two stages: with the list open it cancels the list and is consumed; with the
    // list closed it restores the undo text and is passed on.
    CloseUp(0, true);
    key = 0;
  } else if (key == VK_ESCAPE) {
    SelectText(undoText_, undoIndex_, 0, -1);
  }
  if (key) TI_CustomChoiceEdit::KeyPress(key);
}

// Typing clears the item index; completion follows every character but Backspace.
void TI_CustomComboBox::Typed(TMessage& m) {
  const char ch = static_cast<char>(m.WParam);
  if (IsListOnly()) {
    IncrementalSearch(ch);  // the list-only combo takes no typed text
    return;
  }
  if (ch != 0 && ch != VK_RETURN && ch != VK_ESCAPE) itemIndex_ = -1;
  TI_CustomChoiceEdit::Dispatch(m);
  // After Backspace, completion would undo the deletion: with "lin" removed from "Berlin", "Ber"
  // would at once become "Berlin" again.
  if (ch != 0 && ch != VK_BACK && ch != VK_RETURN && ch != VK_ESCAPE) AutoComplete();
  if (list_) list_->SetItemIndex(itemIndex_);
}

bool TI_CustomComboBox::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  if (TI_CustomChoiceEdit::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  if (listOpen_) {
    // The cast keeps the low sixteen bits: -120 becomes 0xFF88, which reads as -120 again when
    // taken as a signed word.
    list_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(wheelDelta)), MAKELPARAM(mousePos.x, mousePos.y));
    return true;
  }
  // One wheel notch is 120: from index 4, a delta of 120 gives 3 and -240 gives 6. A step that
  // leads outside the items is dropped, not clamped.
  const int index = itemIndex_ - wheelDelta / 120;
  if (index >= 0 && index < items_->Count()) SetItemIndex(index);
  return true;
}

void TI_CustomComboBox::DrawItemBitmap(int Index) {
  if (!OnDrawBitmap) return;
  TBitmap* glyph = CheckGlyph();
  // The size from before the event is kept for comparison, so a paint lays the text out anew just
  // when the handler has resized the glyph.
  const int width = glyph->Width(), height = glyph->Height();
  TRect r{0, 0, width, height};
  glyph->Canvas()->FillRect(r);
  OnDrawBitmap(this, r, Index, glyph);
  if (glyph->Width() != width || glyph->Height() != height) UpdateEditRect();
}

void TI_CustomComboBox::DrawListOnlyText(HDC dc, bool Highlight) {
  // Window coordinates, the frame included. A 100 by 20 combo in the default style, without glyph
  // and button, gets the highlight at 3,3 to 97,17, the background at 2,2 to 98,18 and the text at
  // 4,3 to 96,16.
  TRect r{0, 0, Width(), Height()};
  if (CheckGlyphVisible()) r.left += CheckGlyph()->Width() + 2;
  if (Button()) r.right -= ChoiceButtonExtent() + (DrawStyle() == fsFlat ? 1 : 0);
  switch (DrawStyle()) {
    case fsNone:
      InflateRect(&r, -1, -1);
      --r.left;
      break;
    case fsSingle:
      InflateRect(&r, -2, -2);
      --r.right;
      break;
    default:
      InflateRect(&r, -3, -3);
  }
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.Font()->Assign(Font());
  canvas.Brush()->SetColor(Color());
  // One pixel more on each side is filled in the combo's colour, which leaves a plain edge around
  // the highlight.
  TRect around = r;
  InflateRect(&around, 1, 1);
  canvas.FillRect(around);
  if (Highlight) {
    canvas.Brush()->SetColor(clHighlight);
    canvas.Font()->SetColor(clHighlightText);
  }
  if (DrawStyle() == fsNone) ++r.left;
  canvas.FillRect(r);
  // The focus rectangle is drawn by XOR, so it has to follow the fill; drawn twice on the same
  // pixels it would vanish.
  if (Highlight) canvas.DrawFocusRect(r);
  InflateRect(&r, -1, -1);
  SetBkMode(canvas.Handle(), TRANSPARENT);
  if (DrawStyle() != fsSingle) --r.top;
  const AnsiString text = itemIndex_ >= 0 && itemIndex_ < items_->Count() ? items_->Strings(itemIndex_) : AnsiString();
  // The handler gets itemIndex_ unchecked, so it must be ready for -1.
  if (OnDrawText) {
    OnDrawText(&canvas, this, itemIndex_, r, {});
  } else {
    // Indexed by TAlignment, so the order has to stay left, right, center.
    static constexpr UINT align[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    TAlignment a = Alignment();
    if (BiDiMode() == bdRightToLeft && a != taCenter) a = a == taLeftJustify ? taRightJustify : taLeftJustify;
    RECT t = r;
    DrawText(canvas.Handle(), text.c_str(), static_cast<int>(text.size()), &t, align[a] | DT_SINGLELINE | DT_VCENTER);
  }
  // The context belongs to the caller, which still restores or releases it, so the canvas lets go
  // of it here.
  canvas.SetHandle(nullptr);
}

// WM_PAINT of the list-only window: the frame and the item, on the window or (printing) on the given context,
// whose origin is the client's.
void TI_CustomComboBox::PaintListOnly(TMessage& m) {
  const bool highlight = Focused() && !listOpen_;
  RECT w;
  GetWindowRect(Handle(), &w);
  const TPoint client = ClientToScreen(TPoint{0, 0});
  if (HDC dc = reinterpret_cast<HDC>(m.WParam)) {
    const int saved = SaveDC(dc);
    // DrawListOnlyText counts from the window's corner, the given context from the client's. With
    // the window at 100 and the client at 102 the origin moves by -2; RestoreDC takes the shift
    // back.
    OffsetViewportOrgEx(dc, w.left - client.x, w.top - client.y, nullptr);
    DrawListOnlyText(dc, highlight);
    RestoreDC(dc, saved);
    return;
  }
  PAINTSTRUCT ps;
  // BeginPaint marks the window as painted, without which WM_PAINT would keep coming. The drawing
  // itself uses the window context, whose origin is the window's corner.
  BeginPaint(Handle(), &ps);
  DrawFrame(true);
  HDC dc = GetWindowDC(Handle());
  DrawListOnlyText(dc, highlight);
  ReleaseDC(Handle(), dc);
  EndPaint(Handle(), &ps);
}

// A click of the list-only combo outside its button and tick glyph takes the focus and opens or closes the
// list; whether the message was taken.
bool TI_CustomComboBox::ListOnlyMouse(TMessage& m) {
  const int x = GET_X_LPARAM(m.LParam);
  if (!IsListOnly() || ComponentState().Contains(csDesigning) || OverButton(x) || OverCheckGlyph(x)) return false;
  TakeFocus();
  PressDropDownButton();
  return true;
}

bool TI_CustomComboBox::FromListOrSelf(TControl* sender) const {
  // A null sender gives false. A direct child of the list counts as the list; deeper children do
  // not.
  return sender == this || (list_ && (sender == list_ || (sender && sender->Parent() == list_)));
}

void TI_CustomComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_EDITPOPUP:
      if (Family() == efI && PopupRequestIgnored()) return;
      // Repeated requests do nothing, so a posted close may arrive after the list has already
      // gone.
      if (m.WParam == 1 && !listOpen_) OpenList();
      else if (m.WParam == 0 && listOpen_) CloseList();
      return;
    case WM_CHAR:
      return Typed(m);
    case WM_GETDLGCODE:
      m.Result = 133;  // arrows, characters and all keys
      return;
    case WM_SETFOCUS:
      undoText_ = Text();
      undoIndex_ = itemIndex_;
      TI_CustomChoiceEdit::Dispatch(m);
      if (IsListOnly()) {
        HideCaret(Handle());
        Invalidate();
      }
      return;
    case WM_KILLFOCUS:
      // The index is looked up again from the text: a typed "red" takes the index of an item
      // "Red", and a text that equals no item gets -1.
      itemIndex_ = FindItem(false);
      TI_CustomChoiceEdit::Dispatch(m);
      if (IsListOnly()) Invalidate();
      return;
    case WM_LBUTTONDOWN: {
      if (ListOnlyMouse(m)) return;
      // Read before the base handles the click, which may move the focus. The click that brings
      // the focus selects the whole text; later ones leave the caret where the base puts it.
      const bool wasFocused = Focused();
      TI_CustomChoiceEdit::Dispatch(m);
      if (!wasFocused && !IsListOnly()) SelectAll();
      return;
    }
    case WM_LBUTTONDBLCLK:
      if (ListOnlyMouse(m)) return;
      if (IsListOnly() && Button() && Button()->Enabled()) m.Result = 174;  // the button is not pressed twice
      return TI_CustomChoiceEdit::Dispatch(m);
    case WM_PAINT:
      // Comes before the painting, so that a glyph of a new size is already counted in the layout.
      DrawItemBitmap(itemIndex_);
      if (!IsListOnly()) return TI_CustomChoiceEdit::Dispatch(m);
      return PaintListOnly(m);
    case WM_ERASEBKGND:
      if (!IsListOnly()) return TI_CustomChoiceEdit::Dispatch(m);
      m.Result = 1;  // the painting fills it all
      return;
    case WM_SETCURSOR:
      if (!IsListOnly()) return TI_CustomChoiceEdit::Dispatch(m);
      qz::SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW)));
      m.Result = 1;
      return;
    case EM_GETSEL: {
      if (!IsListOnly()) return TI_CustomChoiceEdit::Dispatch(m);
      // With no edit control behind the window, the whole text is reported as selected. Either
      // pointer may be null; the result packs the end in the high word, so five characters give
      // 0x00050000.
      const auto length = static_cast<DWORD>(Text().size());
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = 0;
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = length;
      m.Result = MAKELPARAM(0, static_cast<int>(length));
      return;
    }
    case CM_CANCELMODE:
      // A click in the combo or its list must not cancel the list it belongs to; a null sender
      // goes to the base.
      if (FromListOrSelf(reinterpret_cast<TControl*>(m.LParam)) && m.LParam) return;
      return TI_CustomChoiceEdit::Dispatch(m);
    default:
      TI_CustomChoiceEdit::Dispatch(m);
  }
}

}  // namespace qz
