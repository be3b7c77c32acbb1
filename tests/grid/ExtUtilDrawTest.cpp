// The grid's drawing helpers on a bitmap: progress bar and pie, combo button, transparent bitmaps, the
// error underline, and the mirrored control canvas.
#include "grid/ExtUtil.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Resources.h"
#include "platform/gui/Gdi.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class ExtUtilDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitGui(); }
  void SetUp() override {
    bitmap_.SetSize(100, 40);
    canvas_ = bitmap_.Canvas();
    canvas_->Brush()->SetColor(clWhite);
    canvas_->FillRect(TRect{0, 0, 100, 40});
    canvas_->Font()->SetName("Tahoma");
    canvas_->Font()->SetSize(8);
  }
  int Count(const TRect& r, TColor c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += canvas_->Pixels(x, y) == c;
    return n;
  }
  int CountDark(const TRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const COLORREF c = ColorToRGB(canvas_->Pixels(x, y));
        n += GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128;
      }
    return n;
  }
  TBitmap bitmap_;
  TCanvas* canvas_ = nullptr;
};

TEST_F(ExtUtilDraw, ProgressBarSplitsAtItsPercentAndIsFramedTwice) {
  canvas_->Brush()->SetColor(clYellow);  // the outer frame's colour
  DrawProgressBar(canvas_, TRect{0, 0, 100, 40}, clRed, clWhite, clWhite, clBlack, 30, 2, 2);
  // Inside the margins: 96 pixels wide, the bar ends at 2 + round(0.3 * 96) = 31.
  EXPECT_EQ(canvas_->Pixels(4, 5), clRed);
  EXPECT_EQ(canvas_->Pixels(30, 5), clRed);
  EXPECT_EQ(canvas_->Pixels(31, 5), clWhite);
  EXPECT_EQ(canvas_->Pixels(1, 10), clBlack);   // frame one pixel outside the bar
  EXPECT_EQ(canvas_->Pixels(0, 10), clYellow);  // and the canvas's former brush colour outside that
  // The text "30%" changes its colour at the bar's end: black ink on the white rest only.
  EXPECT_GT(CountDark(TRect{31, 3, 97, 37}), 0);
  EXPECT_EQ(CountDark(TRect{3, 3, 31, 37}), 0);
}

TEST_F(ExtUtilDraw, ProgressPieFillsItsShareClockwiseFromTheTop) {
  DrawProgressPie(canvas_, TRect{0, 0, 40, 40}, clBlue, 25);
  EXPECT_GT(Count(TRect{21, 2, 38, 19}, clBlue), 100);  // the upper right quarter
  EXPECT_EQ(Count(TRect{2, 2, 19, 38}, clBlue), 0);     // nothing on the left half
  EXPECT_EQ(Count(TRect{21, 21, 38, 38}, clBlue), 0);
  EXPECT_EQ(canvas_->Pixels(20, 0), static_cast<TColor>(0x808080));
}

TEST_F(ExtUtilDraw, ComboButtonSitsAtTheRightEnd) {
  DrawComboButton(canvas_, nullptr, TRect{0, 0, 100, 20}, false);
  EXPECT_EQ(Count(TRect{0, 0, 82, 40}, clWhite), 82 * 40);
  EXPECT_LT(Count(TRect{82, 1, 98, 19}, clWhite), 16 * 18);
  EXPECT_EQ(Count(TRect{98, 0, 100, 40}, clWhite), 80);
  DrawComboButton(canvas_, nullptr, TRect{0, 20, 100, 40}, true);  // no visual style: nothing drawn
  EXPECT_EQ(Count(TRect{0, 20, 100, 40}, clWhite), 100 * 20);
}

TEST_F(ExtUtilDraw, TransparentBitmapsTakeTheBackgroundWhereTheirCornerColourIs) {
  TBitmap glyph;
  glyph.SetSize(4, 4);
  glyph.Canvas()->Brush()->SetColor(clFuchsia);
  glyph.Canvas()->FillRect(TRect{0, 0, 4, 4});
  glyph.Canvas()->SetPixels(2, 2, clNavy);
  DrawTransparentBitmap(canvas_, &glyph, clLime, TRect{10, 10, 50, 50});
  EXPECT_EQ(canvas_->Pixels(10, 10), clLime);
  EXPECT_EQ(canvas_->Pixels(12, 12), clNavy);
  EXPECT_EQ(canvas_->Pixels(14, 14), clWhite);  // drawn in the bitmap's own size
  EXPECT_EQ(glyph.Canvas()->Pixels(0, 0), clFuchsia);
  EXPECT_THROW(DrawResourceBitmap(canvas_, clLime, TRect{0, 0, 4, 4}, "NOSUCHBITMAP"), EResNotFound);
}

TEST_F(ExtUtilDraw, ErrorLineZigzagsUnderTheMarkedCharacters) {
  const AnsiString text = "Fliesen Silokon";
  DrawErrorLine(canvas_, text, TRect{0, 0, 100, 40}, 20, 9, 7);
  const int from = canvas_->TextWidth("Fliesen "), to = canvas_->TextWidth("Fliesen Siloko");
  EXPECT_GT(Count(TRect{from, 19, to, 25}, clRed), 10);
  EXPECT_EQ(Count(TRect{0, 0, from - 1, 40}, clRed), 0);
  EXPECT_EQ(Count(TRect{0, 0, 100, 18}, clRed), 0);
  // A start past the text marks after its end.
  canvas_->FillRect(TRect{0, 0, 100, 40});
  DrawErrorLine(canvas_, text, TRect{0, 0, 100, 40}, 10, 40, 2);
  EXPECT_EQ(Count(TRect{0, 0, canvas_->TextWidth(text) + 3, 40}, clRed), 0);
}

TEST_F(ExtUtilDraw, MirrorCanvasMapsTheClientAreaMirroredOnlyForRightToLeft) {
  TOwned<TForm> form(new TForm(nullptr));
  auto* control = new TCustomControl(form.get());
  control->SetParent(form.get());
  control->SetBounds(0, 0, 100, 40);
  struct Case {
    bool rightToLeft;
    POINT from, to;
  };
  const Case cases[] = {{true, {0, 0}, {100, 0}}, {true, {100, 40}, {0, 40}}, {true, {10, 5}, {90, 5}},
                        {false, {10, 5}, {10, 5}}, {false, {100, 40}, {100, 40}}};
  for (const Case& c : cases) {
    MirrorCanvas(control, c.rightToLeft);
    POINT p = c.from;
    LPtoDP(control->Canvas()->Handle(), &p, 1);
    EXPECT_EQ(p.x, c.to.x) << c.rightToLeft << " " << c.from.x;
    EXPECT_EQ(p.y, c.to.y) << c.rightToLeft << " " << c.from.y;
  }
}

}  // namespace
}  // namespace qz
