/*
 * Checks the life of a drag image: add pictures, choose one with its hot spot, begin, move and end
 * the drag. The calls depend on that order, and one made too early or twice returns false. The
 * second test follows the same path through the window that shows the image, from its creation to
 * its destruction.
 */
#include "platform/controls/DragImageList.h"

#include "platform/controls/Forms.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(DragImageList, FollowsThePointerWhileDragging) {
  TDragImageList images(nullptr);
  EXPECT_FALSE(images.BeginDrag(0, 0));  // nothing to drag
  TBitmap glyph;
  glyph.SetSize(32, 16);
  images.Add(&glyph, nullptr);
  // The 32 x 16 glyph makes two images, so 1 is the last valid index.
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

// The image shows in a window of its own at the pointer less the hot spot; clicks and activation pass it.
TEST(DragImageList, TheImageShowsInAWindowThatTakesNoInput) {
  InitGui();
  TDragImageList images(nullptr);
  images.SetWidth(40);
  images.SetHeight(12);
  TBitmap image;
  image.SetSize(40, 12);
  image.Canvas()->Brush()->SetColor(TColor(0x0000FF));
  image.Canvas()->FillRect(TRect{0, 0, 40, 12});
  images.Add(&image, nullptr);
  images.SetDragImage(0, 5, 6);
  ASSERT_TRUE(images.BeginDrag(200, 150));
  const HWND window = images.DragWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  RECT r{};
  GetWindowRect(window, &r);
  // Pointer less hot spot: 200 - 5 = 195 and 150 - 6 = 144.
  EXPECT_EQ(r.left, 195);
  EXPECT_EQ(r.top, 144);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(r.bottom - r.top, 12);
  const LONG_PTR ex = GetWindowLongPtr(window, GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TRANSPARENT);
  EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
  // The point lies inside the window's rectangle, yet the hit test must pass through it.
  EXPECT_NE(WindowFromPoint(POINT{200, 150}), window);
  HDC dc = GetDC(window);
  EXPECT_EQ(GetPixel(dc, 10, 5), COLORREF(0x0000FF));
  ReleaseDC(window, dc);

  images.DragMove(300, 100);
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 295);
  EXPECT_EQ(r.top, 94);
  images.EndDrag();
  EXPECT_EQ(images.DragWindow(), nullptr);
  // The handle saved earlier shows that the window is destroyed, not just hidden.
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace qz
