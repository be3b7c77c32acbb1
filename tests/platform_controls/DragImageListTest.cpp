#include "platform/controls/DragImageList.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(DragImageList, FollowsThePointerWhileDragging) {
  TDragImageList images(nullptr);
  EXPECT_FALSE(images.BeginDrag(0, 0));  // nothing to drag
  TBitmap glyph;
  glyph.SetSize(32, 16);
  images.Add(&glyph, nullptr);
  EXPECT_FALSE(images.SetDragImage(2, 0, 0));
  EXPECT_TRUE(images.SetDragImage(1, 4, 5));
  EXPECT_EQ(images.GetHotSpot(), (TPoint{4, 5}));
  EXPECT_FALSE(images.DragMove(1, 1));
  EXPECT_TRUE(images.BeginDrag(10, 20));
  EXPECT_TRUE(images.Dragging());
  EXPECT_TRUE(images.DragMove(30, 40));
  EXPECT_EQ(images.DragPosition(), (TPoint{30, 40}));
  EXPECT_TRUE(images.EndDrag());
  EXPECT_FALSE(images.Dragging());
  EXPECT_FALSE(images.EndDrag());
}

}  // namespace
}  // namespace qz
