/*
 * Checks the result and the resulting type when variants are added or subtracted.
 */
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/VariantOps.h"

#include <gtest/gtest.h>

using namespace qz;

TEST(RtlVariantOps, AddAndSubtractByTheLibraryRules) {
  // 2147483647 + 1 no longer fits 32 bits, so the sum widens to varInt64. An empty variant counts
  // as 0.
  const struct {
    Variant a, b, sum, difference;
    TVarType sumType;
  } cases[] = {
      {5, 2, 7, 3, varInteger},
      {2147483647, 1, Int64{2147483648}, 2147483646, varInt64},
      {1.5, 2, 3.5, -0.5, varDouble},
      {"5", 2, 7, 3, varInteger},
      {"1,5", 1, 2.5, 0.5, varDouble},  // process formats: decimal comma
      {Variant(), 4, 4, -4, varInteger},
      {true, 1, 0, -2, varInteger},     // true counts as -1
  };
  for (const auto& c : cases) {
    const Variant sum = c.a + c.b;
    EXPECT_EQ(sum, c.sum) << VarToStr(c.a) << " + " << VarToStr(c.b);
    EXPECT_EQ(sum.VarType(), c.sumType);
    EXPECT_EQ(c.a - c.b, c.difference);
  }
  // Two texts are joined, while a text beside a number is converted, so "x" + 1 raises. Null on
  // either side makes the result Null.
  EXPECT_EQ(Variant("ab") + Variant("cd"), Variant("abcd"));
  EXPECT_TRUE((Null() + 1).IsNull());
  EXPECT_TRUE((1 - Null()).IsNull());
  EXPECT_THROW(Variant("x") + 1, EConvertError);
}
