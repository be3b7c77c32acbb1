// The visual-style entry points report no style and draw nothing.
#include "platform/gui/Gdi.h"
#include "platform/gui/Themes.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(ThemesTest, NoStyleIsActiveAndNothingIsDrawn) {
  EXPECT_FALSE(IsThemeActive());
  HTHEME theme = OpenThemeData(nullptr, u"button");
  EXPECT_EQ(theme, nullptr);
  RECT r{0, 0, 10, 10};
  EXPECT_EQ(DrawThemeBackground(theme, nullptr, 1, 1, &r, nullptr), E_FAIL);
  EXPECT_EQ(CloseThemeData(theme), E_INVALIDARG);
}

}  // namespace
}  // namespace qz
