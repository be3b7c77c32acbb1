/*
 * Adds a check box column to an owner-drawn list box. The check marks live in checked_, parallel
 * to the items: Dispatch shifts them as strings come and go, and States() fits the length to
 * Count() before use. Clicks in the column and the space bar go through Toggle, which alone raises
 * OnClickCheck.
 */
#include "platform/controls/CheckLst.h"

#include "platform/classes/Consts.h"
#include "platform/rtl/Format.h"

namespace qz {

namespace {

constexpr int kCheckWidth = 16;  // the check box's column

}  // namespace

void RegisterCheckListBox() { RegisterClasses({TCheckListBox::StaticClass()}); }

TCheckListBox::TCheckListBox(TComponent* owner) : TCustomListBox(owner) {}

std::vector<bool>& TCheckListBox::States() {
  // Entries added here start unchecked, and surplus ones are cut off the end.
  checked_.resize(static_cast<std::size_t>(Count()), false);
  return checked_;
}

bool TCheckListBox::Checked(int index) {
  if (index < 0 || index >= Count()) throw EStringListError(Format(SListIndexError, {index}));
  return States()[static_cast<std::size_t>(index)];
}

void TCheckListBox::SetChecked(int index, bool v) {
  // Checked also tests the index and throws when it is out of range, so the write below needs no
  // test.
  if (Checked(index) == v) return;
  States()[static_cast<std::size_t>(index)] = v;
  if (HandleAllocated()) InvalidateRect(handle_, nullptr, true);
}

void TCheckListBox::Toggle(int index) {
  SetChecked(index, !Checked(index));
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::CreateParams(TCreateParams& params) {
  TCustomListBox::CreateParams(params);
  // Fixed owner drawing is only the fallback, as the two styles exclude each other.
  if (!(params.Style & LBS_OWNERDRAWVARIABLE)) params.Style |= LBS_OWNERDRAWFIXED;
}

void TCheckListBox::CreateWnd() {
  // Strings added while the window is created pass through Dispatch and insert unchecked entries,
  // so the marks are saved first and put back afterwards.
  std::vector<bool> kept = States();
  TCustomListBox::CreateWnd();
  checked_ = std::move(kept);
}

void TCheckListBox::Dispatch(TMessage& m) {
  // The base class goes first because m.Result then holds the item's real position, also in a
  // sorted list; a negative result is an error and changes nothing.
  TCustomListBox::Dispatch(m);
  auto at = [this](LRESULT index) { return checked_.begin() + static_cast<std::ptrdiff_t>(index); };
  switch (m.Msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
      if (m.Result >= 0 && m.Result <= static_cast<LRESULT>(checked_.size())) checked_.insert(at(m.Result), false);
      break;
    case LB_DELETESTRING:
      if (m.Result >= 0 && m.WParam < checked_.size()) checked_.erase(at(static_cast<LRESULT>(m.WParam)));
      break;
    case LB_RESETCONTENT: checked_.clear(); break;
  }
}

void TCheckListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  TRect box = Rect(rect.left, rect.top, rect.left + kCheckWidth, rect.bottom);
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(box);
  if (index >= 0 && index < Count()) {
    // The 13-pixel box is centred in the row: a height of 17 leaves 2 above it.
    TRect check = Bounds(box.left + 2, box.top + (RectHeight(box) - 13) / 2, 13, 13);
    DrawFrameControl(Canvas()->Handle(), &check, DFC_BUTTON, DFCS_BUTTONCHECK | (Checked(index) ? UINT(DFCS_CHECKED) : 0));
  }
  if (state.Contains(odSelected)) Canvas()->Brush()->SetColor(clHighlight);
  TCustomListBox::DrawItem(index, Rect(box.right, rect.top, rect.right, rect.bottom), state);
}

void TCheckListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomListBox::MouseDown(button, shift, x, y);
  if (button != mbLeft || x >= kCheckWidth) return;
  int index = ItemAtPos(Point(x, y), true);
  if (index >= 0) Toggle(index);
}

void TCheckListBox::KeyPress(char& key) {
  TCustomListBox::KeyPress(key);
  if (key == ' ' && ItemIndex() >= 0) {
    Toggle(ItemIndex());
    // Clearing the key marks it as handled.
    key = 0;
  }
}

void TCheckListBox::Publish(TPublisher<TCheckListBox>& p) { p.Event("OnClickCheck", &TCheckListBox::OnClickCheck); }

}  // namespace qz
