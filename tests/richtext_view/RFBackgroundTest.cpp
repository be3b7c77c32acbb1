// Document backgrounds: where each picture style puts the picture, the colour under it, clipping to a
// part of the area, the scaled painting for printers, and control images.
#include "richtext/view/control/RFBackground.h"

#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/WinUser.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// A 20 x 20 blue picture with a red 2 x 2 block at its top-left corner.
TBitmap* Picture() {
  // The bitmap is new on each call and belongs to the caller, who must hand it on or free it.
  auto* b = new TBitmap;
  b->SetSize(20, 20);
  b->Canvas()->Brush()->SetColor(clBlue);
  b->Canvas()->FillRect(Rect(0, 0, 20, 20));
  b->Canvas()->Brush()->SetColor(clRed);
  b->Canvas()->FillRect(Rect(0, 0, 2, 2));
  return b;
}

// A fresh white surface, so a white pixel after drawing means that nothing was painted there.
struct Canvas100 {
  TBitmap b;
  Canvas100() {
    b.SetSize(100, 100);
    b.Canvas()->Brush()->SetColor(clWhite);
    b.Canvas()->FillRect(Rect(0, 0, 100, 100));
  }
  TColor At(int x, int y) { return b.Canvas()->Pixels(x, y); }
};

class RFBackgroundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitGui(); }
  // With false the background takes the bitmap itself and no copy is made, so the fixture doesn't
  // free it.
  RFBackgroundTest() : bg_(false) { bg_.AssignImage(Picture(), nullptr, false); }
  TRFBackground bg_;
};

TEST_F(RFBackgroundTest, EachStyleFindsItsPlace) {
  struct Probe {
    int x, y;
    TColor color;
  };
  // The places follow from a picture of 20 in an area of 100: centred it starts at (100 - 20) / 2
  // = 40 and ends at 59. A scroll of 35 leaves 15 over whole tiles, so the next row starts at y 5.
  // Stretching by 5 turns the red block into 10 x 10, with probes at 9 and 11 on either side of
  // its edge.
  struct Case {
    TBackgroundStyle style;
    int width, height, vScroll;
    std::vector<Probe> probes;
  } cases[] = {
      {bsTiled, 100, 100, 0, {{0, 0, clRed}, {20, 40, clRed}, {2, 2, clBlue}, {99, 99, clBlue}}},
      // The first tile row starts 15 pixels above.
      {bsTiledAndScrolled, 100, 100, 35, {{0, 5, clRed}, {20, 25, clRed}, {0, 0, clBlue}}},
      {bsCentered, 100, 100, 0, {{40, 40, clRed}, {39, 40, clWhite}, {59, 59, clBlue}, {60, 60, clWhite}}},
      {bsCentered, 10, 100, 0, {{0, 40, clBlue}, {14, 59, clBlue}, {15, 40, clWhite}}},  // x = -5
      {bsTopLeft, 100, 100, 0, {{0, 0, clRed}, {20, 20, clWhite}}},
      {bsTopRight, 100, 100, 0, {{80, 0, clRed}, {79, 0, clWhite}}},
      {bsBottomLeft, 100, 100, 0, {{0, 80, clRed}, {0, 79, clWhite}}},
      {bsBottomRight, 100, 100, 0, {{80, 80, clRed}, {99, 99, clBlue}}},
      {bsStretched, 100, 100, 0, {{9, 9, clRed}, {11, 11, clBlue}, {99, 99, clBlue}}},
      {bsNoBitmap, 100, 100, 0, {{0, 0, clWhite}}},
  };
  for (const Case& c : cases) {
    // Both ways of drawing must give the same pixels at the probes.
    for (bool asGraphics : {false, true}) {
      // Each round needs its own canvas, or pixels from the round before could satisfy a probe.
      Canvas100 cv;
      bg_.Style = c.style;
      // clNone leaves the gaps unpainted, which is why probes beside the picture expect white.
      bg_.Draw(cv.b.Canvas(), Rect(0, 0, 100, 100), 0, c.vScroll, 0, 0, c.width, c.height, clNone, false, asGraphics);
      for (Probe p : c.probes)
        EXPECT_EQ(cv.At(p.x, p.y), p.color) << c.style << " " << asGraphics << " at " << p.x << "," << p.y;
    }
  }
}

TEST_F(RFBackgroundTest, ColourGoesUnderPicturesThatLeaveGaps) {
  Canvas100 cv;
  bg_.Style = bsCentered;
  bg_.Draw(cv.b.Canvas(), Rect(0, 0, 100, 100), 0, 0, 0, 0, 100, 100, clLime, false, false);
  EXPECT_EQ(cv.At(0, 0), clLime);
  EXPECT_EQ(cv.At(40, 40), clRed);
  // The answer depends on the style: the same bitmap leaves gaps when centred and none when tiled.
  EXPECT_TRUE(bg_.NeedsColorFill());
  Canvas100 tiled;
  bg_.Style = bsTiled;
  tiled.b.Canvas()->Pixels(0, 0);
  bg_.Draw(tiled.b.Canvas(), Rect(0, 0, 100, 100), 0, 0, 0, 0, 100, 100, clNone, false, false);
  EXPECT_EQ(tiled.At(50, 50), clBlue);
  EXPECT_FALSE(bg_.NeedsColorFill());  // an opaque bitmap covering everything
}

TEST_F(RFBackgroundTest, ClippingPaintsOnlyThePartAtItsPlace) {
  Canvas100 cv;
  bg_.Style = bsTiled;
  // The tiles still count from the area's origin, not from the clip corner: 60 is three whole
  // tiles, so it is red. Counted from 50 it would lie 10 pixels into a tile and be blue.
  bg_.Draw(cv.b.Canvas(), Rect(50, 50, 100, 100), 0, 0, 0, 0, 100, 100, clNone, true, false);
  EXPECT_EQ(cv.At(60, 60), clRed);
  EXPECT_EQ(cv.At(62, 62), clBlue);
  EXPECT_EQ(cv.At(40, 40), clWhite);
  EXPECT_EQ(cv.At(49, 60), clWhite);
  // After the call the canvas has its origin back.
  cv.b.Canvas()->SetPixels(0, 0, clBlack);
  EXPECT_EQ(cv.At(0, 0), clBlack);
}

TEST_F(RFBackgroundTest, StateAnswersAndItemStyles) {
  // Without an image a background is neither visible nor fixed, whatever style it has.
  TRFBackground none(true);
  EXPECT_TRUE(none.Empty());
  EXPECT_FALSE(none.Visible());
  EXPECT_FALSE(none.ScrollsFixed());
  bg_.Style = bsTiledAndScrolled;
  EXPECT_TRUE(bg_.Visible());
  EXPECT_FALSE(bg_.ScrollsFixed());
  bg_.Style = bsTiled;
  EXPECT_TRUE(bg_.ScrollsFixed());
  // Items know fewer styles than documents, so the mapping can't be reversed: both tiled styles
  // become rfbsTiled, and a corner style becomes rfbsCentered.
  struct Map {
    TBackgroundStyle style;
    TRFItemBackgroundStyle item;
  } maps[] = {{bsNoBitmap, rfbsColor}, {bsStretched, rfbsStretched}, {bsTiled, rfbsTiled},
              {bsTiledAndScrolled, rfbsTiled}, {bsCentered, rfbsCentered}, {bsBottomRight, rfbsCentered}};
  for (Map m : maps) {
    bg_.Style = m.style;
    EXPECT_EQ(bg_.GetItemBackStyle(), m.item) << m.style;
  }
  bg_.SetItemBackStyle(rfbsCentered);
  EXPECT_EQ(bg_.Style, bsCentered);
  // The style was bsCentered just before, so bsTiled shows that this number is really mapped to a
  // style and not ignored.
  bg_.SetItemBackStyle(static_cast<TRFItemBackgroundStyle>(7));
  EXPECT_EQ(bg_.Style, bsTiled);
  // A copy is the background's own.
  TOwned<TBitmap> source(Picture());
  // With true the image is copied. The source is declared after the background and so freed before
  // it, which would leave a shared pointer dangling.
  none.AssignImage(source.get(), nullptr, true);
  EXPECT_NE(none.GetImage(), source.get());
  EXPECT_EQ(none.GetImage()->Width(), 20);
}

TEST_F(RFBackgroundTest, ScaledPaintingTilesFromThePartCornerInDevicePixels) {
  TRFScreenDeviceRes res;
  // The picture becomes 40 x 40 and its red block 4 x 4. Tiling from 10 therefore gives red at 10
  // to 13, blue from 14 and the next red block at 50.
  res.ppixDevice = res.ppiyDevice = 192;  // two device pixels per screen pixel
  struct Case {
    TBackgroundStyle style;
    // The first rectangle is the part to paint, the second the area that positions a corner
    // picture. In the last case the picture starts at y 90 - 40 = 50 and would reach 89, but the
    // part ends at 80, so y 85 stays white.
    TRect rect, area;
    std::vector<std::pair<TPoint, TColor>> probes;
  } cases[] = {
      {bsTiled, Rect(10, 10, 100, 100), Rect(0, 0, 100, 100),
       {{{10, 10}, clRed}, {{13, 13}, clRed}, {{14, 14}, clBlue}, {{50, 50}, clRed}, {{5, 5}, clWhite}}},
      {bsTopLeft, Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), {{{3, 3}, clRed}, {{39, 39}, clBlue}, {{41, 41}, clWhite}}},
      // A corner piece that reaches over the part's edge is cut.
      {bsBottomRight, Rect(0, 0, 100, 80), Rect(0, 0, 100, 90), {{{60, 50}, clRed}, {{99, 79}, clBlue}, {{99, 85}, clWhite}}},
  };
  for (const Case& c : cases) {
    Canvas100 cv;
    bg_.Style = c.style;
    bg_.PaintScaled(cv.b.Canvas(), c.rect, c.area, res, clNone, false, nullptr, nullptr, 0);
    for (auto [p, color] : c.probes) EXPECT_EQ(cv.At(p.x, p.y), color) << c.style << " at " << p.x << "," << p.y;
  }
}

TEST_F(RFBackgroundTest, ControlImagesDrawEditsByRuleAndOthersByThemselves) {
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(0, 0, 60, 21);
  edit->SetColor(clYellow);
  // The caller owns the returned bitmap, which has the size of the control.
  TOwned<TBitmap> image(GetControlImage(edit));
  EXPECT_EQ(image->Width(), 60);
  EXPECT_EQ(image->Height(), 21);
  EXPECT_EQ(image->Canvas()->Pixels(5, 10), clYellow);
  EXPECT_NE(image->Canvas()->Pixels(0, 0), clYellow);  // the sunken edge
  auto* check = new TCheckBox(form.get());
  check->SetParent(form.get());
  check->SetBounds(0, 0, 80, 17);
  TOwned<TBitmap> checkImage(GetControlImage(check));
  // The check box must have a window handle once its image has been made, which the test never
  // asks for itself.
  EXPECT_TRUE(check->HandleAllocated());
  EXPECT_EQ(checkImage->Width(), 80);
}

}  // namespace
}  // namespace qz
