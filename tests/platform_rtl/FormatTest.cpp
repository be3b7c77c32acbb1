/*
 * Checks that format strings combine with typed arguments into the expected text, and that a
 * directive that does not fit its argument raises EConvertError.
 */
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <gtest/gtest.h>

namespace qz {

TEST(RtlFormat, Directives) {
  const AnsiString name = "Welt";
  EXPECT_EQ(Format("Hallo %s!", {name}), "Hallo Welt!");
  // Precision on %d counts digits without the sign, so -7 becomes -007. %x writes capitals, and %u
  // reads -1 as 32 unsigned bits.
  EXPECT_EQ(Format("%d|%5d|%-5d|%.3d|%x|%.4X|%u", {42, 42, 42, -7, 255, 255, -1}),
            "42|   42|42   |-007|FF|00FF|4294967295");
  EXPECT_EQ(Format("%d", {Int64{1} << 40}), "1099511627776");
  // An explicit index also moves the position: after %0:s the plain %s takes argument 1.
  EXPECT_EQ(Format("%1:s %0:s %s", {"a", "b"}), "b a b");
  // Each * consumes an argument as the width before the value itself.
  EXPECT_EQ(Format("%*d|%-*s|", {4, 7, 3, "x"}), "   7|x  |");
  EXPECT_EQ(Format("%.2s|%s|%s", {"abcdef", 'c', true ? "t" : "f"}), "ab|c|t");
  EXPECT_EQ(Format("100%%", {}), "100%");
  EXPECT_EQ(Format("%f|%.1f|%n|%m", {1234.567, 0.25, 1234567.891, 3.5}), "1234,57|0,3|1.234.567,89|3,50 \x80");
  EXPECT_EQ(Format("%g|%e", {0.5, 1234.5}), "0,5|1,23450000000000E+003");
  EXPECT_EQ(Format("%m", {Currency(-2)}), "-2,00 \x80");
  EXPECT_EQ(Format("%p", {reinterpret_cast<const void*>(0x1234)}).size(), sizeof(void*) * 2);
}

TEST(RtlFormat, BadDirectivesRaise) {
  // The unary plus turns each lambda into a plain function pointer, giving the list a single
  // element type.
  for (auto call : {+[] { Format("%d", {"x"}); }, +[] { Format("%s", {5}); }, +[] { Format("%d %d", {1}); },
                    +[] { Format("%f", {1}); }, +[] { Format("%q", {1}); }, +[] { Format("abc %", {1}); }}) {
    EXPECT_THROW(call(), EConvertError);
  }
  try {
    Format("%d", {"x"});
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Format '%d' ungültig oder nicht kompatibel mit Argument"_a);
  }
}

TEST(RtlFormat, ExplicitSettings) {
  TFormatSettings fs = DefaultFormatSettings();
  fs.DecimalSeparator = '.';
  EXPECT_EQ(Format("%.2f", {1.5}, fs), "1.50");
}

}  // namespace qz
