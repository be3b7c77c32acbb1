/*
 * Checks resizing a rectangle in place and intersecting two rectangles, including contained and
 * merely touching ones.
 */
#include "platform/gui/Rectangles.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(Rectangles, InflateAndIntersect) {
  RECT r{10, 10, 20, 20};
  EXPECT_TRUE(InflateRect(&r, 2, -3));
  EXPECT_EQ(r, (RECT{8, 13, 22, 17}));
  const struct {
    RECT a, b, common;
    BOOL meet;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, TRUE},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {}, FALSE},  // touching edges do not meet
      {{0, 0, 10, 10}, {2, 2, 3, 3}, {2, 2, 3, 3}, TRUE},
  };
  for (const auto& c : cases) {
    // Starting from a non-empty rectangle shows that a miss writes an empty one instead of leaving
    // the output untouched.
    RECT out{1, 1, 1, 1};
    EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.meet);
    EXPECT_EQ(out, c.common);
  }
  EXPECT_FALSE(InflateRect(nullptr, 1, 1));
}

}  // namespace
}  // namespace qz
