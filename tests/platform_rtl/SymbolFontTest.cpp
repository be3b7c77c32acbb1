/*
 * Checks that a symbol font code and its private use form at U+F000 plus the code give one
 * character: 'a' and U+F061 both show alpha, while U+0416 stays itself.
 */
#include "platform/rtl/SymbolFont.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(SymbolFont, CodesAndTheirPrivateUseFormsShowTheSameCharacter) {
  const struct {
    char16_t code, shown;
  } cases[] = {
      {u'\u00B7', u'\u2022'}, {u'\uF0B7', u'\u2022'}, {u'a', u'\u03B1'},   {u'\uF061', u'\u03B1'},
      {u'\u00A7', u'\u2663'}, {u'?', u'?'},           {u'\u03A9', u'\u03A9'}, {u'\u0416', u'\u0416'},
  };
  for (const auto& c : cases) EXPECT_EQ(SymbolFontCharacter(c.code), c.shown) << static_cast<int>(c.code);
}

}  // namespace
}  // namespace qz
