#include "edits/IComboBox.h"

#include "edits/ECPopupWindow.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

// Text of the code 60674; the program's resources define none.
const AnsiString SEditNotInListHint;

}  // namespace

TI_CustomComboBox::TI_CustomComboBox(TComponent* owner, TEditFamily family)
    : TI_CustomChoiceEdit(owner, family), items_(new TStringList) {}

void TI_CustomComboBox::Clear() {
  items_->Clear();
  itemIndex_ = -1;
}

void TI_CustomComboBox::SetItemIndex(int Index) {
  const AnsiString text = Index >= 0 && Index < items_->Count() ? items_->Strings(Index) : AnsiString();
  if (Index == itemIndex_ && Text() == text) return;
  itemIndex_ = Index;
  SetText(text);
  if (OnIndexChange) OnIndexChange(this);
  Invalidate();
}

void TI_CustomComboBox::SelectText(const AnsiString& text, int Index, int SelStart, int SelEnd) {
  if (Text() == text && Index == itemIndex_) return;
  SetItemIndex(Index);
  SetText(text);
  if (HandleAllocated()) SendMessage(Handle(), EM_SETSEL, static_cast<WPARAM>(SelStart), SelEnd);
  if (IsListOnly()) Change();
}

int TI_CustomComboBox::FindItem(bool Partial) {
  const AnsiString text = AnsiUpperCase(Text());
  for (int i = 0; i < items_->Count(); ++i) {
    const AnsiString item = AnsiUpperCase(items_->Strings(i));
    if (Partial ? item.compare(0, text.size(), text) == 0 && item.size() >= text.size() : item == text) return i;
  }
  return -1;
}

void TI_CustomComboBox::AutoComplete() {
  if (Text().size() <= 2 || ReadOnly()) return;
  const int found = FindItem(true);
  if (found < 0) return;
  const AnsiString item = items_->Strings(found);
  SelectText(item, found, static_cast<int>(Text().size()), static_cast<int>(item.size()));
  Invalidate();
}

bool TI_CustomComboBox::IncrementalSearch(char Ch) {
  if (ReadOnly() || Ch == 0) return false;
  const auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  const int count = items_->Count();
  for (int step = 1; step < count + 1; ++step) {
    const int i = (itemIndex_ + step) % count;
    if (i == itemIndex_ && itemIndex_ >= 0) break;  // the current item is never a candidate
    const AnsiString& item = items_->Strings(i);
    if (item.empty() || upper(item[0]) != upper(Ch)) continue;
    SelectText(item, i, 0, 0);
    if (list_) list_->SetItemIndex(i);
    return true;
  }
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

void TI_CustomComboBox::ShowPopup() { list_->ShowList(); }

void TI_CustomComboBox::OpenList() {
  SuspendHint();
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
}

int TI_CustomComboBox::ListRowHeight(TI_PopupListBox* list) { return list->Canvas()->TextHeight("WQ"); }

void TI_CustomComboBox::CloseList() {
  listOpen_ = false;
  delete std::exchange(list_, nullptr);
  RestoreHint();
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
  AnsiString text = Text();
  int index = -1;
  if (listOpen_ && list_->ItemIndex() >= 0) {
    index = list_->ItemIndex();
    text = list_->Items()->Strings(index);
  }
  TI_CustomChoiceEdit::CloseUp(State, bPerform);
  if (TakesListChoice()) SelectText(text, index, -1, 0);
  undoText_ = Text();
  undoIndex_ = itemIndex_;
}

void TI_CustomComboBox::UpdateErrorHint() {
  SetErrorHint(ErrorCode() == EDIT_ERR_NOTINLIST ? SEditNotInListHint : AnsiString());
  TI_CustomChoiceEdit::UpdateErrorHint();
}

void TI_CustomComboBox::DoKillFocus(bool& StayOnControl) {
  const bool blank = Trim(Text()).empty();
  if (!StayOnControl && CanModify() && !CanEmpty() && blank) {
    StayOnControl = true;
    SetErrorCode(EDIT_ERR_EMPTY);
  }
  if (!StayOnControl && CanModify() && IsListOnly() && itemIndex_ == -1 && !blank) {
    StayOnControl = true;
    SetErrorCode(EDIT_ERR_NOTINLIST);
  }
  TI_CustomChoiceEdit::DoKillFocus(StayOnControl);
}

void TI_CustomComboBox::StepItem(int delta) {
  const int from = itemIndex_ == -1 ? FindItem(false) : itemIndex_;
  const int to = std::max(0, from + delta);
  if (to < items_->Count()) SelectText(items_->Strings(to), to, 0, -1);
}

// Keys of the open list; whether the key was taken.
bool TI_CustomComboBox::ListKey(Word& key, TShiftState shift) {
  if (key != VK_PRIOR && key != VK_NEXT && key != VK_UP && key != VK_DOWN) return false;
  if (OnKeyDown) OnKeyDown(this, key, shift);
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
  if (key == VK_DOWN && alt && style_ != csSimple) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    if (key) PressDropDownButton();
    key = 0;
    return;
  }
  if (!listOpen_ && (key == VK_UP || key == VK_DOWN)) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    if (key && !ReadOnly()) {
      StepItem(key == VK_UP ? -1 : 1);
      key = 0;
      return;
    }
  } else if (!listOpen_ && key == VK_DELETE) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    if (key && !ReadOnly()) itemIndex_ = -1;
  }
  if (key) TI_CustomChoiceEdit::KeyDown(key, shift);
}

void TI_CustomComboBox::KeyPress(char& key) {
  if (listOpen_ && key == VK_RETURN) {
    CloseUp(1, true);
    if (!KeysWhilePopupOpen()) key = 0;
  } else if (listOpen_ && key == VK_ESCAPE) {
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
  if (ch != 0 && ch != VK_BACK && ch != VK_RETURN && ch != VK_ESCAPE) AutoComplete();
  if (list_) list_->SetItemIndex(itemIndex_);
}

bool TI_CustomComboBox::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  if (TI_CustomChoiceEdit::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  if (listOpen_) {
    list_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(wheelDelta)), MAKELPARAM(mousePos.x, mousePos.y));
    return true;
  }
  const int index = itemIndex_ - wheelDelta / 120;
  if (index >= 0 && index < items_->Count()) SetItemIndex(index);
  return true;
}

bool TI_CustomComboBox::FromListOrSelf(TControl* sender) const {
  return sender == this || (list_ && (sender == list_ || (sender && sender->Parent() == list_)));
}

void TI_CustomComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_EDITPOPUP:
      if (Family() == efI && PopupRequestIgnored()) return;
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
      return TI_CustomChoiceEdit::Dispatch(m);
    case WM_KILLFOCUS:
      itemIndex_ = FindItem(false);
      return TI_CustomChoiceEdit::Dispatch(m);
    case WM_LBUTTONDOWN: {
      const bool wasFocused = Focused();
      TI_CustomChoiceEdit::Dispatch(m);
      if (!wasFocused && !IsListOnly()) SelectAll();
      return;
    }
    case WM_LBUTTONDBLCLK:
      if (IsListOnly() && Button() && Button()->Enabled()) m.Result = 174;  // the button is not pressed twice
      return TI_CustomChoiceEdit::Dispatch(m);
    case CM_CANCELMODE:
      if (FromListOrSelf(reinterpret_cast<TControl*>(m.LParam)) && m.LParam) return;
      return TI_CustomChoiceEdit::Dispatch(m);
    default:
      TI_CustomChoiceEdit::Dispatch(m);
  }
}

}  // namespace qz
