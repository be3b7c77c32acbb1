// The edit tools: shared types, move arrows, gradients, drag frames, popup fitting, bitmap effects, date texts.
#include "edits/IEditTools.h"
#include "platform/classes/Properties.h"
#include "platform/controls/DragImageList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

// Reads through the canvas's DC, so a test sees what was drawn into the bitmap itself, without a
// window.
COLORREF Px(TBitmap& bmp, int x, int y) { return GetPixel(bmp.Canvas()->Handle(), x, y); }
COLORREF Px(const std::unique_ptr<TBitmap>& bmp, int x, int y) { return Px(*bmp, x, y); }
constexpr COLORREF kWhite = RGB(255, 255, 255);

TEST(EditTypes, StoredNamesKeepTheirOrdinals) {
  const struct {
    const TEnumInfo& info;
    std::vector<const char*> names;
  } cases[] = {
      {EnumInfoOf(TChoiceBtnStyle{}), {"btsForm", "btsCombo", "btsEllipsis", "btsCustom"}},
      {EnumInfoOf(TEventStyle{}), {"esNormal", "esDropDown"}},
      {EnumInfoOf(IEditTypes::TControlStyle{}), {"fcsNormal", "fsFlat", "fsNone", "fsSingle"}},
      {EnumInfoOf(TEditDataType_{}), {"deInteger", "deFloat", "deCurrency"}},
      {EnumInfoOf(TDateEditKind{}), {"dkDate", "dkDateTime"}},
  };
  for (const auto& c : cases) {
    // An ASSERT, since the loop below indexes both lists by the same i and must not run past the
    // shorter one.
    ASSERT_EQ(c.info.Names.size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(c.info.Names[i], c.names[i]);
  }
  // The ordinal must equal the name's place in the list above: fsSingle is the fourth name, so 3.
  EXPECT_EQ(fsSingle, 3);
  EXPECT_EQ(btsEllipsis, 2);
  EXPECT_EQ(Format(SDateEditMask, {'.'}), "00|.00|.0000");
}

class EditToolsTest : public EditsTest {};

// Two steps over 10 rows give bands of 5. The second starts at row 5 and also paints row 10, one
// past the exclusive bottom. Its colour is half way from 255 to 0, cut to 127; black itself is not
// reached.
TEST_F(EditToolsTest, GradientBandsOverlapByOneAndStopAStepShort) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(4, 12);
  // Blue occurs in neither gradient colour, so row 11 shows where the painting ended.
  bmp.Canvas()->Brush()->SetColor(clBlue);
  bmp.Canvas()->FillRect(TRect{0, 0, 4, 12});
  IEditTools::DrawGradient(bmp.Canvas(), clWhite, clBlack, 2, TRect{0, 0, 4, 10}, false);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(Px(bmp, 1, y), kWhite) << y;
  for (int y = 5; y <= 10; ++y) EXPECT_EQ(Px(bmp, 1, y), RGB(127, 127, 127)) << y;
  EXPECT_EQ(Px(bmp, 1, 11), RGB(0, 0, 255));
  // No steps: one band of the start colour; a 1-pixel-wide strip takes lines.
  IEditTools::DrawGradient(bmp.Canvas(), clRed, clBlack, 0, TRect{0, 0, 4, 10}, true);
  EXPECT_EQ(Px(bmp, 3, 9), RGB(255, 0, 0));
  // The rectangle covers column 2 alone; column 1 must keep the red of the call before.
  IEditTools::DrawGradient(bmp.Canvas(), clLime, clBlack, 2, TRect{2, 0, 3, 10}, false);
  EXPECT_EQ(Px(bmp, 2, 0), RGB(0, 255, 0));
  EXPECT_EQ(Px(bmp, 1, 0), RGB(255, 0, 0));
}

// The result adds 1 for a move up and 2 for a move left, so 3 means both. With the margin {5, 21},
// a popup 200 high at y 668 would end at 868, past 768, and goes to 768 - 200 - 21 = 547. Negative
// coordinates are raised to 0 and do not count in the result.
TEST_F(EditToolsTest, FitToDesktopMovesUpByTheMarginAndLeft) {
  const TRect desktop{0, 0, 1024, 768};
  const struct {
    TPoint p;
    int w, h;
    TPoint expected;
    int result;
  } cases[] = {
      {{10, 668}, 50, 200, {10, 768 - 221}, 1},
      {{1000, 10}, 100, 50, {1024 - 100 - 5, 10}, 2},
      {{-20, -30}, 100, 50, {0, 0}, 0},
      {{990, 700}, 100, 100, {1024 - 100 - 5, 768 - 100 - 21}, 3},
  };
  for (const auto& c : cases) {
    // FitToDesktop changes the point in place, so each case works on a copy.
    TPoint p = c.p;
    EXPECT_EQ(FitToDesktop(p, c.w, c.h, TPoint{5, 21}, desktop), c.result);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
  }
}

TEST_F(EditToolsTest, MoveArrowsMarkTheDropEdgeAndToggle) {
  auto* grid = Add<TPanel>(10, 10, 200, 100);
  TMoveArrows m;
  CreateMoveArrows(m.Arrows, grid);
  TArrowWindow* first = m.Arrows[0];
  CreateMoveArrows(m.Arrows, grid);
  EXPECT_EQ(m.Arrows[0], first);  // only missing arrows are made
  // GetWindowRgn copies into a region that must already exist; the copy belongs to the test, which
  // deletes it below.
  HRGN shape = CreateEmptyRegion();
  EXPECT_EQ(GetWindowRgn(m.Arrows[0]->Handle(), shape), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(shape, 5, 1));
  EXPECT_FALSE(PtInRegion(shape, 0, 0));
  DeleteObject(shape);

  m.Grid = grid;
  m.Kind = 2;
  // In client coordinates of the grid; the arrow positions below are screen coordinates, hence the
  // origin.
  m.TargetRect = TRect{40, 0, 80, 20};
  const TPoint origin = grid->ClientToScreen(TPoint{0, 0});
  const struct {
    int from, to;
    // Moving right marks the target's right edge (80), moving left its left edge (40). A source
    // index of 0 marks the left edge even for a higher target. Equal indexes or a target of -1
    // show nothing.
    bool shown;
    int lineX;  // client x of the drop line
  } cases[] = {{2, 5, true, 80}, {5, 2, true, 40}, {3, 3, false, 0}, {0, 4, true, 40}, {1, -1, false, 0}};
  for (const auto& c : cases) {
    m.FromIndex = c.from;
    m.ToIndex = c.to;
    ShowMoveArrows(m);
    EXPECT_EQ(m.Shown, c.shown) << c.from << "->" << c.to;
    EXPECT_EQ(IsWindowVisible(m.Arrows[1]->Handle()) != 0, c.shown);
    if (c.shown) {
      RECT down, up;
      GetWindowRect(m.Arrows[1]->Handle(), &down);
      GetWindowRect(m.Arrows[0]->Handle(), &up);
      // The arrow's tip lies at x 5 of its window, so the window starts 5 left of the line: for
      // the edge at 80, at origin.x + 75.
      EXPECT_EQ(down.left, origin.x + c.lineX - 5);
      EXPECT_EQ(down.top, origin.y - 9);
      EXPECT_EQ(up.top, origin.y + 20 + 9 - 10);
      EXPECT_FALSE(IsWindowVisible(m.Arrows[2]->Handle()));
      // Also needed by the next case: the call toggles, so each case has to start with the arrows
      // hidden.
      ShowMoveArrows(m);  // the second call hides them
      EXPECT_FALSE(m.Shown);
      EXPECT_FALSE(IsWindowVisible(m.Arrows[1]->Handle()));
    }
  }
  // A row move shows the side arrows; a drag image far away need not be hidden.
  TDragImageList images(nullptr);
  TBitmap glyph;
  glyph.SetSize(16, 16);
  images.Add(&glyph, nullptr);
  images.SetDragImage(0, 2, 2);
  images.BeginDrag(origin.x + 150, origin.y + 150);
  int hides = 0;
  m.DragImages = &images;
  // Goes in as a request and comes back as the answer: it stays true only if the drag image was
  // really hidden.
  m.HideDragImage = true;
  m.OnHideDragImage = [&](TObject*) { ++hides; };
  m.Kind = 1;
  m.FromIndex = 1;
  m.ToIndex = 2;
  ShowMoveArrows(m);
  EXPECT_TRUE(IsWindowVisible(m.Arrows[2]->Handle()));
  EXPECT_TRUE(IsWindowVisible(m.Arrows[3]->Handle()));
  EXPECT_FALSE(m.HideDragImage);
  EXPECT_EQ(hides, 0);
  // With the hot spot at (2, 2), the 16x16 image now covers x 43 to 58 and y 6 to 21 from the
  // origin, which meets the target rectangle.
  images.DragMove(origin.x + 45, origin.y + 8);  // over the band
  // The first call cleared the flag, so the request has to be made again.
  m.HideDragImage = true;
  // This call takes the arrows away, and that too hides a drag image in the way.
  ShowMoveArrows(m);
  EXPECT_TRUE(m.HideDragImage);
  EXPECT_EQ(hides, 1);
}

TEST_F(EditToolsTest, DragFramesDrawnTwiceVanish) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(40, 40);
  bmp.Canvas()->Brush()->SetColor(clWhite);
  bmp.Canvas()->FillRect(TRect{0, 0, 40, 40});
  HDC dc = bmp.Canvas()->Handle();
  const TRect a{2, 2, 20, 20}, b{6, 6, 30, 30};
  // The frame is combined with the pixels beneath it, so drawing the same frame again restores
  // them. Either rectangle may be null.
  DrawDragFrames(dc, &a, nullptr, 2);
  EXPECT_EQ(Px(bmp, 3, 3), RGB(102, 102, 102));
  EXPECT_EQ(Px(bmp, 5, 5), kWhite);  // inside the frame
  DrawDragFrames(dc, &a, &b, 2);  // moves the frame
  EXPECT_EQ(Px(bmp, 3, 3), kWhite);
  EXPECT_EQ(Px(bmp, 29, 29), RGB(102, 102, 102));
  DrawDragFrames(dc, nullptr, &b, 2);
  // The diagonal crosses both frames at their corners, so a remnant of either would show.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(Px(bmp, i, i), kWhite) << i;
}

// The caller owns the result. Both rows are equal, so a pixel's neighbour below has its own
// colour, which the blur figures rely on.
TBitmap* MakeBitmap(std::initializer_list<COLORREF> row) {
  auto* bmp = new TBitmap;
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(static_cast<int>(row.size()), 2);
  int x = 0;
  for (COLORREF c : row) {
    SetPixel(bmp->Canvas()->Handle(), x, 0, c);
    SetPixel(bmp->Canvas()->Handle(), x++, 1, c);
  }
  return bmp;
}

TEST_F(EditToolsTest, BitmapEffectsAndBlends) {
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  const struct {
    int mode;
    COLORREF in, out;
  } cases[] = {
      {0, black, RGB(120, 120, 120)}, {0, white, white},
      {1, RGB(200, 100, 0), RGB(100, 50, 66)}, {1, RGB(10, 10, 255), RGB(5, 5, 189)},
      {2, RGB(1, 2, 3), RGB(1, 2, 3)}, {3, RGB(0, 100, 255), RGB(255, 155, 0)},
      {4, RGB(0, 255, 95), RGB(7 * 16 + 11, 15 * 16 + 7, 9 * 16 + 13)},
  };
  for (const auto& c : cases) {
    // White takes the top-left corner and the colour under test stands in column 1, apart from it.
    std::unique_ptr<TBitmap> src(MakeBitmap({white, c.in}));
    TBitmap dest;
    BitmapEffect(src.get(), &dest, c.mode, clWhite);
    EXPECT_EQ(dest.Width(), 2);
    EXPECT_EQ(Px(dest, 1, 0), c.out) << c.mode;
  }
  // Hatch: pixels of the transparent colour (top-left) stay, others become a checkerboard.
  std::unique_ptr<TBitmap> hatch(MakeBitmap({white, RGB(50, 50, 50), RGB(50, 50, 50)}));
  // Source and destination may be the same bitmap.
  BitmapEffect(hatch.get(), hatch.get(), 5, clWhite);
  EXPECT_EQ(Px(hatch, 0, 0), white);
  EXPECT_EQ(Px(hatch, 1, 0), RGB(50, 50, 50));  // (x + y) odd
  EXPECT_EQ(Px(hatch, 2, 0), RGB(8, 36, 107));
  // Blur averages five neighbours, clamped at the edges.
  std::unique_ptr<TBitmap> blur(MakeBitmap({RGB(0, 0, 0), RGB(100, 0, 0), RGB(0, 0, 0)}));
  BitmapEffect(blur.get(), blur.get(), 6, clWhite);
  // The pixel, its clamped upper neighbour and the one below give 100 each, left and right 0: 300
  // / 5 = 60. Had the left pixel's new value 20 been read instead, it would be 64, so the blur
  // must work from the old pixels.
  EXPECT_EQ(GetRValue(Px(blur, 1, 0)), 60);
  EXPECT_EQ(GetRValue(Px(blur, 0, 0)), 20);

  std::unique_ptr<TBitmap> dest(MakeBitmap({black, RGB(100, 100, 100)}));
  TBitmap result;
  // Without a source the colour is blended in: 40 percent of 255 over black is 102.
  BlendBitmap(dest.get(), nullptr, &result, 40, clWhite);
  EXPECT_EQ(Px(result, 0, 0), RGB(102, 102, 102));
  std::unique_ptr<TBitmap> source(MakeBitmap({RGB(9, 9, 9), RGB(200, 0, 0), RGB(1, 1, 1)}));
  // The source is three pixels wide, the destination two; the result takes the destination's
  // width.
  BlendBitmap(dest.get(), source.get(), &result, 50, clWhite);
  EXPECT_EQ(result.Width(), 2);
  EXPECT_EQ(Px(result, 0, 0), black);  // key colour lets dest through
  // Half of each: (100 + 200) / 2 = 150 and (100 + 0) / 2 = 50.
  EXPECT_EQ(Px(result, 1, 0), RGB(150, 50, 50));
}

class DateTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are global; they are saved before the separators change, so that later tests
    // get them back.
    saved_ = FormatSettings;
    DateSeparator = '.';
    TimeSeparator = ':';
  }
  void TearDown() override { FormatSettings = saved_; }
  TFormatSettings saved_;
};

// Short years are completed: 3 becomes 2003, 99 becomes 1999, 150 becomes 2150. The day is checked
// against the completed year, so 29.2.00 passes as 2000. Other separators are accepted and missing
// seconds become 0, but a missing year or a seventh group is refused.
TEST_F(DateTextTest, NormalizeExpandsTheYearAndRefusesInvalidDates) {
  const struct {
    const char* text;
    TDateEditKind kind;
    const char* result;  // null: invalid
  } cases[] = {
      {"1.2.3", dkDate, "01.02.2003"},        {"31.12.99", dkDate, "31.12.1999"},
      {"29.2.00", dkDate, "29.02.2000"},      {"29.2.1900", dkDate, nullptr},
      {"1.2", dkDate, nullptr},               {"1.2.", dkDate, nullptr},
      {"1-2-3 4:5", dkDateTime, "01.02.2003 04:05:00"}, {"1.2.150", dkDate, "01.02.2150"},
      {"0.1.2000", dkDate, nullptr},          {"1.13.2000", dkDate, nullptr},
      {"1.2.3 4:5:6:7", dkDateTime, nullptr}, {"31.4.2020", dkDate, nullptr},
      {"1.2.99999999999", dkDate, "01.02.2000"},  // a group past 32 bits reads as 0
  };
  for (const auto& c : cases) {
    // The marker text shows that a refused date leaves the output untouched.
    AnsiString s = "unchanged";
    EXPECT_EQ(NormalizeDateText(c.text, s, c.kind), c.result != nullptr) << c.text;
    EXPECT_EQ(s, c.result ? c.result : "unchanged") << c.text;
  }
  // Left uninitialised, so the 0 expected for the absent seconds must come from ParseDateParts.
  std::array<int, 6> parts;
  EXPECT_TRUE(ParseDateParts("7/8/2021 13h 5m", parts));
  EXPECT_EQ(parts, (std::array<int, 6>{7, 8, 2021, 13, 5, 0}));
}

TEST_F(DateTextTest, EditTextOfADateValue) {
  // Starts non-empty, to show that the value 0, standing for no date, clears the text and still
  // succeeds.
  AnsiString s = "x";
  EXPECT_TRUE(DateTimeToEditText(s, dkDate, 0));
  EXPECT_EQ(s, "");
  EXPECT_TRUE(DateTimeToEditText(s, dkDate, EncodeDate(2003, 2, 1)));
  EXPECT_EQ(s, "01.02.2003");
  // A date value counts whole days, and the time is added as a fraction of a day.
  EXPECT_TRUE(DateTimeToEditText(s, dkDateTime, EncodeDate(2003, 2, 1) + EncodeTime(4, 5, 6, 0)));
  EXPECT_EQ(s, "01.02.2003 04:05:06");
  EXPECT_EQ(DaysPerMonth(2000, 2), 29);
  // Year 0 counts as a leap year, like 2000 and unlike 2100, which 100 divides but 400 does not.
  EXPECT_EQ(DaysPerMonth(0, 2), 29);
  EXPECT_EQ(DaysPerMonth(2100, 2), 28);
}

}  // namespace
}  // namespace qz::edittest
