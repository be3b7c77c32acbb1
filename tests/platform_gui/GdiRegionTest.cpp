/*
 * Checks region arithmetic through the kind that calls return, the bounding box, the list of
 * rectangles and the pixels painted through a region. The first test combines two overlapping
 * squares in several modes and probes the edges; the second builds curved, polygonal and two-part
 * regions and paints with them.
 */
#include "platform/gui/Gdi.h"
#include "tests/platform_gui/GdiTestSupport.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(GdiRegion, CombineKeepsExactRectangles) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 5, 15, 15);
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  // The squares of 100 pixels share a 5 by 5 corner, so OR covers 100 + 100 - 25 = 175, XOR 150
  // and DIFF 75.
  struct Case {
    int mode;
    int kind;
    int area;
    RECT box;
  };
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, 25, {5, 5, 10, 10}},
      {RGN_OR, COMPLEXREGION, 175, {0, 0, 15, 15}},
      {RGN_XOR, COMPLEXREGION, 150, {0, 0, 15, 15}},
      {RGN_DIFF, COMPLEXREGION, 75, {0, 0, 10, 10}},
      {RGN_COPY, SIMPLEREGION, 100, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.kind) << c.mode;
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), c.kind);
    EXPECT_EQ(box, c.box) << c.mode;
    int area = 0;
    const std::vector<RECT> rects = GetRegionRects(r);
    for (const RECT& rc : rects) area += (rc.right - rc.left) * (rc.bottom - rc.top);
    EXPECT_EQ(area, c.area) << c.mode;
    for (std::size_t i = 1; i < rects.size(); ++i)  // sorted by rows, no overlaps
      EXPECT_TRUE(rects[i].top > rects[i - 1].top ||
                  (rects[i].top == rects[i - 1].top && rects[i].left >= rects[i - 1].right));
  }
  CombineRgn(r, a, b, RGN_DIFF);
  EXPECT_TRUE(PtInRegion(r, 0, 0));
  EXPECT_FALSE(PtInRegion(r, 7, 7));
  EXPECT_FALSE(PtInRegion(r, 10, 0));  // right edge excluded
  RECT probe{6, 6, 9, 9};
  EXPECT_FALSE(RectInRegion(r, &probe));
  // The probe sticks out past the right edge at 10, but sharing columns 8 and 9 is enough.
  probe = RECT{8, 0, 12, 2};
  EXPECT_TRUE(RectInRegion(r, &probe));

  EXPECT_EQ(CombineRgn(r, a, a, RGN_DIFF), NULLREGION);
  // Combining left b unchanged, so moving it by -5 puts it exactly on a.
  EXPECT_EQ(OffsetRgn(b, -5, -5), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(a, b));
  for (HRGN h : {a, b, r}) EXPECT_TRUE(DeleteObject(h));
}

TEST(GdiRegion, ShapesAndPainting) {
  HRGN ellipse = CreateEllipticRgn(0, 0, 20, 10);
  RECT box;
  EXPECT_EQ(GetRgnBox(ellipse, &box), COMPLEXREGION);
  EXPECT_EQ(box, (RECT{0, 0, 20, 10}));
  EXPECT_TRUE(PtInRegion(ellipse, 10, 5));
  EXPECT_FALSE(PtInRegion(ellipse, 0, 0));
  const POINT triangle[] = {{0, 0}, {10, 0}, {0, 10}};
  HRGN poly = CreatePolygonRgn(triangle, 3, ALTERNATE);
  EXPECT_TRUE(PtInRegion(poly, 1, 1));
  EXPECT_FALSE(PtInRegion(poly, 8, 8));

  test::GdiCanvas c(20, 20);
  HRGN two = CreateRectRgn(0, 0, 2, 2);
  HRGN other = CreateRectRgn(10, 10, 13, 13);
  CombineRgn(two, two, other, RGN_OR);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  EXPECT_TRUE(FillRgn(c.dc(), two, red));
  EXPECT_EQ(c.Count(RGB(255, 0, 0)), 4 + 9);
  EXPECT_TRUE(FrameRgn(c.dc(), other, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1));
  EXPECT_EQ(c.At(11, 11), RGB(255, 0, 0));
  EXPECT_EQ(c.At(10, 10), RGB(0, 0, 0));
  // A frame one pixel thick on the 3 by 3 square leaves only its centre red: 9 - 1 = 8.
  EXPECT_EQ(c.Count(RGB(0, 0, 0)), 8);
  for (HGDIOBJ h : {static_cast<HGDIOBJ>(ellipse), poly, two, other, red}) DeleteObject(h);
}

}  // namespace
}  // namespace qz
