#include "flatui/FlatUtilitys.h"
#include "flatui/HSLUtils.h"
#include "tests/flatui/FlatTestSupport.h"

namespace qz::flattest {
namespace {

TEST(HSL, RangeRoundTripsAndRoundsHalfToEven) {
  struct Case {
    TColor rgb;
    int h, s, l;
  } cases[] = {
      {0x000000, 0, 0, 0},   {0xFFFFFF, 0, 0, 240}, {0x808080, 0, 0, 120},  // 128/255*240 = 120.47
      {0x0000FF, 0, 240, 120}, {0x00FF00, 80, 240, 120}, {0xFF0000, 159, 240, 120},  // 4/6 * 239 = 159.3
      {0xA0968C, 139, 23, 141},  // RGB(140, 150, 160)
  };
  for (const Case& c : cases) {
    int h, s, l;
    RGBtoHSLRange(c.rgb, h, s, l);
    EXPECT_EQ(h, c.h) << std::hex << c.rgb;
    EXPECT_EQ(s, c.s) << std::hex << c.rgb;
    EXPECT_EQ(l, c.l) << std::hex << c.rgb;
  }
  // 0.5 * 255 = 127.5 rounds to the even 128; 1/240 * 255 = 1.0625 to 1.
  EXPECT_EQ(HSLtoRGB(0, 0, 0.5), 0x808080);
  EXPECT_EQ(HSLRangeToRGB(0, 0, 1), 0x010101);
  EXPECT_EQ(HSLRangeToRGB(0, 240, 120), 0x0000FF);
  EXPECT_EQ(HSLRangeToRGB(0, 0, 240), 0xFFFFFF);
}

TEST(CalcAdvancedColor, Table) {
  // White: L 240 + 10 capped at 100 when lightening.
  EXPECT_EQ(CalcAdvancedColor(clWhite, 0x123456, 10, cdLighten), HSLRangeToRGB(0, 0, 100));
  EXPECT_EQ(CalcAdvancedColor(clWhite, 0x123456, 0, cdLighten), 0x123456);
  // L of 0x1E1E1E is 28 (+10 = 38); 38 - 50 < 0 gives black.
  EXPECT_EQ(CalcAdvancedColor(0x1E1E1E, 0x123456, 50, cdDarken), 0x000000);
  // The flat button's defaults from the form colour 0xE1EAEB: L 215 + 10 - 10 = 215 when darkening.
  int h, s, l;
  RGBtoHSLRange(0xE1EAEB, h, s, l);
  EXPECT_EQ(CalcAdvancedColor(0xE1EAEB, 0, 10, cdDarken), HSLRangeToRGB(h, s, l));
  // System colours are resolved first.
  EXPECT_EQ(CalcAdvancedColor(clBtnFace, 0, 20, cdDarken), CalcAdvancedColor(ColorToRGB(clBtnFace), 0, 20, cdDarken));
}

// Unsigned 16-bit: values with the top bit set are the larger ones.
TEST(MinWord, ComparesUnsigned16Bit) {
  EXPECT_EQ(MinWord(0x7FFF, 0x8000), 0x7FFF);
  EXPECT_EQ(MinWord(0xFFFF, 1), 1);
  EXPECT_EQ(MinWord(8, 8), 8);
}

class LayoutTest : public GuiTest {
 protected:
  void SetUp() override {
    canvas_.reset(new TBitmap);
    canvas_->SetSize(10, 10);
    glyph_.reset(new TBitmap);
    glyph_->SetSize(32, 16);  // two images of 16 x 16
  }
  TOwned<TBitmap> canvas_, glyph_;
};

TEST_F(LayoutTest, FourLayoutsPlaceGlyphAndCaption) {
  TCanvas* c = canvas_->Canvas();
  const SIZE text = c->TextExtent("OK");
  const TRect client = Rect(0, 0, 100, 40);
  struct Case {
    TButtonLayout layout;
    TPoint glyph;
    TPoint textTopLeft;
  } cases[] = {
      // Margin 30, spacing 9.
      {blGlyphLeft, {30, 12}, {55, (40 - text.cy + 1) / 2}},
      {blGlyphRight, {100 - 30 - 16, 12}, {100 - 30 - 16 - 9 - text.cx, (40 - text.cy + 1) / 2}},
      {blGlyphTop, {42, 30}, {(100 - text.cx + 1) / 2, 55}},
      {blGlyphBottom, {42, 40 - 30 - 16}, {(100 - text.cx + 1) / 2, 40 - 30 - 16 - 9 - text.cy}},
  };
  for (const Case& k : cases) {
    TButtonLayoutResult r = CalcButtonLayout(c, client, Point(0, 0), "OK", k.layout, 30, 9, glyph_.get(), 2);
    EXPECT_EQ(r.GlyphPos.x, k.glyph.x) << k.layout;
    EXPECT_EQ(r.GlyphPos.y, k.glyph.y) << k.layout;
    EXPECT_EQ(r.TextBounds.left, k.textTopLeft.x) << k.layout;
    EXPECT_EQ(r.TextBounds.top, k.textTopLeft.y) << k.layout;
    EXPECT_EQ(RectWidth(r.TextBounds), text.cx);
  }
  // Pressed: everything moves by (1, 1).
  TButtonLayoutResult down = CalcButtonLayout(c, client, Point(1, 1), "OK", blGlyphLeft, 30, 9, glyph_.get(), 2);
  EXPECT_EQ(down.GlyphPos.x, 31);
  EXPECT_EQ(down.GlyphPos.y, 13);
}

TEST_F(LayoutTest, AutomaticMarginsAndBreaks) {
  TCanvas* c = canvas_->Canvas();
  const int line = c->TextHeight("A");
  // "<BR>" in capitals breaks like "<br>".
  for (const char* caption : {"eins<BR>zwei", "eins<br>zwei", "eins<Br>zwei"}) {
    TButtonLayoutResult r = CalcButtonLayout(c, Rect(0, 0, 100, 60), Point(0, 0), caption, blGlyphTop, -1, 4,
                                             nullptr, 1);
    EXPECT_EQ(RectHeight(r.TextBounds), 2 * line) << caption;
  }
  // Margin and spacing -1 share the room in thirds: 100 - 16 - text over 3.
  const int w = c->TextWidth("OK");
  TButtonLayoutResult thirds = CalcButtonLayout(c, Rect(0, 0, 100, 20), Point(0, 0), "OK", blGlyphLeft, -1, -1,
                                                glyph_.get(), 2);
  const int m = (100 - 16 - w) / 3;
  EXPECT_EQ(thirds.GlyphPos.x, m);
  EXPECT_EQ(thirds.TextBounds.left, m + 16 + m);
  // Nothing to lay out: spacing 0, no caption rectangle.
  TButtonLayoutResult none = CalcButtonLayout(c, Rect(0, 0, 25, 25), Point(0, 0), "", blGlyphTop, -1, 4, nullptr, 1);
  EXPECT_EQ(RectWidth(none.TextBounds), 0);
  EXPECT_EQ(RectHeight(none.TextBounds), 0);
  EXPECT_EQ(none.GlyphPos.y, 13);  // margin (25 - 0 + 1) div 2
}

}  // namespace
}  // namespace qz::flattest
