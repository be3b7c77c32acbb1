// List box and combo box: owner drawing, the LB_/CB_ messages at their edges, keyboard and mouse selection,
// and the combo box's drop-down with its notifications.
#include "tests/platform_controls/StdCtrlsTestSupport.h"

#include <gtest/gtest.h>

namespace qz::ctltest {
namespace {

// Checks list boxes and combo boxes from three sides: the raw LB_ and CB_ messages, the properties
// of the control classes, and the events raised by simulated mouse and keys. NewList and NewCombo
// supply short, known item lists, and the indexes in the tests rest on their order. Several tests
// replace a control's WindowProc to watch or answer a message and hand the others to the old
// procedure, without which the control would stop working. Tests that use keys set the focus first
// and process pending messages before they look at the result.
class StdCtrlsListTest : public StdCtrlsTest {
 protected:
  // Five items, so 4 is the last valid index and 5 the first one out of range.
  TListBox* NewList() {
    auto* l = Add<TListBox>(10, 10, 120, 100);
    for (const char* s : {"Anton", "Berta", "Caesar", "Dora", "Emil"}) l->Items()->Add(s);
    return l;
  }
  // Four items at indexes 0 to 3. Adding them selects none, so a list-only combo starts at
  // ItemIndex -1.
  TComboBox* NewCombo(TComboBoxStyle style) {
    auto* c = Add<TComboBox>(150, 10, 120, 21);
    c->SetStyle(style);
    for (const char* s : {"eins", "zwei", "drei", "vier"}) c->Items()->Add(s);
    return c;
  }
  // Records the combo box's notifications as its control gets them back.
  void Record(TWinControl* c) {
    // The old procedure is copied and still called after the code is noted, since the control
    // raises its own events from the same message. The code is the high word of WParam.
    TWndMethod old = c->WindowProc;
    c->WindowProc = [this, old](TMessage& m) {
      if (m.Msg == CN_COMMAND) codes_.push_back(HIWORD(m.WParam));
      old(m);
    };
  }
  std::vector<UINT> codes_;
};

TEST_F(StdCtrlsListTest, OwnerDrawnListBoxAsksForHeightsAndDrawsEachItem) {
  auto* l = Add<TListBox>(10, 10, 120, 200);
  l->SetStyle(lbOwnerDrawVariable);
  std::vector<int> measured, drawn;
  // Must be set before the items are added, because the box asks for a height as each item comes
  // in. The heights are 10, 12, 14 and 16.
  l->OnMeasureItem = [&](TWinControl*, int index, int& height) {
    measured.push_back(index);
    height = 10 + 2 * index;
  };
  l->OnDrawItem = [&](TWinControl* control, int index, TRect rect, TOwnerDrawState state) {
    drawn.push_back(index);
    auto* box = static_cast<TListBox*>(control);
    // The handler sets no colour: the box has prepared the canvas brush for the item's state,
    // which the highlight check below relies on.
    box->Canvas()->FillRect(rect);
    box->Canvas()->TextOut(rect.left, rect.top, box->Items()->Strings(index));
    EXPECT_EQ(RectHeight(rect), 10 + 2 * index);
    EXPECT_EQ(state.Contains(odSelected), index == 2);
  };
  for (const char* s : {"a", "b", "c", "d"}) l->Items()->Add(s);
  EXPECT_EQ(measured, (std::vector<int>{0, 1, 2, 3}));
  l->SetItemIndex(2);
  EXPECT_EQ(SendMessage(l->Handle(), LB_GETITEMHEIGHT, 3, 0), 16);
  // Items 0 and 1 lie above it, 10 and 12 high.
  EXPECT_EQ(l->ItemRect(2).top, 10 + 12);
  PixelBuffer img = RenderControl(form_.get());
  // All four items take 52 pixels of a box 200 high, so one rendering draws each of them once.
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2, 3}));
  // The selected item is filled with the highlight colour.
  TRect r = l->ItemRect(2);
  // The 2 steps over the box's border. The point lies near the right edge and one pixel below the
  // item's top, clear of the short text.
  EXPECT_EQ(Rgb(img, l->Left() + 2 + r.right - 4, l->Top() + 2 + r.top + 1), Rgb(ColorToRGB(clHighlight)));
}

TEST_F(StdCtrlsListTest, MessagesOutOfRangeAnswerTheErrorValue) {
  TListBox* l = NewList();
  HWND lb = l->Handle();
  char buffer[64];
  struct Case {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  const auto text = [](const char* s) { return reinterpret_cast<LPARAM>(s); };
  // The calls fail for different reasons. Most give index 5, one past the end; inserting uses 9.
  // LB_SETSEL, LB_GETSELCOUNT and LB_GETSELITEMS need a multiple-selection box. "Ant" is only the
  // beginning of an item, which an exact search does not accept, and 300 is more than the 255
  // pixels an item height may have.
  const Case listCases[] = {
      {LB_GETTEXT, 5, reinterpret_cast<LPARAM>(buffer)}, {LB_GETTEXTLEN, 5, 0}, {LB_GETITEMDATA, 5, 0},
      {LB_SETITEMDATA, 5, 1}, {LB_DELETESTRING, 5, 0}, {LB_INSERTSTRING, 9, text("x")}, {LB_SETCURSEL, 5, 0},
      {LB_GETITEMRECT, 5, 0}, {LB_SETTOPINDEX, 5, 0}, {LB_GETSEL, 5, 0}, {LB_SETSEL, 1, 0}, {LB_GETSELCOUNT, 0, 0},
      {LB_GETSELITEMS, 1, 0}, {LB_FINDSTRING, static_cast<WPARAM>(-1), text("Z")},
      {LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text("Ant")}, {LB_SELECTSTRING, static_cast<WPARAM>(-1), text("Z")},
      {LB_SETITEMHEIGHT, 0, 300}, {LB_GETTEXT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(buffer)}};
  // The message number is printed in hex to show which row failed.
  for (const Case& c : listCases) EXPECT_EQ(SendMessage(lb, c.msg, c.wParam, c.lParam), LB_ERR) << std::hex << c.msg;
  EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 5);  // nothing was added or removed
  // Starting at -1 searches from the first item; "ca" matches the beginning of "Caesar" in any
  // case.
  EXPECT_EQ(SendMessage(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), text("ca")), 2);
  EXPECT_EQ(SendMessage(lb, LB_FINDSTRINGEXACT, 2, text("anton")), 0);  // wraps round, ignores case
  EXPECT_THROW(l->Items()->Strings(5), EStringListError);

  TComboBox* c = NewCombo(csDropDownList);
  HWND cb = c->Handle();
  // Index 4 is one past the end here. The edit selection and text limit messages fail because this
  // style has no edit, and "ein" is only the beginning of "eins".
  const Case comboCases[] = {
      {CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(buffer)}, {CB_GETLBTEXTLEN, 4, 0}, {CB_GETITEMDATA, 4, 0},
      {CB_SETITEMDATA, 4, 1}, {CB_DELETESTRING, 4, 0}, {CB_INSERTSTRING, 9, text("x")}, {CB_SETCURSEL, 4, 0},
      {CB_FINDSTRING, static_cast<WPARAM>(-1), text("x")}, {CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text("ein")},
      {CB_SELECTSTRING, static_cast<WPARAM>(-1), text("x")}, {CB_SETEDITSEL, 0, 0}, {CB_GETEDITSEL, 0, 0},
      {CB_LIMITTEXT, 5, 0}, {CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 0}};
  for (const Case& k : comboCases) EXPECT_EQ(SendMessage(cb, k.msg, k.wParam, k.lParam), CB_ERR) << std::hex << k.msg;
  // No failed message may select an item or change the count.
  EXPECT_EQ(c->ItemIndex(), -1);
  EXPECT_EQ(SendMessage(cb, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessage(cb, CB_SETDROPPEDWIDTH, 200, 0), 200);
  EXPECT_EQ(SendMessage(cb, CB_GETDROPPEDWIDTH, 0, 0), 200);
  COMBOBOXINFO info;
  ASSERT_TRUE(SendMessage(cb, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)));
  EXPECT_EQ(info.hwndCombo, cb);
  EXPECT_EQ(info.hwndItem, nullptr);  // a list-only combo box has no edit
  EXPECT_NE(info.hwndList, nullptr);
}

TEST_F(StdCtrlsListTest, ListBoxSelectsByMouseAndKeysAndKeepsItemsWithoutAWindow) {
  // With an owner but no parent the box has no window yet, so it must keep the items, their order
  // and the selection itself.
  auto* l = new TListBox(form_.get());
  l->SetSorted(true);
  for (const char* s : {"Dora", "anton", "Caesar", "Berta"}) l->Items()->Add(s);
  l->SetItemIndex(1);
  l->SetBounds(10, 10, 120, 100);
  l->SetParent(form_.get());  // the window is made now and takes the items
  // Sorting ignores case: by byte value "anton" would come after "Dora".
  EXPECT_EQ(l->Items()->Strings(0), "anton");
  EXPECT_EQ(l->Items()->Strings(3), "Dora");
  EXPECT_EQ(l->ItemIndex(), 1);

  int clicks = 0, dblClicks = 0;
  l->OnClick = [&](TObject*) { ++clicks; };
  l->OnDblClick = [&](TObject*) { ++dblClicks; };
  TRect r = l->ItemRect(2);
  Click(l->Handle(), POINT{5, r.top + 2});
  EXPECT_EQ(l->ItemIndex(), 2);
  EXPECT_EQ(clicks, 1);
  Press(VK_DOWN);
  EXPECT_EQ(l->ItemIndex(), 3);
  EXPECT_EQ(clicks, 2);
  Press(VK_HOME);
  EXPECT_EQ(l->ItemIndex(), 0);
  // r still holds the rectangle of item 2.
  SendMessage(l->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, r.top + 2));
  EXPECT_EQ(dblClicks, 1);
  l->SetItemIndex(3);  // set in code: no click
  // The mouse click, Down and Home make three; the double-click message adds to dblClicks only.
  EXPECT_EQ(clicks, 3);

  // The items must survive this change of style, and the selections are made after it.
  l->SetMultiSelect(true);
  l->SetSelected(0, true);
  l->SetSelected(2, true);
  EXPECT_EQ(l->SelCount(), 2);
  EXPECT_TRUE(l->Selected(2));
  EXPECT_FALSE(l->Selected(1));
  int sel[4] = {};
  EXPECT_EQ(SendMessage(l->Handle(), LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(sel)), 2);
  EXPECT_EQ(sel[1], 2);
  EXPECT_EQ(l->Items()->Count(), 4);  // kept across the new window
}

// The dropped-down list asks its combo box for its colours; the combo's window hands the request on to the
// parent, so a control that does not answer it keeps the window colour.
TEST_F(StdCtrlsListTest, ComboListAsksItsComboForItsColours) {
  TComboBox* c = NewCombo(csDropDownList);
  auto* plain = NewCombo(csDropDownList);
  std::vector<HWND> asked;
  TWndMethod old = c->WindowProc;
  // A COLORREF holds red in its lowest byte, so 0x00FFFF is full red and green.
  HBRUSH yellow = CreateSolidBrush(0x00FFFF);
  c->WindowProc = [&](TMessage& m) {
    if (m.Msg != WM_CTLCOLORLISTBOX) return old(m);
    asked.push_back(reinterpret_cast<HWND>(m.LParam));
    // The answer to this message is the brush that fills the list's background.
    m.Result = reinterpret_cast<LRESULT>(yellow);
  };
  for (TComboBox* combo : {c, plain}) {
    combo->SetDroppedDown(true);
    // The list has to be painted before a pixel can be read from it.
    Application->ProcessMessages();
    RECT r;
    GetClientRect(combo->ListHandle(), &r);
    HDC dc = GetDC(combo->ListHandle());
    const COLORREF inside = GetPixel(dc, r.right - 4, r.bottom - 4);  // below the items, right of any text
    ReleaseDC(combo->ListHandle(), dc);
    EXPECT_EQ(inside, combo == c ? 0x00FFFFu : GetSysColor(COLOR_WINDOW));
    combo->SetDroppedDown(false);
  }
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), c->ListHandle());
  DeleteObject(yellow);
}

TEST_F(StdCtrlsListTest, ComboBoxDropsDownSelectsByKeysAndClosesWithItsNotificationsInOrder) {
  TComboBox* c = NewCombo(csDropDownList);
  std::vector<AnsiString> events;
  c->OnDropDown = [&](TObject*) { events.push_back("drop"); };
  c->OnSelect = [&](TObject*) { events.push_back("select " + c->Text()); };
  c->OnCloseUp = [&](TObject*) { events.push_back("close"); };
  Record(c);
  c->SetFocus();
  Application->ProcessMessages();
  // Drops whatever taking the focus reported, so that the order below starts at the drop.
  codes_.clear();

  Press(VK_F4);
  EXPECT_TRUE(c->DroppedDown());
  EXPECT_TRUE(IsWindowVisible(c->ListHandle()));
  Press(VK_DOWN);
  Press(VK_DOWN);
  Press(VK_RETURN, "\r");
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_FALSE(IsWindowVisible(c->ListHandle()));
  EXPECT_EQ(c->ItemIndex(), 1);
  EXPECT_EQ(c->Text(), "zwei");
  EXPECT_EQ(events, (std::vector<AnsiString>{"drop", "select eins", "select zwei", "close"}));
  // Nothing is selected at first, so the two Downs go from -1 to 0 and to 1, each with its own
  // CBN_SELCHANGE. Enter then accepts, and the acceptance is reported before the closing.
  EXPECT_EQ(codes_, (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));

  // Alt+Down drops it; Esc puts the selection back.
  events.clear();
  codes_.clear();
  SimulateKey(nullptr, VK_MENU, true);
  Press(VK_DOWN);
  SimulateKey(nullptr, VK_MENU, false);
  Application->ProcessMessages();
  EXPECT_TRUE(c->DroppedDown());
  Press(VK_DOWN);
  Press(VK_ESCAPE, "\x1b");
  EXPECT_FALSE(c->DroppedDown());
  // Down had moved on to item 2; Esc returns to 1, the selection from before the drop.
  EXPECT_EQ(c->ItemIndex(), 1);
  EXPECT_EQ(codes_, (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}));

  // Closed: the arrows step through the items; a letter finds one.
  Press(VK_UP);
  EXPECT_EQ(c->ItemIndex(), 0);
  Press('V', "v");
  EXPECT_EQ(c->Text(), "vier");
}

TEST_F(StdCtrlsListTest, DropDownComboTakesTypedTextAndAClickIntoItsList) {
  TComboBox* c = NewCombo(csDropDown);
  int changes = 0;
  c->OnChange = [&](TObject*) { ++changes; };
  c->SetFocus();
  Application->ProcessMessages();
  // The combo passes the focus on to its inner edit, where typed characters go.
  EXPECT_EQ(GetFocus(), c->EditHandle());
  Type("drei");
  EXPECT_EQ(c->Text(), "drei");
  // One change for each of the four characters.
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(c->ItemIndex(), 2);  // the typed text names an item
  // The step starts from item 2, which the typed text matched, and so reaches item 3.
  Press(VK_DOWN);
  EXPECT_EQ(c->Text(), "vier");

  // A click on the button drops the list; a click on an item takes it and closes.
  COMBOBOXINFO info;
  SendMessage(c->Handle(), CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // rcButton is in the combo's own client coordinates, so it can serve as the click point
  // directly.
  Click(c->Handle(), POINT{info.rcButton.left + 2, info.rcButton.top + 2});
  ASSERT_TRUE(c->DroppedDown());
  RECT item;
  SendMessage(c->ListHandle(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  Click(c->ListHandle(), POINT{item.left + 3, item.top + 2});
  EXPECT_FALSE(c->DroppedDown());
  EXPECT_EQ(c->Text(), "eins");
}

}  // namespace
}  // namespace qz::ctltest
