// Number texts: scanning, integer limits and completing decimals.
#include "edits/IEditTools.h"
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Checks the functions that classify number texts and bring their decimals to a wanted count. They
// depend on the global format settings, so the fixture sets a comma and two currency decimals and
// puts the old settings back after each test. The tables pair each text with its expected result.
class NumberTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FormatSettings;
    DecimalSeparator = ',';
    CurrencyDecimals = 2;
  }
  void TearDown() override { FormatSettings = saved_; }
  TFormatSettings saved_;
};

TEST_F(NumberTextTest, ScanClassifiesTheText) {
  // Result 0 is a refusal, 1 an integer within 32 bits, 3 a text with an exponent; 4 and 2 are
  // decimals up to two and beyond. The length includes the separator but not the sign, and 1,5E3
  // counts as 1500: 4 digits, no decimals.
  const struct {
    const char* text;
    int result, decimals, length;
  } cases[] = {
      {"12", 1, 0, 2},        {"12,5", 4, 1, 4},     {"12,345", 2, 3, 6},  {"1,5E3", 3, 0, 4},
      {"1,5E-3", 3, 2, 4},    {"1,5,3", 0, 0, 0},    {"12a", 0, 0, 0},     {"", 0, 0, 0},
      {"1,E3", 0, 0, 0},      {"-12", 1, 0, 2},      {"1-2", 0, 0, 0},     {"--1", 0, 0, 0},
      {"-", 0, 0, 0},         {"2147483647", 1, 0, 10}, {"2147483648", 0, 0, 0}, {"-2147483648", 1, 0, 10},
      {"1E", 0, 0, 0},        {"E3", 0, 0, 0},       {"1,5e2", 3, 0, 4},   {"1.5", 0, 0, 0},
      {"1234567890123456789012345678901234,5", 4, 1, 32},  // digits past 30 are dropped
  };
  for (const auto& c : cases) {
    // Starting values that no row expects, so an output left unset is noticed.
    int decimals = -9, length = -9;
    EXPECT_EQ(ScanNumber(c.text, decimals, length), c.result) << c.text;
    if (c.result == 0) continue;
    EXPECT_EQ(decimals, c.decimals) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
  EXPECT_TRUE(IsIntegerText("-7"));
  EXPECT_FALSE(IsIntegerText("7,0"));
  EXPECT_TRUE(IsNumberText("7,0"));
  EXPECT_TRUE(IsIntegerWithin("123", 3));
  EXPECT_FALSE(IsIntegerWithin("1234", 3));
  EXPECT_TRUE(IsIntegerWithin("1234", -1));
}

TEST_F(NumberTextTest, FitCompletesOrCutsDecimals) {
  // Surplus decimals are cut, not rounded, and a text that does not fit stays unchanged.
  const struct {
    const char* text;
    int count, maxLength;
    bool fits;
    const char* result;
  } decimals[] = {
      {"12", 2, -1, true, "12,00"},     {"12,345", 2, -1, true, "12,34"}, {"12,3", 2, -1, true, "12,30"},
      {"12", 0, -1, true, "12"},        {"12,345", 0, -1, true, "12,"},   {"1,5E3", 2, -1, true, "1,5E3"},
      {"12345", 2, 4, false, "12345"},  {"abc", 2, -1, false, "abc"},     {"12,3", -1, -1, true, "12,3"},
  };
  for (const auto& c : decimals) {
    AnsiString s = c.text;
    EXPECT_EQ(FitDecimals(s, c.count, c.maxLength), c.fits) << c.text;
    EXPECT_EQ(s, c.result) << c.text;
  }
  // Unlike FitDecimals, this one refuses surplus decimals and exponents.
  const struct {
    const char* text;
    int maxDecimals, maxLength;
    bool fits;
    const char* result;
  } currency[] = {
      {"7", 2, -1, true, "7,00"},  {"7,5", 2, -1, true, "7,50"},  {"7,555", 2, -1, false, "7,555"},
      {"7,555", 3, -1, true, "7,555"}, {"1234,5", 2, 4, false, "1234,5"}, {"1E3", 2, -1, false, "1E3"},
  };
  for (const auto& c : currency) {
    AnsiString s = c.text;
    EXPECT_EQ(FitCurrencyDecimals(s, c.maxDecimals, c.maxLength), c.fits) << c.text;
    EXPECT_EQ(s, c.result) << c.text;
  }
}

}  // namespace
}  // namespace qz
