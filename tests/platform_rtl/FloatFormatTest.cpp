/*
 * Pins down how floating-point and currency values become text, how text becomes a number again,
 * and which rounding rule applies where. Most cases use the process formats, with a decimal comma
 * and a dot for thousands; others pass their own settings. Text formatting rounds halves away from
 * zero on decimal digits, whereas Round and RoundTo go to the even neighbour. Code that swaps one
 * route for another can therefore change results in the last digit.
 */
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/MathUtils.h"

#include <gtest/gtest.h>

#include <limits>

namespace qz {

TEST(RtlFloatFormat, FloatToStrUsesFifteenDigitsAndExponentOutsideRange) {
  // The limit is 15 digits before the comma: 123456789012345 is written out, but 1e15 needs 16 and
  // becomes "1E15". On the small side 0.0001 stays plain and 0.00001 switches to an exponent.
  const struct {
    Extended value;
    const char* text;
  } cases[] = {
      {0.1, "0,1"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {1.5e20, "1,5E20"},
      {0.0001, "0,0001"},
      {0.00001, "1E-5"},
      {-2.5, "-2,5"},
      {0, "0"},
      {1.0 / 3, "0,333333333333333"},
      {2.0 / 3, "0,666666666666667"},
      {100, "100"},
      {1e-20, "1E-20"},
      {std::numeric_limits<double>::infinity(), "INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
}

// Eighteen digits of the exact binary value, whether it fits a double or needs the extended format.
TEST(RtlFloatFormat, FloatToDecimalGivesEighteenDigitsOfTheExactValue) {
  // The digits read as a fraction times a power of ten: 1152921504606846976 is
  // 0.115292150460684698 times 10 to the 19th, its last digit rounded up from 76. Trailing zeros
  // are dropped, so 0.1L gives just "1", while the double 0.1 shows its binary error in the 18th
  // digit.
  const struct {
    Extended value;
    const char* digits;
    int exponent;
  } cases[] = {
      {0.1, "100000000000000006", 0},
      {1.0 / 3, "333333333333333315", 0},
      {1152921504606846976.0, "115292150460684698", 19},
      {0.1L, "1", 0},
      {1.0L / 3, "333333333333333333", 0},
      {5e-324, "494065645841246544", -323},
      {1e300, "100000000000000005", 301},
      {-0x1p-30, "931322574615478516", -9},
  };
  for (const auto& c : cases) {
    // 9999 decimals leave the 18 digits as the effective limit, even for a value as small as
    // 5e-324.
    const TFloatRec rec = FloatToDecimal(c.value, 18, 9999);
    EXPECT_EQ(rec.Digits, c.digits) << c.digits;
    EXPECT_EQ(rec.Exponent, c.exponent) << c.digits;
    EXPECT_EQ(rec.Negative, c.value < 0) << c.digits;
  }
}

TEST(RtlFloatFormat, FloatToStrFFormats) {
  EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2), "1234,57");
  EXPECT_EQ(FloatToStrF(1234.5678, ffNumber, 15, 2), "1.234,57");
  EXPECT_EQ(FloatToStrF(-1234567.5, ffNumber, 15, 0), "-1.234.568");
  // Precision 4 gives four significant digits, so 1.2345 becomes 1,235, and the last argument sets
  // two exponent digits.
  EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), "1,235E+03");
  EXPECT_EQ(FloatToStrF(0.5, ffFixed, 15, 0), "1");
  // The byte \x80 is the euro sign in Windows-1252.
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2), "1.234,50 \x80");
  EXPECT_EQ(FloatToStrF(-3, ffCurrency, 15, 2), "-3,00 \x80");
  // 1e20 has 21 digits before the comma, more than the precision of 15, so the fixed format falls
  // back to an exponent.
  EXPECT_EQ(FloatToStrF(1e20, ffFixed, 15, 2), "1E20");
}

TEST(RtlFloatFormat, FormatFloatPatterns) {
  // In a pattern the dot marks the decimals and the comma asks for grouping, whatever the output
  // separators are. # drops an unneeded zero, so 0 under "#.##" gives empty text. Sections apply
  // to positive, negative and zero values, and the choice follows rounding: 0.001 under
  // "0.00;;'null'" becomes zero and prints null. 2.675 is slightly below the half in binary, yet
  // gives 2,68.
  const struct {
    const char* format;
    Extended value;
    const char* text;
  } cases[] = {
      {"#.00", 0.5, ",50"},
      {",#############0.00", 1234.5, "1.234,50"},
      {",#############0.00", -1234567.891, "-1.234.567,89"},
      {"0.00", 2.345, "2,35"},  // halves away from zero on the decimal digits
      {"0.00", 2.675, "2,68"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"#.##", 0, ""},
      {"0.##", 1.5, "1,5"},
      {"000", 7, "007"},
      {"#,##0", 1234567, "1.234.567"},
      {"0.00E+00", 1234.5, "1,23E+03"},
      {"0.0E-0", 0.00012, "1,2E-4"},
      {"0.00;(0.00)", -1.5, "(1,50)"},
      {"0.00;(0.00);'null'", 0, "null"},
      {"0.00;;'null'", 0.001, "null"},
      {"'Betrag: '0.00\" EUR\"", 3, "Betrag: 3,00 EUR"},
      {"00-00", 1234, "12-34"},
      {"", 1.5, "1,5"},
      {".00", 12.5, "12,50"},
      {"0.00", -0.001, "0,00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format << " " << c.text;
}

TEST(RtlFloatFormat, ExplicitSettingsAreUsed) {
  // The settings are copied, so changing the separators here leaves the process defaults alone for
  // other tests.
  TFormatSettings fs = DefaultFormatSettings();
  fs.DecimalSeparator = '.';
  fs.ThousandSeparator = '\'';
  EXPECT_EQ(FormatFloat(",0.00", 1234.5, fs), "1'234.50");
  EXPECT_EQ(FloatToStr(0.25, fs), "0.25");
  EXPECT_DOUBLE_EQ(StrToFloat("1.5", fs), 1.5);
  EXPECT_THROW(StrToFloat("1,5", fs), EConvertError);
}

TEST(RtlFloatFormat, StrToFloatSyntax) {
  EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloat("  -1,5e3  "), -1500);
  EXPECT_DOUBLE_EQ(StrToFloat("+,5"), 0.5);
  EXPECT_DOUBLE_EQ(StrToFloat("12"), 12);
  EXPECT_DOUBLE_EQ(StrToFloat("1E-2"), 0.01);
  // Thousand separators are refused on input, so "1.234,5" fails although FormatFloat can write
  // such text.
  for (const char* bad : {"", " ", "abc", "1.5", "1.234,5", "1,5x", "e5", "1e", "1e+", ",", "--1"}) {
    Extended v;
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  }
  try {
    StrToFloat("abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' ist kein gültiger Gleitkommawert"_a);
  }
  EXPECT_DOUBLE_EQ(StrToFloatDef("x", 7), 7);
  double d;
  // The double overload has to check its own range: 1e400 lies above the largest double, about
  // 1.8e308.
  EXPECT_FALSE(TryStrToFloat("1e400", d));
}

TEST(RtlFloatFormat, RoundTripOfFifteenDigitTexts) {
  // Each sample has at most 15 significant digits, which is why the shortened text still leads
  // back to the same double.
  for (double v : {0.1, 1.23456789012345, 98765.4321, 1e-7, 123456789.125}) {
    EXPECT_DOUBLE_EQ(static_cast<double>(StrToFloat(FloatToStr(v))), v);
  }
}

TEST(RtlCurrency, ConversionRoundsHalvesToEvenAndFormats) {
  // Raw counts ten-thousandths, so 1.23455 is about 12345.5 before rounding.
  EXPECT_EQ(Currency(1.23455).Raw(), 12346);  // 1.23455 is just above the half
  EXPECT_EQ(Currency(-1.23455).Raw(), -12346);
  EXPECT_EQ(Currency(2.5) * Currency(2), Currency(5));
  EXPECT_EQ(Currency(10) / Currency(4), Currency(2.5));
  EXPECT_THROW(Currency(1) / Currency(0), EZeroDivide);
  EXPECT_EQ(CurrToStr(Currency(1234.5)), "1234,5");
  EXPECT_EQ(CurrToStr(Currency(-0.0001)), "-0,0001");
  EXPECT_EQ(CurrToStrF(Currency(1234.5), ffCurrency, 2), "1.234,50 \x80");
  EXPECT_EQ(FormatCurr(",0.00", Currency(922337203685477.0)), "922.337.203.685.477,00");
  // 12,34567 is 123456.7 ten-thousandths, rounded to 123457.
  EXPECT_EQ(StrToCurr("12,34567"), Currency::FromRaw(123457));
  Currency c;
  EXPECT_FALSE(TryStrToCurr("1e20", c));
}

TEST(RtlMath, RoundingRules) {
  EXPECT_EQ(Round(2.5), 2);
  EXPECT_EQ(Round(3.5), 4);
  EXPECT_EQ(Round(-2.5), -2);
  EXPECT_EQ(Trunc(-2.7), -2);
  EXPECT_DOUBLE_EQ(static_cast<double>(Frac(2.75L)), 0.75);
  EXPECT_DOUBLE_EQ(static_cast<double>(RoundTo(1234.567, -2)), 1234.57);
  // A positive second argument rounds to powers of ten before the decimal point: 1250 is 12.5
  // hundreds, and the even neighbour 12 gives 1200. SimpleRoundTo below moves halves away from
  // zero, so 112.5 hundredths become 113.
  EXPECT_DOUBLE_EQ(static_cast<double>(RoundTo(1250, 2)), 1200);
  EXPECT_DOUBLE_EQ(static_cast<double>(SimpleRoundTo(-1.125, -2)), -1.13);
  EXPECT_DOUBLE_EQ(static_cast<double>(SimpleRoundTo(1.125, -2)), 1.13);
  // 0.1 + 0.2 differs from 0.3 in the last binary digits, so SameValue must allow a small
  // tolerance.
  EXPECT_TRUE(SameValue(0.1 + 0.2, 0.3));
  EXPECT_FALSE(SameValue(0.1, 0.1001));
  EXPECT_TRUE(IsZero(1e-13));
  EXPECT_THROW(Trunc(1e30L), EInvalidOp);
}

}  // namespace qz
