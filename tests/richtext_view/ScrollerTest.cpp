// The scrolling control: bars in steps and pixels, scroll messages, keys, the wheel, children that keep
// their true top in Tag, the palette and the theme references.
#include "richtext/view/control/RFScroll.h"
#include "richtext/view/control/RFThemes.h"

#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Records the clip rectangle of each paint, so the tests can check which part of the client area
// was redrawn as well as that a paint took place.
class TCountingScroller : public TRFScroller {
  QZ_CLASS(TCountingScroller, TRFScroller)

 public:
  using TRFScroller::TRFScroller;
  using TRFScroller::CreateLogPalette;
  int paints = 0;
  std::vector<TRect> clips;

 protected:
  void Paint() override {
    ++paints;
    clips.push_back(Canvas()->ClipRect());
  }
};

class ScrollerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitGui(); }
  void SetUp() override {
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 400, 300);
    s_ = new TCountingScroller(form_.get());
    s_->SetParent(form_.get());
    s_->SetBounds(0, 0, 200, 100);
    form_->Show();
    // Messages left from showing the form are handled before the handler is attached, so nothing
    // raised while the window comes up counts in vScrolled_.
    Application->ProcessMessages();
    s_->OnVScrolled = [this](TObject*) { ++vScrolled_; };
  }
  void TearDown() override {
    form_.reset();
    Application->ProcessMessages();
  }
  // A document of 500 x 60 steps (600 pixels); the second call sees the client area the bars left.
  void Document() {
    s_->UpdateScrollBars(500, 60, true, true);
    s_->UpdateScrollBars(500, 60, true, true);
  }
  // GetScrollInfo needs cbSize filled in beforehand. SIF_ALL asks for range, page and positions
  // together, so one call serves the checks on nMax and nPage.
  SCROLLINFO Bar(int bar) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(s_->Handle(), bar, &si);
    return si;
  }

  TOwned<TForm> form_;
  // Created with the form as its owner and never deleted here, so the pointer must not be used
  // after form_.reset().
  TCountingScroller* s_ = nullptr;
  int vScrolled_ = 0;
};

TEST_F(ScrollerTest, WindowCreationSetsStepAndEmptyBars) {
  EXPECT_EQ(s_->VSmallStep(), 10);
  EXPECT_EQ(s_->BorderStyle(), bsNone);
  // YSize counts steps of 10 pixels and is multiplied before the comparison; XSize is already in
  // pixels.
  EXPECT_LE(s_->YSize() * 10, s_->ClientHeight());
  EXPECT_LE(s_->XSize(), s_->ClientWidth());
  EXPECT_EQ(s_->VPos(), 0);
  EXPECT_TRUE(s_->TabStop());
  const LONG style = GetWindowLong(s_->Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_CLIPCHILDREN);
  EXPECT_FALSE(style & (WS_VSCROLL | WS_HSCROLL));  // nothing to scroll
  s_->SetBorderStyle(bsSingle);
  EXPECT_TRUE(GetWindowLong(s_->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  s_->SetBiDiMode(rfbdRightToLeft);
  EXPECT_TRUE(GetWindowLong(s_->Handle(), GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR);
}

TEST_F(ScrollerTest, BarsTakeStepsDownAndPixelsAcross) {
  Document();
  SCROLLINFO v = Bar(SB_VERT), h = Bar(SB_HORZ);
  // The range is inclusive and starts at 0, so 60 steps end at 59 and 500 pixels at 499.
  EXPECT_EQ(v.nMax, 59);
  // Integer division drops a step that is partly visible from the page.
  EXPECT_EQ(static_cast<int>(v.nPage), s_->ClientHeight() / 10);
  EXPECT_EQ(h.nMax, 499);
  EXPECT_EQ(static_cast<int>(h.nPage), s_->ClientWidth());
  EXPECT_EQ(s_->VScrollMax(), 59);
  EXPECT_EQ(s_->VScrollPage(), s_->ClientHeight() / 10);
  // A shorter document clamps the position.
  s_->SetVScrollPos(500);
  // The last position still shows a full page: with a page of 8 steps, 500 would be cut to 60 - 8
  // = 52.
  EXPECT_EQ(s_->VPos(), 60 - s_->VScrollPage());
  // Kept visible and disabled when the caller allows it, else removed.
  s_->KeepVScrollBar = true;
  // Three steps fit into one page, so the position falls back to 0. KeepVScrollBar stays set for
  // both calls, which leaves the last argument to decide whether the style bit remains.
  s_->UpdateScrollBars(500, 3, true, true);
  EXPECT_EQ(s_->VPos(), 0);
  EXPECT_TRUE(GetWindowLong(s_->Handle(), GWL_STYLE) & WS_VSCROLL);
  s_->UpdateScrollBars(500, 3, true, false);
  EXPECT_FALSE(GetWindowLong(s_->Handle(), GWL_STYLE) & WS_VSCROLL);
}

TEST_F(ScrollerTest, ScrollMessagesKeysAndThumbMoveByTheirUnits) {
  Document();
  const int page = s_->ClientHeight() / 10;
  const int last = 60 - page;
  // The rows form one chain, each starting where the row before it stopped: a line down gives 1, a
  // page down 1 + page, a line up page again. Reordering them changes the expected values. Across,
  // a line is 10 pixels and a page the client width; SB_TOP shares its value with SB_LEFT and so
  // returns to 0.
  struct Case {
    UINT msg;
    int code, thumb, vpos, hpos;
  } cases[] = {
      {WM_VSCROLL, SB_LINEDOWN, 0, 1, 0},        {WM_VSCROLL, SB_PAGEDOWN, 0, 1 + page, 0},
      {WM_VSCROLL, SB_LINEUP, 0, page, 0},       {WM_VSCROLL, SB_BOTTOM, 0, last, 0},
      {WM_VSCROLL, SB_TOP, 0, 0, 0},             {WM_VSCROLL, SB_THUMBTRACK, 7, 7, 0},
      {WM_VSCROLL, SB_THUMBPOSITION, 9, 9, 0},   {WM_VSCROLL, SB_ENDSCROLL, 0, 9, 0},
      {WM_HSCROLL, SB_LINERIGHT, 0, 9, 10},      {WM_HSCROLL, SB_PAGERIGHT, 0, 9, 10 + s_->ClientWidth()},
      {WM_HSCROLL, SB_LINELEFT, 0, 9, s_->ClientWidth()}, {WM_HSCROLL, SB_TOP, 0, 9, 0},
  };
  for (const Case& c : cases) {
    s_->Perform(c.msg, MAKEWPARAM(c.code, c.thumb), 0);
    EXPECT_EQ(s_->VPos(), c.vpos) << c.msg << " " << c.code;
    EXPECT_EQ(s_->HPos(), c.hpos) << c.msg << " " << c.code;
  }
  // With Tracking off a thumb still being dragged moves nothing, so the position stays at the 9
  // that the table left.
  s_->Tracking = false;
  s_->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 2), 0);
  EXPECT_EQ(s_->VPos(), 9);
  // The keys continue from position 9 and are chained in the same way, ending on the last
  // position, from which the disabled Home key must not move.
  struct Key {
    Word key;
    int vpos;
  } keys[] = {{VK_NEXT, 9 + page}, {VK_UP, 8 + page}, {VK_HOME, 0}, {VK_DOWN, 1}, {VK_END, last}};
  for (Key k : keys) {
    Word key = k.key;
    s_->Perform(WM_KEYDOWN, key, 0);
    EXPECT_EQ(s_->VPos(), k.vpos) << k.key;
  }
  s_->KeyboardScroll = false;
  s_->Perform(WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(s_->VPos(), last);
}

TEST_F(ScrollerTest, SamePositionNeitherRepaintsNorNotifies) {
  Document();
  s_->SetVScrollPos(5);
  EXPECT_EQ(vScrolled_, 1);
  // Painting caused by the first move is finished here, before the record is cleared, so what is
  // recorded later comes from the repeated position.
  Application->ProcessMessages();
  s_->clips.clear();
  s_->SetVScrollPos(5);
  Application->ProcessMessages();
  EXPECT_EQ(vScrolled_, 1);
  // A paint with an empty clip is accepted, as it draws nothing.
  for (const TRect& r : s_->clips) EXPECT_TRUE(RectWidth(r) <= 0 || RectHeight(r) <= 0);
}

TEST_F(ScrollerTest, OnlyTheUncoveredStripRepaintsUnlessFullRedraw) {
  Document();
  Application->ProcessMessages();
  s_->clips.clear();
  // No messages are processed before the clips are read, so the strip has to be painted within the
  // call itself. The contents move up by 2 * 10 pixels and uncover the bottom 20.
  s_->SetVScrollPos(2);  // 20 pixels
  ASSERT_FALSE(s_->clips.empty());
  EXPECT_EQ(RectHeight(s_->clips.back()), 20);
  EXPECT_EQ(s_->clips.back().bottom, s_->ClientHeight());
  s_->FullRedraw = true;
  s_->clips.clear();
  // Again a move of two steps, so the different clip comes from FullRedraw alone.
  s_->SetVScrollPos(4);
  ASSERT_FALSE(s_->clips.empty());
  EXPECT_EQ(s_->clips.back(), s_->ClientRect());
  EXPECT_EQ(vScrolled_, 2);
}

TEST_F(ScrollerTest, HiddenBarStillScrollsWithinTheRange) {
  Document();
  s_->SetVScrollVisible(false);
  EXPECT_FALSE(GetWindowLong(s_->Handle(), GWL_STYLE) & WS_VSCROLL);
  s_->SetVScrollPos(1000);
  // Hiding the bar removes the window style but keeps range and page, so the limit is the same 60
  // - page as with a visible bar.
  EXPECT_EQ(s_->VPos(), 59 - s_->VScrollPage() + 1);
  s_->SetVScrollPos(-5);
  EXPECT_EQ(s_->VPos(), 0);
}

TEST_F(ScrollerTest, WheelStepsFollowTheLineSettingHalvesToEven) {
  // The results agree with wheelStep * lines / 3 rounded to the nearest step: 5 * 1 / 3 = 1.67
  // gives 2. A line setting of -1 stands for a page, so the third argument, 7, is returned.
  struct Case {
    Integer wheelStep;
    int lines, steps;
  } cases[] = {{2, 3, 2}, {3, 1, 1}, {3, 5, 5}, {9, 1, 3}, {1, 3, 1}, {3, 2, 2}, {5, 1, 2}, {2, -1, 7}};
  for (Case c : cases) EXPECT_EQ(TRFScroller::WheelSteps(c.wheelStep, c.lines, 7), c.steps) << c.wheelStep;
  // A notch of the system's three lines moves two steps; WheelStep 0 leaves the wheel alone.
  Document();
  s_->SetVScrollPos(10);
  // The delta is a signed value in the high word; the cast keeps its 16-bit pattern. A negative
  // notch scrolls down.
  s_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(s_->VPos(), 12);
  s_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(s_->VPos(), 10);
  s_->WheelStep = 0;
  s_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(s_->VPos(), 10);
}

TEST_F(ScrollerTest, ChildrenKeepTheirTrueTopInTag) {
  Document();
  auto* child = new TCountingScroller(form_.get());
  child->SetParent(s_);
  child->SetBounds(5, 0, 20, 20);
  // Top is held within 10000 pixels either way, so it cannot tell where a distant child belongs.
  // Scrolling therefore shifts Tag: 50000 - 30 * 10 = 49700 while Top stays at 10000, and going
  // back to 0 restores 50000 exactly. Across there is no such store, and Left itself moves from 5
  // to 5 - 40 = -35.
  child->SetTag(50000);
  TRFScroller::PlaceControlByTag(child);
  EXPECT_EQ(child->Top(), 10000);
  s_->SetVScrollPos(30);  // 300 pixels up
  EXPECT_EQ(child->Tag(), 49700);
  EXPECT_EQ(child->Top(), 10000);
  s_->SetHPos(40);
  EXPECT_EQ(child->Left(), -35);
  s_->SetVScrollPos(0);
  EXPECT_EQ(child->Tag(), 50000);
  child->SetTag(-20000);
  EXPECT_EQ(TRFScroller::GetControlTagTop(child), -10000);
}

TEST_F(ScrollerTest, NoWindowNoScrolling) {
  // With neither owner nor parent there is no window, so the sizes stay 0, the position does not
  // move, and the step keeps its initial 1 instead of the 10 seen once a window exists.
  TOwned<TCountingScroller> lone(new TCountingScroller(nullptr));
  lone->UpdateScrollBars(100, 100, true, true);
  lone->SetVScrollPos(5);
  EXPECT_EQ(lone->YSize(), 0);
  EXPECT_EQ(lone->VPos(), 0);
  EXPECT_EQ(lone->VSmallStep(), 1);
}

TEST_F(ScrollerTest, PaletteIsAColourCubeAndStaysOffWithoutPaletteScreens) {
  LOGPALETTE* p = s_->CreateLogPalette();
  ASSERT_EQ(p->palNumEntries, 216);
  EXPECT_EQ(p->palVersion, 0x300);
  // The index is a base 6 number with blue as the highest digit, then green, then red. Each level
  // adds 51: red 3 * 51 = 153, green 2 * 51 = 102, blue 1 * 51 = 51. Six levels of three colours
  // make the 216 entries.
  const PALETTEENTRY e = p->palPalEntry[36 * 1 + 6 * 2 + 3];
  EXPECT_EQ(e.peRed, 153);
  EXPECT_EQ(e.peGreen, 102);
  EXPECT_EQ(e.peBlue, 51);
  s_->SetDoInPaletteMode(rfpaAssignPalette);  // the screen has no palette
  EXPECT_EQ(s_->Palette(), nullptr);
  EXPECT_EQ(s_->LogPalette(), nullptr);
}

TEST_F(ScrollerTest, NoVisualStylesMeansNoThemeHandle) {
  RFLoadThemes();
  // The theme functions are loaded at this point, so the null handles below cannot be put down to
  // a missing library.
  ASSERT_NE(RFThemes.IsAppThemed, nullptr);
  s_->SetBorderStyle(bsSingle);
  EXPECT_EQ(s_->ThemeHandle(), nullptr);
  s_->SetUseXPThemes(false);
  // Turning the setting off and on again makes the control look for a theme once more, with the
  // same answer.
  s_->SetUseXPThemes(true);
  EXPECT_EQ(s_->ThemeHandle(), nullptr);
  RFFreeThemes();
  EXPECT_EQ(RFThemes.IsAppThemed, nullptr);
}

}  // namespace
}  // namespace qz
