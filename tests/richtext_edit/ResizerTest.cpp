// The resize grips of a picture: hit areas, cursors and the dragged rectangle's rules.
#include "richtext/view/edit/RFResize.h"

#include "richtext/model/RFGraphicItems.h"

#include <gtest/gtest.h>

namespace qz::test {
namespace {

class ResizerTest : public ::testing::Test {
 protected:
  ResizerTest() {
    drawItem_.Left = 20;
    drawItem_.Top = 30;
    drawItem_.Width = 100;
    drawItem_.Height = 50;
    picture_.Spacing = 0;
  }
  // Drags the grip (grabbed at its drawn place sx, sy) so that its sides move to (x, y), both relative to
  // the item; answers the dragged rectangle.
  TRect Drag(TRFItemResizer& r, Byte grip, TPoint grab, TPoint to, TShiftState shift, TPoint scroll = {}) {
    const Integer wx = drawItem_.Left + grab.x - scroll.x, wy = drawItem_.Top + grab.y - scroll.y;
    EXPECT_TRUE(r.BeginDrag(wx, wy, scroll.x, scroll.y));
    EXPECT_EQ(grip, r.Grip);
    const TPoint side[8] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {50, 0}, {100, 25}, {50, 50}, {0, 25}};
    r.DragTo(shift, wx + to.x - side[grip].x, wy + to.y - side[grip].y, scroll.x, scroll.y);
    return r.DragRect;
  }
  TRFDrawLineInfo drawItem_;
  TRFGraphicItemInfo picture_;
};

TEST_F(ResizerTest, DraggedRectangleFollowsCornersSidesCtrlAndShift) {
  struct Case {
    Byte grip;
    TPoint grab, to;
    TShiftState shift;
    TRect expected;
  } cases[] = {
      {2, {97, 47}, {150, 60}, {}, {0, 0, 150, 75}},          // corners keep the proportion
      {5, {97, 25}, {150, 25}, {}, {0, 0, 150, 50}},          // a side alone
      {5, {97, 25}, {150, 25}, {ssShift}, {0, 0, 150, 75}},   // with Shift proportional
      {5, {97, 25}, {110, 25}, {ssCtrl}, {-10, 0, 110, 50}},  // Ctrl mirrors around the centre
      {7, {3, 25}, {200, 25}, {}, {98, 0, 100, 50}},          // past the opposite side: 2 pixels
      {0, {3, 3}, {-50, 10}, {}, {-50, -25, 100, 50}},        // the top follows the wider left
      {6, {50, 47}, {50, -10}, {}, {0, 0, 100, 2}},
  };
  for (const Case& c : cases) {
    TRFItemResizer r(&drawItem_, 0, &picture_);
    const TRect got = Drag(r, c.grip, c.grab, c.to, c.shift, {7, 11});
    EXPECT_EQ(c.expected, got) << int(c.grip) << " to " << c.to.x << "," << c.to.y;
  }
}

TEST_F(ResizerTest, GripsAreHitInSevenPixelSquaresAndTheLowerNumberWins) {
  TRFItemResizer r(&drawItem_, 0, &picture_);
  struct Case {
    TPoint at;  // relative to the item
    int grip;   // -1: none
  } cases[] = {{{3, 3}, 0}, {{0, 0}, 0}, {{6, 6}, 0}, {{7, 3}, -1}, {{97, 47}, 2}, {{50, 3}, 4},
               {{100, 25}, 5}, {{50, 25}, -1}, {{-1, 3}, -1}};
  for (const Case& c : cases) {
    Byte grip = 99;
    const bool hit = r.GetGripAt(drawItem_.Left + c.at.x - 5, drawItem_.Top + c.at.y - 6, grip, 5, 6);
    EXPECT_EQ(c.grip >= 0, hit) << c.at.x << "," << c.at.y;
    if (hit) {
      EXPECT_EQ(c.grip, grip);
    }
  }
  // A small item has its grips outside, however they are asked for; close grips overlap.
  drawItem_.Width = drawItem_.Height = 10;
  TRFItemResizer small(&drawItem_, 0, &picture_);
  Byte grip = 99;
  EXPECT_TRUE(small.GetGripAt(drawItem_.Left - 3, drawItem_.Top - 3, grip, 0, 0));
  EXPECT_EQ(0, grip);
  EXPECT_TRUE(small.GetGripAt(drawItem_.Left + 5, drawItem_.Top - 2, grip, 0, 0));
  EXPECT_EQ(4, grip);
  drawItem_.Width = drawItem_.Height = 4;
  TRFItemResizer tiny(&drawItem_, 0, &picture_);
  EXPECT_TRUE(tiny.GetGripAt(drawItem_.Left + 0, drawItem_.Top - 3, grip, 0, 0));
  EXPECT_EQ(0, grip);  // grip 4's square holds the point too
  EXPECT_EQ(crSizeNWSE, TRFItemResizer::GetGripCursor(2));
  EXPECT_EQ(crSizeNESW, TRFItemResizer::GetGripCursor(3));
  EXPECT_EQ(crSizeWE, TRFItemResizer::GetGripCursor(7));
  EXPECT_EQ(crSizeNS, TRFItemResizer::GetGripCursor(6));
}

TEST_F(ResizerTest, EndingADragTakesTheSizeAndCancellingKeepsIt) {
  TRFItemResizer r(&drawItem_, 0, &picture_);
  Drag(r, 2, {97, 47}, {150, 60}, {});
  r.CancelDrag();
  r.EndDrag();
  EXPECT_EQ(100, r.Width);
  EXPECT_EQ(50, r.Height);
  EXPECT_FALSE(r.Dragging);
  Drag(r, 2, {97, 47}, {150, 60}, {});
  r.EndDrag();
  EXPECT_EQ(150, r.Width);
  EXPECT_EQ(75, r.Height);
  // Spacing is not part of the proportion.
  picture_.Spacing = 5;
  TRFItemResizer spaced(&drawItem_, 0, &picture_);
  EXPECT_EQ((TRect{0, 0, 190, 84}), Drag(spaced, 2, {97, 47}, {190, 60}, {}));  // 190 / 90 * 40
  EXPECT_FALSE(spaced.BeginDrag(0, 0, 0, 0));
}

}  // namespace
}  // namespace qz::test
