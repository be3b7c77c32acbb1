// The page control (pages from a description, changing by click and by keyboard with OnChanging/OnChange), the
// month calendar, the date/time picker with its calendar pop-up, and in-place editing of tree nodes and list
// items.
#include "platform/controls/ComCtrls.h"
#include "platform/controls/FormReader.h"
#include "platform/rtl/DateTime.h"
#include "tests/platform_controls/ControlsTestSupport.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qz::ctltest {
namespace {

// ActivePage names TabSheet2 before the text has declared it, so the reference can be settled only
// after the later objects are read. Box1 gives the first page a control that can take the focus.
const char* const kPagesForm = R"(object PagesForm: TForm
  Left = 100
  Top = 100
  ClientWidth = 400
  ClientHeight = 300
  object PageControl1: TPageControl
    Left = 0
    Top = 0
    Width = 400
    Height = 300
    ActivePage = TabSheet2
    Align = alClient
    object TabSheet1: TTabSheet
      Caption = 'Kalkulation'
      object Box1: TKeyBox
        Left = 10
        Top = 10
      end
    end
    object TabSheet2: TTabSheet
      Caption = 'Einstellungen'
    end
    object TabSheet3: TTabSheet
      Caption = 'Dritte'
    end
  end
end
)";

// Builds the form from kPagesForm and records the page control's events in log_. An entry holds
// the event and the active page index at that moment, and allow_ is the answer OnChanging gives,
// so a test can refuse a change.
class PageControlTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form_.reset(TForm::CreateNew(nullptr));
    TFormReader reader(form_.get());
    reader.Read(kPagesForm);
    // Ends the reading before the page control is looked up and used.
    reader.Finish();
    pc_ = static_cast<TPageControl*>(form_->FindComponent("PageControl1"));
    // Runs before the page changes, so the index logged here is that of the page being left, while
    // OnChange below logs the page arrived at. Going from page 1 to page 0 gives "changing 1",
    // then "change 0".
    pc_->OnChanging = [this](TObject*, bool& allow) {
      log_.push_back("changing " + std::to_string(pc_->ActivePageIndex()));
      allow = allow_;
    };
    pc_->OnChange = [this](TObject*) { log_.push_back("change " + std::to_string(pc_->ActivePageIndex())); };
    form_->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    // The form owns the page control, so pc_ is invalid from here on. The form goes before the
    // base class tears down its own part.
    form_.reset();
    ControlsTest::TearDown();
  }
  // Presses and releases at the centre of the tab, in the page control's own coordinates. A tab
  // from 10 to 90 across is hit at 50. The messages are processed before returning, so the caller
  // can check the result at once.
  void ClickTab(int tab) {
    TRect r = pc_->TabRect(tab);
    TPoint p = Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SimulateMouse(pc_->Handle(), p, MouseAction::Down, MouseButton::Left);
    SimulateMouse(pc_->Handle(), p, MouseAction::Up, MouseButton::Left);
    Application->ProcessMessages();
  }
  void Key(UINT vk, bool ctrl, bool shift = false) {
    // The window is fetched once. Even if the key moves the focus to another page, the releases go
    // to the window that got the presses. Modifiers go down before the key and come up after it in
    // reverse order.
    HWND h = GetFocus();
    if (ctrl) SimulateKey(h, VK_CONTROL, true);
    if (shift) SimulateKey(h, VK_SHIFT, true);
    SimulateKey(h, vk, true);
    SimulateKey(h, vk, false);
    if (shift) SimulateKey(h, VK_SHIFT, false);
    if (ctrl) SimulateKey(h, VK_CONTROL, false);
    Application->ProcessMessages();
  }

  TOwned<TForm> form_;
  TPageControl* pc_ = nullptr;
  std::vector<std::string> log_;
  bool allow_ = true;
};

TEST_F(PageControlTest, DescriptionGivesPagesInOrderAndShowsTheActiveOneInsideTheFrame) {
  ASSERT_NE(pc_, nullptr);
  ASSERT_EQ(pc_->PageCount(), 3);
  EXPECT_EQ(pc_->Pages(0)->Caption(), "Kalkulation");
  EXPECT_EQ(pc_->Pages(1)->Caption(), "Einstellungen");
  EXPECT_EQ(pc_->ActivePage(), pc_->Pages(1));
  EXPECT_EQ(pc_->TabIndex(), 1);
  EXPECT_FALSE(pc_->Pages(0)->Visible());
  EXPECT_TRUE(pc_->Pages(1)->Visible());
  EXPECT_EQ(form_->FindComponent("Box1")->GetParentComponent(), pc_->Pages(0));
  TRect page = pc_->Pages(1)->BoundsRect();
  // The page must lie below the tabs and strictly inside the control on the other three sides,
  // which leaves room for the frame.
  EXPECT_GT(page.top, pc_->TabRect(0).bottom);
  EXPECT_GT(page.left, 0);
  EXPECT_LT(page.right, pc_->Width());
  EXPECT_LT(page.bottom, pc_->Height());
  // A hidden page already has the bounds of the visible one.
  EXPECT_EQ(pc_->Pages(0)->BoundsRect(), page);
  // The handlers are attached after reading, so this shows that showing the form fires no change
  // events.
  EXPECT_TRUE(log_.empty());
}

TEST_F(PageControlTest, ClickOnATabAsksFirstThenChanges) {
  ClickTab(0);
  EXPECT_EQ(pc_->ActivePageIndex(), 0);
  EXPECT_TRUE(pc_->Pages(0)->Visible());
  EXPECT_FALSE(pc_->Pages(1)->Visible());
  EXPECT_EQ(log_, (std::vector<std::string>{"changing 1", "change 0"}));
  log_.clear();
  ClickTab(0);  // the active tab: nothing to change
  EXPECT_TRUE(log_.empty());
}

TEST_F(PageControlTest, RefusedChangeKeepsThePageAndSkipsOnChange) {
  allow_ = false;
  ClickTab(2);
  EXPECT_EQ(pc_->ActivePageIndex(), 1);
  // The question was asked and refused, so no "change" entry follows it.
  EXPECT_EQ(log_, std::vector<std::string>{"changing 1"});
  log_.clear();
  pc_->SetFocus();
  // The keyboard has to ask in the same way as the click does.
  Key(VK_TAB, true);
  EXPECT_EQ(pc_->ActivePageIndex(), 1);
  EXPECT_EQ(log_, std::vector<std::string>{"changing 1"});
}

TEST_F(PageControlTest, CtrlTabCyclesForwardAndBackAndArrowsMoveOnTheFocusedControl) {
  pc_->SetFocus();
  ASSERT_TRUE(pc_->Focused());
  // The path from page 1 is 2, then 0 by wrapping forward, then 2 by wrapping back with Shift,
  // then 1 with the left arrow. Each step asks and then reports, which makes the eight log entries
  // at the end.
  Key(VK_TAB, true);
  EXPECT_EQ(pc_->ActivePageIndex(), 2);
  Key(VK_TAB, true);
  EXPECT_EQ(pc_->ActivePageIndex(), 0);  // wraps around
  Key(VK_TAB, true, true);
  EXPECT_EQ(pc_->ActivePageIndex(), 2);
  Key(VK_LEFT, false);
  EXPECT_EQ(pc_->ActivePageIndex(), 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"changing 1", "change 2", "changing 2", "change 0", "changing 0",
                                            "change 2", "changing 2", "change 1"}));
}

TEST_F(PageControlTest, CtrlTabFromAControlOnThePageAndHiddenTabsAreSkipped) {
  // Box1 lies on page 0, so that page has to be shown before the box can take the focus.
  pc_->SetActivePageIndex(0);
  auto* box = static_cast<TWinControl*>(form_->FindComponent("Box1"));
  pc_->Pages(1)->SetTabVisible(false);
  box->SetFocus();
  ASSERT_TRUE(box->Focused());
  Key(VK_TAB, true);
  EXPECT_EQ(pc_->ActivePageIndex(), 2);
  // The page index counts hidden pages too, but the tab index does not: with page 1 hidden, page 2
  // is tab 1.
  EXPECT_EQ(pc_->TabIndex(), 1);
  // The box's page is no longer shown, so the focus cannot stay there.
  EXPECT_FALSE(box->Focused());
}

TEST_F(PageControlTest, CodeChangesFireNoEventsAndShowingASheetActivatesIt) {
  pc_->SetActivePageIndex(2);
  pc_->Pages(0)->Show();
  EXPECT_EQ(pc_->ActivePageIndex(), 0);
  pc_->SetTabIndex(1);
  EXPECT_EQ(pc_->ActivePageIndex(), 1);
  EXPECT_TRUE(log_.empty());
  // Hiding the active tab moves on to the next page; freeing a sheet removes its page.
  pc_->Pages(1)->SetTabVisible(false);
  EXPECT_EQ(pc_->ActivePageIndex(), 2);
  // Page 2 is active and page 1 is hidden, so page 0 is the one left to activate. The hidden page
  // still counts, which leaves a PageCount of 2.
  pc_->Pages(2)->Free();
  EXPECT_EQ(pc_->PageCount(), 2);
  EXPECT_EQ(pc_->ActivePageIndex(), 0);
}

TEST_F(PageControlTest, SelectedTabStandsOutOfTheRow) {
  PixelBuffer img = RenderControl(pc_);
  TRect active = pc_->TabRect(1), other = pc_->TabRect(0);
  // The active tab's top edge is raised above the row: a highlight line above the other tabs' tops.
  std::uint32_t face = Rgb(ColorToRGB(clBtnFace));
  // Looks at the single row of pixels just above each tab, since a rectangle's bottom is
  // exclusive. The 4 pixels cut off at either end keep the corners and the neighbouring tab out of
  // the count.
  EXPECT_GT(CountOther(img, Rect(active.left + 4, active.top - 1, active.right - 4, active.top), face), 10);
  EXPECT_EQ(CountOther(img, Rect(other.left + 4, other.top - 1, other.right - 4, other.top), face), 0);
}

// The comparisons are strict, so rectangles that merely touch do not overlap: one ending at 100
// and another starting at 100 give false. Tabs and page may therefore share an edge.
bool Overlap(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Tabs at the bottom, at the left and as buttons: each tab is found at its centre and changes the page, the
// page lies beside the tabs, and the picture matches its reference. Probes that a wrong reference fails: the
// selected tab stands out on the side away from the page, the selected button is sunk (its top edge dark).
TEST_F(PageControlTest, TabsFollowTabPositionAndStyle) {
  const std::uint32_t face = Rgb(ColorToRGB(clBtnFace));
  struct TCase {
    const char* name;
    TTabPosition position;
    TTabStyle style;
  } cases[] = {{"tabs-bottom", tpBottom, tsTabs}, {"tabs-left", tpLeft, tsTabs}, {"tabs-buttons", tpTop, tsButtons}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    pc_->SetTabPosition(c.position);
    pc_->SetStyle(c.style);
    // Page 1 is active when a case begins, because the fixture starts there and each round sets it
    // again below. The click on tab 0 is thus a real change in every case.
    for (int tab = 0; tab < 3; ++tab) {
      ClickTab(tab);
      EXPECT_EQ(pc_->ActivePageIndex(), tab);
      const TRect page = pc_->ActivePage()->BoundsRect(), r = pc_->TabRect(tab);
      EXPECT_FALSE(Overlap(page, r));
      // The side to test follows the position: tabs below the page, to its left, or above it for
      // the button case.
      EXPECT_TRUE(c.position == tpBottom ? r.top >= page.bottom : c.position == tpLeft ? r.right <= page.left : r.bottom <= page.top);
    }
    // The picture and the probes below expect tab 1 to be the selected one.
    pc_->SetActivePageIndex(1);
    Application->ProcessMessages();
    PixelBuffer img = RenderControl(pc_), reference;
    // The last argument grows with the picture, one for every 500 pixels, so 400 by 300 gives 240.
    // Without a match the probes are skipped and the next case goes on.
    if (!MatchesReferenceImage(img, (std::string(QZ_TAB_IMAGES "/") + c.name + ".png").c_str(), reference, img.width * img.height / 500))
      continue;
    const TRect active = pc_->TabRect(1), other = pc_->TabRect(0);
    for (const PixelBuffer* p : {&img, &reference}) {
      if (c.position == tpBottom) {
        // The bottom coordinate is exclusive, so this strip is the first row of pixels below the
        // tab.
        EXPECT_GT(CountOther(*p, Rect(active.left + 4, active.bottom, active.right - 4, active.bottom + 1), face), 10);
        EXPECT_EQ(CountOther(*p, Rect(other.left + 4, other.bottom, other.right - 4, other.bottom + 1), face), 0);
      } else if (c.position == tpLeft) {
        // The same probe turned sideways: the column just left of the tab, with 4 pixels cut off
        // at the top and bottom.
        EXPECT_GT(CountOther(*p, Rect(active.left - 1, active.top + 4, active.left, active.bottom - 4), face), 8);
        EXPECT_EQ(CountOther(*p, Rect(other.left - 1, other.top + 4, other.left, other.bottom - 4), face), 0);
      } else {
        const std::uint32_t shadow = Rgb(ColorToRGB(clBtnShadow));
        // One pixel in the middle of the top edge decides: shadow colour for the sunk button,
        // another colour for a raised one.
        EXPECT_EQ(Rgb(*p, (active.left + active.right) / 2, active.top), shadow);
        EXPECT_NE(Rgb(*p, (other.left + other.right) / 2, other.top), shadow);
      }
    }
  }
}

// The tab control places its tabs and its client area the same way.
TEST_F(PageControlTest, TabControlTabsFollowTabPositionAndStyle) {
  auto* tabs = new TTabControl(form_.get());
  tabs->SetParent(form_.get());
  tabs->SetBounds(0, 0, 300, 200);
  tabs->Tabs()->SetCommaText("Eins,Zwei,Drei");
  auto* area = new TKeyBox(form_.get());  // fills the client area
  area->SetParent(tabs);
  area->SetAlign(alClient);
  // The eight combinations are set one after another on the same control, so each also has to undo
  // the layout before it.
  for (TTabPosition position : {tpTop, tpBottom, tpLeft, tpRight}) {
    for (TTabStyle style : {tsTabs, tsFlatButtons}) {
      SCOPED_TRACE(std::to_string(position) + " " + std::to_string(style));
      tabs->SetTabPosition(position);
      tabs->SetStyle(style);
      const TRect client = area->BoundsRect();
      // An area shrunk to nothing could pass the overlap checks below, so its width is checked
      // first.
      EXPECT_GT(RectWidth(client), 100);
      for (int i = 0; i < 3; ++i) {
        const TRect r = tabs->TabRect(i);
        const TPoint centre = Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // Asks the control directly instead of clicking, so the page control on the same form
        // plays no part.
        EXPECT_EQ(tabs->IndexOfTabAt(centre.x, centre.y), i);
        EXPECT_FALSE(Overlap(client, r));
      }
      const TRect first = tabs->TabRect(0);
      const bool onSide = position == tpTop ? first.bottom <= client.top : position == tpBottom ? first.top >= client.bottom
                          : position == tpLeft ? first.right <= client.left : first.left >= client.right;
      EXPECT_TRUE(onSide);
    }
  }
}

// ---- date/time picker -----------------------------------------------------------------------------------------

class DatePickerTest : public ControlsTest {
 protected:
  // The starting value is set before OnChange is attached, so changes_ counts just what a test
  // causes. The picker gets the focus after the form is shown.
  void SetUp() override {
    ControlsTest::SetUp();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(50, 50, 300, 200);
    picker_ = new TDateTimePicker(form_.get());
    picker_->SetParent(form_.get());
    picker_->SetBounds(10, 10, 150, 21);
    // Date and time add up to one value, with the days as the whole part and the time as a
    // fraction: 13:30 adds 0.5625.
    picker_->SetDateTime(EncodeDate(2024, 2, 28) + EncodeTime(13, 30, 0, 0));
    picker_->OnChange = [this](TObject*) { ++changes_; };
    picker_->OnDropDown = [this](TObject*) { log_.push_back("dropdown"); };
    picker_->OnCloseUp = [this](TObject*) { log_.push_back("closeup"); };
    form_->Show();
    picker_->SetFocus();
    Application->ProcessMessages();
  }
  void TearDown() override {
    form_.reset();
    ControlsTest::TearDown();
  }
  // Sends the key to the picker itself, whatever has the focus. The text is the character the key
  // types and stays empty for keys such as the arrows.
  void Key(UINT vk, const AnsiString& text = AnsiString()) {
    SimulateKey(picker_->Handle(), vk, true, text);
    SimulateKey(picker_->Handle(), vk, false);
    Application->ProcessMessages();
  }
  TOwned<TForm> form_;
  TDateTimePicker* picker_ = nullptr;
  int changes_ = 0;
  std::vector<std::string> log_;
};

TEST_F(DatePickerTest, ArrowsStepTheChosenPartAndDigitsTypeIt) {
  EXPECT_EQ(picker_->Text(), "28.02.2024");
  Key(VK_UP);  // the day first (dd.MM.yyyy): 29th of February in a leap year
  EXPECT_EQ(picker_->Text(), "29.02.2024");
  // Going up from the last day returns to the 1st and leaves the month at 02.
  Key(VK_UP);  // wraps within the month
  EXPECT_EQ(picker_->Text(), "01.02.2024");
  Key(VK_RIGHT);
  Key(VK_DOWN);  // the month
  EXPECT_EQ(picker_->Text(), "01.01.2024");
  Key(VK_RIGHT);
  // The virtual key codes of the digits equal their character codes, so '1' is sent as key '1'
  // together with its text.
  for (char c : std::string("1999")) Key('0' + (c - '0'), AnsiString(1, c));
  EXPECT_EQ(picker_->Text(), "01.01.1999");
  EXPECT_EQ(picker_->Time(), EncodeTime(13, 30, 0, 0));  // the time part is kept
  // Three arrow steps changed the value, and the four digits of the year count as one change
  // together. Moving to another part counts as none.
  EXPECT_EQ(changes_, 4);
}

TEST_F(DatePickerTest, TimeKindShowsAndStepsTheTime) {
  picker_->SetKind(dtkTime);
  EXPECT_EQ(picker_->Text(), "13:30:00");
  // Moves from the hours to the minutes, so the next key turns 13:30 into 13:29.
  Key(VK_RIGHT);
  Key(VK_DOWN);
  EXPECT_EQ(picker_->Text(), "13:29:00");
  EXPECT_EQ(picker_->Date(), EncodeDate(2024, 2, 28));
}

TEST_F(DatePickerTest, F4OpensTheCalendarAndAClickOnADayTakesIt) {
  Key(VK_F4);
  ASSERT_TRUE(picker_->DroppedDown());
  TMonthCalendar* cal = picker_->Calendar();
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(cal->Date(), EncodeDate(2024, 2, 28));
  EXPECT_EQ(log_, std::vector<std::string>{"dropdown"});
  // Find the cell of the 14th and click it.
  TPoint cell{-1, -1};
  // Scans the calendar in steps of 2 pixels until a point belongs to the wanted day. The first hit
  // lies near the cell's top left corner, so 3 pixels are added each way to click inside: a hit at
  // 40, 60 is clicked at 43, 63. A negative x means not found yet and keeps both loops going.
  for (int y = 0; y < cal->Height() && cell.x < 0; y += 2)
    for (int x = 0; x < cal->Width() && cell.x < 0; x += 2)
      if (cal->DayAt(x, y) == EncodeDate(2024, 2, 14)) cell = Point(x + 3, y + 3);
  ASSERT_GE(cell.x, 0);
  SimulateMouse(cal->Handle(), cell, MouseAction::Down, MouseButton::Left);
  SimulateMouse(cal->Handle(), cell, MouseAction::Up, MouseButton::Left);
  // The pop-up may close only when later messages are handled, so the test pumps until it has.
  ASSERT_TRUE(PumpUntil([&] { return !picker_->DroppedDown(); }));
  EXPECT_EQ(picker_->Date(), EncodeDate(2024, 2, 14));
  EXPECT_EQ(picker_->Time(), EncodeTime(13, 30, 0, 0));
  EXPECT_EQ(log_, (std::vector<std::string>{"dropdown", "closeup"}));
  EXPECT_EQ(changes_, 1);
}

TEST_F(DatePickerTest, EscapeInTheCalendarKeepsTheDate) {
  picker_->DropDown();
  TMonthCalendar* cal = picker_->Calendar();
  ASSERT_NE(cal, nullptr);
  // The keys go to the calendar's own window, not to the picker's.
  SimulateKey(cal->Handle(), VK_RIGHT, true);
  SimulateKey(cal->Handle(), VK_RIGHT, false);
  Application->ProcessMessages();
  // The calendar has moved on to the 29th, but the picker must not take that day before it is
  // confirmed.
  EXPECT_EQ(cal->Date(), EncodeDate(2024, 2, 29));
  SimulateKey(cal->Handle(), VK_ESCAPE, true);
  SimulateKey(cal->Handle(), VK_ESCAPE, false);
  ASSERT_TRUE(PumpUntil([&] { return !picker_->DroppedDown(); }));
  EXPECT_EQ(picker_->Date(), EncodeDate(2024, 2, 28));
  EXPECT_EQ(changes_, 0);
}

// Puts a tree, a list and a plain control on one form. The plain control is there to take the
// focus away from an open editor. The form owns them, so the pointers end with it in TearDown.
class InplaceEditTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 400, 300);
    tree_ = new TTreeView(form_.get());
    tree_->SetParent(form_.get());
    tree_->SetBounds(0, 0, 190, 200);
    list_ = new TListView(form_.get());
    list_->SetParent(form_.get());
    list_->SetBounds(200, 0, 190, 200);
    list_->SetViewStyle(vsList);
    other_ = new TKeyBox(form_.get());
    other_->SetParent(form_.get());
    other_->SetBounds(0, 220, 50, 30);
    form_->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    form_.reset();
    ControlsTest::TearDown();
  }
  TOwned<TForm> form_;
  TTreeView* tree_ = nullptr;
  TListView* list_ = nullptr;
  TKeyBox* other_ = nullptr;
};

// Enter and focus loss write the typed text, Esc keeps the old one; each way the editor closes.
TEST_F(InplaceEditTest, EnterAndFocusLossCommitAndEscapeCancels) {
  TTreeNode* node = tree_->Items()->AddChild(nullptr, "Alt");
  TListItem* item = list_->Items()->Add();
  item->SetCaption("Alt");
  // Gives the tree node and the list item one shape, so that the same steps run on both. The
  // lambdas refer to the local node and item, which must outlive the loops. Two views with three
  // endings make six rounds.
  struct TView {
    const char* name;
    std::function<bool()> edit;
    std::function<AnsiString()> text;
    std::function<TViewTextEdit*()> editor;
  } views[] = {{"tree", [&] { return node->EditText(); }, [&] { return node->Text(); }, [&] { return tree_->Editor(); }},
               {"list", [&] { return item->EditCaption(); }, [&] { return item->Caption(); }, [&] { return list_->Editor(); }}};
  struct TEnd {
    const char* name;
    std::function<void()> end;
    AnsiString expected;
  } ends[] = {{"Enter", [] { PressKey(VK_RETURN); }, "Neu"},
              {"Esc", [] { PressKey(VK_ESCAPE); }, "Alt"},
              {"focus loss", [&] { other_->SetFocus(); Application->ProcessMessages(); }, "Neu"}};
  for (const TView& v : views) {
    for (const TEnd& e : ends) {
      SCOPED_TRACE(std::string(v.name) + " " + e.name);
      ASSERT_TRUE(v.edit());
      ASSERT_NE(v.editor(), nullptr);
      EXPECT_EQ(v.editor()->Text(), v.text());
      EXPECT_TRUE(v.editor()->Focused());
      // The result is expected to be "Neu" and not "AltNeu", so typing has to replace the whole
      // text the editor opened with.
      TypeText("Neu");
      EXPECT_EQ(v.text(), "Alt");  // nothing is written while typing
      e.end();
      EXPECT_EQ(v.text(), e.expected);
      EXPECT_EQ(v.editor(), nullptr);
      // Puts the old text back for the next round, which compares with "Alt" again.
      node->SetText("Alt"), item->SetCaption("Alt");
    }
  }
}

TEST_F(InplaceEditTest, ADeletedNodeOrFreedViewClosesTheEditorAndHiddenViewsRefuse) {
  TTreeNode* parent = tree_->Items()->AddChild(nullptr, "Eltern");
  TTreeNode* child = tree_->Items()->AddChild(parent, "Kind");
  ASSERT_TRUE(child->EditText());
  TypeText("x");
  // Deletes the parent while the child is being edited, so the editor has to notice the loss of a
  // node that was not deleted directly.
  parent->Delete();  // the child goes with it
  EXPECT_EQ(tree_->Editor(), nullptr);
  other_->SetFocus();  // no write into the freed node (AddressSanitizer watches)
  Application->ProcessMessages();

  TListItem* item = list_->Items()->Add();
  ASSERT_TRUE(item->EditCaption());
  item->Delete();
  EXPECT_EQ(list_->Editor(), nullptr);
  ASSERT_TRUE(list_->Items()->Add()->EditCaption());
  // list_ points to a freed object from here on. The form owned the list and has to forget it now,
  // or TearDown would free it a second time.
  delete list_;  // with its items and the open editor
  Application->ProcessMessages();

  TTreeNode* node = tree_->Items()->AddChild(nullptr, "Knoten");
  tree_->SetVisible(false);
  EXPECT_FALSE(node->EditText());
  tree_->SetVisible(true);
  // A view without a parent has no place to show an editor, so editing is refused although the
  // view is set visible.
  tree_->SetParent(nullptr);
  EXPECT_FALSE(node->EditText());
  tree_->SetParent(form_.get());
  // The earlier refusals leave nothing behind: back on the form, the same node can be edited.
  EXPECT_TRUE(node->EditText());
}

}  // namespace
}  // namespace qz::ctltest
