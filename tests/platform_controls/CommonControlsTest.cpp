// The tab control, status bar, track and progress bars, tree and list views, tool buttons, the calendar's
// colours, the check list box and the splitter: their items, selection, painting, mouse and keys.
#include "platform/controls/CheckLst.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/ToolBars.h"
#include "tests/platform_controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::ctltest {
namespace {

// Puts controls on a shown form, drives them with simulated mouse and keyboard input, and checks
// their state, the events they raise and the pixels they paint. A test creates its controls
// through Add, which makes the form their owner and parent. Mouse, Click and Key send the input
// and then process the waiting messages, so an expectation may follow at once. Painting is checked
// by counting the pixels of a rectangle that differ from a given colour, with face_ and highlight_
// as the usual references.
class CommonControlsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 400, 300);
    form_->Show();
  }
  // The form goes first, and the controls it owns with it, while the base fixture's set-up still
  // stands.
  void TearDown() override {
    form_.reset();
    ControlsTest::TearDown();
  }
  template <class T>
  T* Add(int x, int y, int w, int h) {
    // The form owns the control, so the returned pointer is only borrowed and a test needs no
    // delete of its own.
    auto* c = new T(form_.get());
    c->SetParent(form_.get());
    c->SetBounds(x, y, w, h);
    return c;
  }
  // Mouse actions at a point of the control (graphic controls through their parent's window).
  void Mouse(TControl* c, int x, int y, MouseAction action) {
    // A control without a window cannot receive the message itself, so its point is shifted by its
    // position into the parent's coordinates: x = 1 on a splitter at Left 100 becomes 101. The
    // position is read anew at each call, so the same x means another place once the control has
    // moved.
    auto* win = dynamic_cast<TWinControl*>(c);
    TPoint p = win ? Point(x, y) : Point(c->Left() + x, c->Top() + y);
    SimulateMouse(win ? win->Handle() : c->Parent()->Handle(), p, action);
    Application->ProcessMessages();
  }
  void Click(TControl* c, int x, int y) {
    Mouse(c, x, y, MouseAction::Down);
    Mouse(c, x, y, MouseAction::Up);
  }
  // Focus is set first because the keys are meant for the focused control. The text goes with the
  // press only, not with the release.
  void Key(TWinControl* c, UINT vk, const AnsiString& text = AnsiString()) {
    c->SetFocus();
    SimulateKey(c->Handle(), vk, true, text);
    SimulateKey(c->Handle(), vk, false);
    Application->ProcessMessages();
  }
  static TPoint Centre(const TRect& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  const std::uint32_t face_ = Rgb(ColorToRGB(clBtnFace));
  const std::uint32_t highlight_ = Rgb(ColorToRGB(clHighlight));
  TOwned<TForm> form_;
};

TEST_F(CommonControlsTest, TabControlChangesByClickAndKeysUnlessRefused) {
  auto* tabs = Add<TTabControl>(0, 0, 300, 200);
  // Three entries make three tabs, and the first is selected without being asked for.
  tabs->Tabs()->SetCommaText("Eins,Zwei,Drei");
  EXPECT_EQ(tabs->TabIndex(), 0);
  auto* child = new TTestPanel(form_.get());
  child->SetParent(tabs);
  child->SetAlign(alClient);
  EXPECT_GT(child->Top(), tabs->TabRect(0).bottom);  // the area lies below the tabs

  std::vector<std::string> log;
  bool allow = true;
  // The handler answers through the reference a, so changing allow later in the test switches
  // refusal on without a new handler. Logging TabIndex shows which index is current while each
  // event runs.
  tabs->OnChanging = [&](TObject*, bool& a) { log.push_back("changing " + std::to_string(tabs->TabIndex())); a = allow; };
  tabs->OnChange = [&](TObject*) { log.push_back("change " + std::to_string(tabs->TabIndex())); };
  TPoint p = Centre(tabs->TabRect(2));
  Click(tabs, p.x, p.y);
  // OnChanging still sees the old index 0, OnChange already the new index 2.
  EXPECT_EQ(log, (std::vector<std::string>{"changing 0", "change 2"}));
  Key(tabs, VK_LEFT);
  EXPECT_EQ(tabs->TabIndex(), 1);
  allow = false;
  Key(tabs, VK_RIGHT);
  EXPECT_EQ(tabs->TabIndex(), 1);
  // The refused key ends the log with the question: no "change" entry follows it.
  EXPECT_EQ(log.back(), "changing 1");

  // The selected tab stands out of the row.
  PixelBuffer img = RenderControl(tabs);
  // The probe is the single pixel row above each tab's rectangle, 4 pixels in from both sides. The
  // selected tab paints there, its neighbour leaves the face colour.
  TRect active = tabs->TabRect(1), other = tabs->TabRect(0);
  EXPECT_GT(CountOther(img, Rect(active.left + 4, active.top - 1, active.right - 4, active.top), face_), 10);
  EXPECT_EQ(CountOther(img, Rect(other.left + 4, other.top - 1, other.right - 4, other.top), face_), 0);
  tabs->Tabs()->Clear();
  EXPECT_EQ(tabs->TabIndex(), -1);
}

TEST_F(CommonControlsTest, StatusBarPanelsShareTheWidthAndDrawTheirTexts) {
  auto* bar = Add<TStatusBar>(0, 0, 300, 20);
  EXPECT_EQ(bar->Align(), alBottom);
  TStatusPanel* first = bar->Panels()->Add();
  first->SetWidth(100);
  TStatusPanel* second = bar->Panels()->Add();
  second->SetText("Bereit");
  second->SetStyle(psText);
  // A panel 100 wide has a rectangle that ends at 98, which leaves 2 pixels before the next panel.
  // The top 2 pixels of the bar are outside the rectangle too.
  EXPECT_EQ(bar->PanelRect(0), Rect(0, 2, 98, bar->ClientHeight()));
  EXPECT_EQ(bar->PanelRect(1).right, bar->ClientWidth());  // the last panel takes the rest
  PixelBuffer img = RenderControl(bar);
  EXPECT_GT(CountOther(img, Rect(104, 5, 150, 16), face_), 10);
  // The first panel has no text, so its inside must stay plain.
  EXPECT_EQ(CountOther(img, Rect(4, 5, 90, 16), face_), 0);

  TRect drawn{};
  first->SetStyle(psOwnerDraw);
  bar->OnDrawPanel = [&](TStatusBar*, TStatusPanel* panel, const TRect& r) {
    if (panel == first) drawn = r;
  };
  RenderControl(bar);
  // The handler gets the panel's rectangle less 3 pixels at the left and right and 1 at the top
  // and bottom: 0..98 becomes 3..95, and the top 2 becomes 3.
  EXPECT_EQ(drawn, Rect(3, 3, 95, bar->ClientHeight() - 1));
  // In simple mode the text starts at the bar's left edge, in the area that the first panel left
  // plain before.
  bar->SetSimplePanel(true);
  bar->SetSimpleText("Einfach");
  img = RenderControl(bar);
  EXPECT_GT(CountOther(img, Rect(2, 5, 40, 16), face_), 10);
}

TEST_F(CommonControlsTest, TrackBarMovesByKeysClicksAndDragging) {
  auto* bar = Add<TTrackBar>(10, 10, 150, 45);
  int changes = 0;
  bar->OnChange = [&](TObject*) { ++changes; };
  // Each entry starts from the position the one before left, in the range 0 to 10 with steps of 1
  // and pages of 2: 0, 1, 3, 10, 10, 8, 7, 0, 0. Down at 10 and Left at 0 change nothing, so eight
  // keys give six changes.
  const std::vector<std::pair<UINT, int>> keys{{VK_RIGHT, 1}, {VK_NEXT, 3}, {VK_END, 10}, {VK_DOWN, 10},
                                               {VK_PRIOR, 8}, {VK_UP, 7},   {VK_HOME, 0}, {VK_LEFT, 0}};
  for (const auto& [vk, position] : keys) {
    Key(bar, vk);
    EXPECT_EQ(bar->Position(), position) << vk;
  }
  EXPECT_EQ(changes, 6);  // none where the position stays

  // A click on the channel moves a page toward the point; dragging the thumb follows the mouse.
  TPoint end = Centre(bar->ThumbRect());
  // The point keeps the thumb's height but lies near the right end, far from the thumb at position
  // 0. One click still moves only one page, from 0 to 2.
  end.x = bar->ClientWidth() - 5;
  Click(bar, end.x, end.y);
  EXPECT_EQ(bar->Position(), 2);
  TPoint thumb = Centre(bar->ThumbRect());
  Mouse(bar, thumb.x, thumb.y, MouseAction::Down);
  // The same point that gave a single page by a click gives the maximum when the thumb is dragged
  // there.
  Mouse(bar, end.x, thumb.y, MouseAction::Move);
  Mouse(bar, end.x, thumb.y, MouseAction::Up);
  EXPECT_EQ(bar->Position(), 10);

  // The limits pull the other values along: Max 5 brings the position down from 10 to 5, then Min
  // 8 lifts both Max and the position to 8.
  bar->SetMax(5);
  EXPECT_EQ(bar->Position(), 5);
  bar->SetMin(8);
  EXPECT_EQ(bar->Max(), 8);
  EXPECT_EQ(bar->Position(), 8);
  // Turning the bar swaps its sides, 150 by 45 into 45 by 150.
  bar->SetOrientation(trVertical);
  EXPECT_EQ(bar->Width(), 45);
  EXPECT_EQ(bar->Height(), 150);
}

TEST_F(CommonControlsTest, ProgressBarFillsToThePositionAndStepsRound) {
  auto* bar = Add<TProgressBar>(10, 10, 104, 16);
  bar->SetPosition(50);
  // With 2 pixels of edge on each side, 104 leaves 100 pixels for 100 positions, so position 50
  // ends at 2 + 50 = 52.
  EXPECT_EQ(bar->BarRect(), Rect(2, 2, 52, 14));
  bar->SetSmooth(true);
  PixelBuffer img = RenderControl(bar);
  EXPECT_EQ(CountOther(img, Rect(2, 2, 52, 14), highlight_), 0);
  // The check starts at 53, just past the filled part, and expects the bar's own colour without a
  // single stray pixel.
  EXPECT_EQ(CountOther(img, Rect(53, 2, 100, 14), Rgb(ColorToRGB(bar->Color()))), 0);
  bar->SetSmooth(false);
  img = RenderControl(bar);
  EXPECT_GT(CountOther(img, Rect(2, 2, 52, 14), highlight_), 0);  // gaps between the blocks

  bar->SetStep(30);
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 80);
  // 80 + 30 = 110 lies past Max. The range 0 to 100 holds 101 values, so the position becomes 110
  // - 101 = 9. A direct SetPosition(500) is cut to 100 instead of going round.
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 9);  // past Max it starts again from Min
  bar->SetPosition(500);
  EXPECT_EQ(bar->Position(), 100);
  bar->SetOrientation(TProgressBarOrientation::pbVertical);
  // At position 100 the filled part is the whole inside. The bar keeps its 104 by 16 size here,
  // unlike the track bar, which swaps its sides.
  EXPECT_EQ(bar->BarRect(), Rect(2, 2, 102, 14));
}

TEST_F(CommonControlsTest, TreeViewSelectsExpandsAndPaintsItsRows) {
  auto* tree = Add<TTreeView>(10, 10, 200, 150);
  TTreeNode* a = tree->Items()->AddChild(nullptr, "Alpha");
  TTreeNode* a1 = tree->Items()->AddChild(a, "Alpha 1");
  tree->Items()->AddChild(a, "Alpha 2");
  // Add makes a sibling of the given node, AddChild a child. Items count in tree order with
  // collapsed children included, so Beta is item 3 behind Alpha's two children, while only two
  // rows are visible.
  TTreeNode* b = tree->Items()->Add(a, "Beta");
  EXPECT_EQ(tree->Items()->Count(), 4);
  EXPECT_EQ(tree->Items()->Item(3), b);
  EXPECT_EQ(tree->VisibleNodes(), (std::vector<TTreeNode*>{a, b}));
  std::vector<TTreeNode*> changes;
  tree->OnChange = [&](TObject*, TTreeNode* node) { changes.push_back(node); };

  // Rows begin 2 pixels below the top, so the middle of row i is at 2 + i * h + h / 2.
  const int h = tree->RowHeight();
  Click(tree, 60, 2 + h + h / 2);  // the second row
  EXPECT_EQ(tree->Selected(), b);
  // The expand button sits in the first indent column. Clicking it opens the node without
  // selecting it, which the count of changes below relies on.
  Click(tree, 2 + tree->Indent() / 2, 2 + h / 2);  // the button of the first row
  EXPECT_TRUE(a->Expanded());
  EXPECT_EQ(tree->GetNodeAt(60, 2 + h + h / 2), a1);

  // From Beta, Up goes to Alpha 2 and then Alpha 1, and Left goes to the parent. The second Left
  // collapses Alpha and keeps the selection, so Down then reaches Beta directly.
  const std::vector<std::pair<UINT, TTreeNode*>> keys{{VK_UP, tree->Items()->Item(2)}, {VK_UP, a1}, {VK_LEFT, a},
                                                       {VK_LEFT, a}, {VK_DOWN, b}};
  for (const auto& [vk, selected] : keys) {
    Key(tree, vk);
    EXPECT_EQ(tree->Selected(), selected) << vk;
  }
  EXPECT_FALSE(a->Expanded());  // Left collapsed it before moving up
  // The click on Beta and four of the five keys change the selection. The Left that collapses
  // Alpha and the click on the button add nothing.
  EXPECT_EQ(changes.size(), 5u);

  PixelBuffer img = RenderControl(tree);
  const int bRow = 2 + h;
  EXPECT_GT(CountOther(img, Rect(2 + 2 * tree->Indent(), bRow, 60, bRow + h), highlight_), 0);
  // The strip holds 20 * h pixels, so a smaller count proves that some of them have the highlight
  // colour.
  EXPECT_LT(CountOther(img, Rect(2 + tree->Indent(), bRow, 2 + tree->Indent() + 20, bRow + h), highlight_), 20 * h);
  tree->FullExpand();
  EXPECT_EQ(tree->VisibleNodes().size(), 4u);
  // Deleting the selected node clears the selection; no neighbour takes it over.
  b->Delete();
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_EQ(tree->Items()->Count(), 3);
}

TEST_F(CommonControlsTest, ListViewReportRowsSelectionAndCheckBoxes) {
  auto* view = Add<TListView>(10, 10, 300, 200);
  view->SetViewStyle(vsReport);
  view->SetCheckboxes(true);
  view->Columns()->Add()->SetWidth(120);
  view->Columns()->Add()->SetCaption("Preis");
  for (const char* caption : {"Holz", "Lack", "Leim"}) {
    TListItem* item = view->Items()->Add();
    item->SetCaption(caption);
    item->SubItems()->Add("9,50");
  }
  TRect row = view->ItemRect(1);
  EXPECT_EQ(row.top, view->ItemRect(0).bottom);
  EXPECT_GT(row.top, 2 + 10);  // below the header

  Click(view, 60, Centre(row).y);
  EXPECT_EQ(view->ItemIndex(), 1);
  // The check box is taken to lie 2 to 15 pixels from the row's left edge; the click at x = 60
  // above lands on the caption.
  TPoint check = Centre(Rect(row.left + 2, row.top, row.left + 15, row.bottom));
  Click(view, check.x, check.y);
  EXPECT_TRUE(view->Items()->Item(1)->Checked());
  EXPECT_EQ(view->ItemIndex(), 1);  // a click on the check box keeps the selection
  Key(view, VK_DOWN);
  EXPECT_EQ(view->ItemIndex(), 2);
  // Space acts on the selected row, which Down has just made row 2.
  Key(view, VK_SPACE);
  EXPECT_TRUE(view->Items()->Item(2)->Checked());

  PixelBuffer img = RenderControl(view);
  TRect selected = view->ItemRect(2);
  EXPECT_GT(CountOther(img, Rect(selected.left + 40, selected.top, 120, selected.bottom), highlight_), 0);
  // Fewer than 30 differing pixels for each line of the row means that much of the strip is
  // highlighted. The check before it needs some that differ, the caption.
  EXPECT_LT(CountOther(img, Rect(selected.left + 40, selected.top + 1, 100, selected.bottom - 1), highlight_),
            30 * RectHeight(selected));
  // The first column is 120 wide, so the probe from 130 to 200 lies in the second. Row 1 is not
  // selected here, so its background is the window colour.
  EXPECT_GT(CountOther(img, Rect(130, row.top, 200, row.bottom), Rgb(ColorToRGB(clWindow))), 5);  // the sub-item

  // Row 2 is still selected, so selecting row 0 makes two. Turning multiple selection off leaves
  // just one of them.
  view->SetMultiSelect(true);
  view->Items()->Item(0)->SetSelected(true);
  EXPECT_EQ(view->SelCount(), 2);
  view->SetMultiSelect(false);
  EXPECT_EQ(view->SelCount(), 1);
  view->Items()->Delete(0);
  EXPECT_EQ(view->Items()->Count(), 2);
}

TEST_F(CommonControlsTest, ListViewIconsFillRowsOrColumns) {
  auto* view = Add<TListView>(0, 0, 200, 300);
  for (int i = 0; i < 4; ++i) view->Items()->Add()->SetCaption("Datei");
  const TRect first = view->ItemRect(0);
  // Without a chosen style the items appear as icons. In a width of 200 two fit side by side, so
  // item 2 starts the second row at the left.
  EXPECT_EQ(view->ItemRect(1).top, first.top);  // side by side
  EXPECT_EQ(view->ItemRect(2).left, first.left);  // two fit in a row
  view->IconOptions()->SetArrangement(iaLeft);
  EXPECT_EQ(view->ItemRect(1).left, first.left);  // one below the other
  view->SetViewStyle(vsList);
  EXPECT_EQ(view->ItemRect(1).top, view->ItemRect(0).bottom);
  // GetItemAt must undo ItemRect: the centre of item 3's rectangle leads back to item 3.
  EXPECT_EQ(view->GetItemAt(Centre(view->ItemRect(3)).x, Centre(view->ItemRect(3)).y), view->Items()->Item(3));
}

TEST_F(CommonControlsTest, GroupedToolButtonsKeepOneDown) {
  auto* bar = Add<TToolBar>(0, 0, 200, 29);
  std::vector<TToolButton*> buttons;
  for (int i = 0; i < 3; ++i) {
    auto* b = new TToolButton(form_.get());
    b->SetParent(bar);
    b->SetBounds(i * 23, 2, 23, 22);
    b->SetStyle(tbsCheck);
    // Buttons 0 and 1 form the group; button 2 is a check button on its own.
    b->SetGrouped(i < 2);
    buttons.push_back(b);
  }
  int clicks = 0;
  buttons[0]->OnClick = [&](TObject*) { ++clicks; };
  Click(buttons[0], 5, 5);
  Click(buttons[1], 5, 5);
  EXPECT_FALSE(buttons[0]->Down());
  EXPECT_TRUE(buttons[1]->Down());
  Click(buttons[1], 5, 5);
  EXPECT_TRUE(buttons[1]->Down());  // the group keeps one down
  buttons[1]->SetAllowAllUp(true);
  Click(buttons[1], 5, 5);
  EXPECT_FALSE(buttons[1]->Down());
  Click(buttons[2], 5, 5);
  Click(buttons[2], 5, 5);
  EXPECT_FALSE(buttons[2]->Down());  // alone it toggles
  // Button 0 was clicked once. Its release by button 1's press is not a click, so OnClick does not
  // run for it.
  EXPECT_EQ(clicks, 1);
  buttons[2]->SetStyle(tbsSeparator);
  EXPECT_EQ(buttons[2]->Width(), 8);

  PixelBuffer img = RenderControl(bar);
  // Button 0 was up in the first picture. Pixel (0, 2) is its top-left corner, where the edge
  // changes colour when it goes down.
  buttons[0]->SetDown(true);
  PixelBuffer down = RenderControl(bar);
  EXPECT_NE(Rgb(img, 0, 2), Rgb(down, 0, 2));  // raised edge against sunken
}

// With the bar's images a button shows its picture, centred, in place of its caption; without one its caption.
TEST_F(CommonControlsTest, ToolButtonsShowTheirPictureFromTheBarsImages) {
  auto* bar = Add<TToolBar>(0, 0, 200, 29);
  auto* button = new TToolButton(form_.get());
  button->SetParent(bar);
  button->SetBounds(0, 2, 23, 22);
  button->SetCaption("W");
  auto* images = new TImageList(form_.get());
  images->SetWidth(16);
  images->SetHeight(16);
  TBitmap red;
  // The picture is solid red, so one red pixel is enough to tell it from the caption.
  red.SetSize(16, 16);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(Rect(0, 0, 16, 16));
  images->AddMasked(&red, clNone);
  bar->SetImages(images);
  const std::uint32_t redRgb = Rgb(ColorToRGB(clRed));
  // The button covers 23 by 22 from (0, 2), so (11, 13) is its middle.
  EXPECT_NE(Rgb(RenderControl(bar), 11, 13), redRgb);  // ImageIndex -1: the caption
  button->SetImageIndex(0);
  PixelBuffer pictured = RenderControl(bar);
  EXPECT_EQ(Rgb(pictured, 11, 13), redRgb);
  EXPECT_EQ(Rgb(pictured, 4, 6), redRgb);  // the picture's top-left corner at ((23 - 16) / 2, 2 + (22 - 16) / 2)
  // The picture starts at x = 3, so x = 2 is just outside it and must not be red.
  EXPECT_NE(Rgb(pictured, 2, 13), redRgb);
  button->SetImageIndex(1);  // no such picture: the caption again
  EXPECT_NE(Rgb(RenderControl(bar), 11, 13), redRgb);
  // The bar must drop its pointer when the list is deleted, or its next painting would use a freed
  // object.
  delete images;
  EXPECT_EQ(bar->Images(), nullptr);
}

TEST_F(CommonControlsTest, MonthCalendarTakesItsTitleColour) {
  auto* cal = Add<TMonthCalendar>(0, 0, 200, 160);
  // The point (30, 2) lies in the title at the top, which has the face colour until CalColors
  // changes it.
  EXPECT_EQ(Rgb(RenderControl(cal), 30, 2), face_);
  cal->CalColors()->SetTitleBackColor(clRed);
  EXPECT_EQ(Rgb(RenderControl(cal), 30, 2), Rgb(ColorToRGB(clRed)));
}

TEST_F(CommonControlsTest, CheckListBoxTogglesAndKeepsStatesWithTheirItems) {
  auto* box = Add<TCheckListBox>(10, 10, 150, 120);
  box->Items()->SetCommaText("a,b,c");
  int checks = 0;
  box->OnClickCheck = [&](TObject*) { ++checks; };
  TRect second = box->ItemRect(1);
  Click(box, 8, Centre(second).y);
  EXPECT_TRUE(box->Checked(1));
  Click(box, 60, Centre(box->ItemRect(2)).y);  // on the text: selects only
  EXPECT_FALSE(box->Checked(2));
  // The space comes both as a key and as a character, but must toggle the box only once: the count
  // below is 2, one for the mouse and one for this key.
  Key(box, VK_SPACE, " ");
  EXPECT_TRUE(box->Checked(2));
  EXPECT_EQ(checks, 2);

  // States move with their items: a, b, c with b and c checked becomes z, a, b, c with the checks
  // at 2 and 3. Deleting index 1, which is a, moves them to 1 and 2.
  box->Items()->Insert(0, "z");
  EXPECT_EQ(std::vector<bool>({box->Checked(0), box->Checked(1), box->Checked(2), box->Checked(3)}),
            std::vector<bool>({false, false, true, true}));
  box->Items()->Delete(1);
  box->SetBorderStyle(bsNone);  // a new window keeps the states
  EXPECT_TRUE(box->Checked(1));
  EXPECT_TRUE(box->Checked(2));
  // Three items remain, so index 3 is past the end and raises an error instead of reading as
  // unchecked.
  EXPECT_THROW(box->Checked(3), EStringListError);

  PixelBuffer img = RenderControl(box);
  TRect r = box->ItemRect(1);
  EXPECT_GT(CountOther(img, Rect(2, r.top + 2, 14, r.bottom - 2), Rgb(ColorToRGB(clWindow))), 10);  // the check box
}

TEST_F(CommonControlsTest, SplitterResizesItsNeighbourNotBelowMinSize) {
  auto* panel = Add<TTestPanel>(0, 0, 100, 100);
  panel->SetAlign(alLeft);
  auto* splitter = Add<TSplitter>(100, 0, 3, 100);
  // The splitter has to stand at the panel's right edge, since FindControl looks there for the
  // neighbour to resize.
  splitter->SetLeft(100);
  ASSERT_EQ(splitter->FindControl(), panel);
  int moved = 0;
  splitter->OnMoved = [&](TObject*) { ++moved; };
  Mouse(splitter, 1, 10, MouseAction::Down);
  // The distance counts from the press: 31 - 1 = 30, so the release makes the width 100 + 30 =
  // 130.
  Mouse(splitter, 31, 10, MouseAction::Move);
  EXPECT_EQ(panel->Width(), 100);  // the default style resizes on release
  Mouse(splitter, 31, 10, MouseAction::Up);
  EXPECT_EQ(panel->Width(), 130);
  EXPECT_EQ(splitter->Left(), 130);
  EXPECT_EQ(moved, 1);

  splitter->SetResizeStyle(rsUpdate);
  Mouse(splitter, 1, 10, MouseAction::Down);
  // From 1 to -19 is 20 to the left: 130 - 20 = 110, applied during the move.
  Mouse(splitter, -19, 10, MouseAction::Move);
  EXPECT_EQ(panel->Width(), 110);  // follows the mouse
  // The splitter now stands at 110, and another 100 to the left would leave a width of 10, so the
  // lower limit of 30 holds.
  Mouse(splitter, -99, 10, MouseAction::Move);
  Mouse(splitter, -99, 10, MouseAction::Up);
  EXPECT_EQ(panel->Width(), 30);  // MinSize
}

}  // namespace
}  // namespace qz::ctltest
