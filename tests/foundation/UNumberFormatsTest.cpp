/*
 * Checks how a settings file selects German or Swiss number formats and how amounts are then
 * rounded and written. InitNumberFormats stores its choice in globals, which the formatting and
 * percentage functions read, so a test has to initialize before it calculates. Each new
 * initialization replaces the previous one, which lets the tables run through several settings in
 * one test. Amounts are handled as exact decimals, so the expected texts hold to the last digit.
 */
#include "foundation/UNumberFormats.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz {
namespace {

class NumberFormats : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = FormatSettings; }
  void TearDown() override {
    // The order matters: the missing file first brings back the defaults, then the saved settings
    // are put over them. The other way round, initialization would overwrite what was just
    // restored.
    InitNumberFormats(folder / "missing.ini");
    FormatSettings = saved_;
  }
  void Init(const std::string& altEuro) {
    ScratchFolder::Write(folder / "ALTEURO.INI", altEuro);
    InitNumberFormats(folder / "ALTEURO.INI");
  }

  ScratchFolder folder;
  TFormatSettings saved_;
};

TEST_F(NumberFormats, GermanDefaultsWithoutSettingsFile) {
  InitNumberFormats(folder / "ALTEURO.INI");
  EXPECT_EQ(CurrencyString, " €"_a);
  EXPECT_EQ(GetCurrencySymbol(), " €"_a);
  EXPECT_EQ(CurrencyFormat, 1);
  EXPECT_EQ(NegCurrFormat, 5);
  EXPECT_EQ(DecimalSeparator, ',');
  EXPECT_EQ(ThousandSeparator, '.');
  EXPECT_EQ(CurrencyDecimals, 2);
  EXPECT_EQ(DateSeparator, '.');
  EXPECT_FALSE(SwissFormats());
  EXPECT_EQ(QZCurrencySetup.Initialized, 1);
  EXPECT_EQ(FormatFloat(GetAmountFormat(), 1234.5L), "1.234,50");
  // The fraction .125 is exact in binary, so this is a true half and shows rounding away from
  // zero: 13, not 12.
  EXPECT_EQ(FormatFloat(GetAmountFormat(), -1234567.125L), "-1.234.567,13");
  // The currency text carries its own leading blank, so the format itself adds none.
  EXPECT_EQ(CurrToStrF(Currency(-12.5), ffCurrency, 2), "-12,50 €"_a);
}

TEST_F(NumberFormats, SwissVariant) {
  // EURO=0 selects the Swiss variant. Both symbol sections are filled, and the value of [EUCHAR]
  // is the one expected.
  Init("[COUNTRY]\r\nEURO=0\r\nEINZELNOT5RAPPEN=1\r\n[EUCHAR]\r\nVALUE= CHF\r\n[CH-CHAR]\r\nVALUE=Fr.\r\n");
  EXPECT_TRUE(SwissFormats());
  EXPECT_EQ(DecimalSeparator, '.');
  EXPECT_EQ(ThousandSeparator, '\'');
  EXPECT_EQ(CurrencyString, "CHF");  // the ini file trims values
  EXPECT_TRUE(QZCurrencySetup.RoundSingleTo5Rappen);
  EXPECT_EQ(FormatFloat(GetAmountFormat(), 1234.5L), "1'234.50");
}

// Adding, taking off and the net on exact decimals: the Swiss 0.05 rounding of the exact value (10.79154,
// 1.1781, 10.7506, 10.0278...), half away from zero on both sides, and the net rounded to the cent outside it.
TEST_F(NumberFormats, DecimalPercentArithmetic) {
  // Example: 10,02 plus 7,7 % is exactly 10,79154. The German result keeps that; the Swiss one is
  // 215.83 steps of 0.05, rounded to 216, which is 10,80. For the net of 0,01 at 100 %, 0,005
  // becomes 0,01 by the cent but 0,00 by the Swiss step.
  struct Case {
    const char* operation;
    const char *value, *percent, *german, *swiss;
  } cases[] = {
      {"add", "10,02", "7,7", "10,791540", "10,800000"},      {"add", "0,99", "19", "1,178100", "1,200000"},
      {"add", "2,01", "-50", "1,005000", "1,000000"},         {"subtract", "-1,03", "0", "-1,030000", "-1,050000"},
      {"subtract", "10,97", "2", "10,750600", "10,750000"},   {"subtract", "-0,025", "0", "-0,025000", "-0,050000"},
      {"net", "10,8", "7,7", "10,030000", "10,050000"},       {"net", "1,025", "0", "1,030000", "1,050000"},
      {"net", "-1,19", "19", "-1,000000", "-1,000000"},       {"net", "0,01", "100", "0,010000", "0,000000"},
      {"add", "100", "19", "119,000000", "119,000000"},       {"subtract", "1,02", "0", "1,020000", "1,000000"},
      {"subtract", "200", "3", "194,000000", "194,000000"},   {"net", "119", "19", "100,000000", "100,000000"},
      {"subtract", "1,05", "50", "0,525000", "0,550000"},     {"subtract", "0,45", "10", "0,405000", "0,400000"},
  };
  auto number = [](const char* text) {
    TDecimal d;
    EXPECT_TRUE(TDecimal::TryParse(text, ',', d)) << text;
    return d;
  };
  for (bool swiss : {false, true}) {
    Init(swiss ? "[COUNTRY]\r\nEURO=0\r\n" : "[COUNTRY]\r\nEURO=1\r\n");
    for (const auto& c : cases) {
      const std::string op = c.operation;
      const TDecimal value = number(c.value), percent = number(c.percent);
      const TDecimal result = op == "add"        ? AddPercent(value, percent, true)
                              : op == "subtract" ? SubtractPercent(value, percent, true)
                                                 : NetFromGross(value, percent, true, 2);
      // The separator is passed explicitly, so the Swiss results are written with a comma here as
      // well.
      EXPECT_EQ(result.ToText(6, ','), swiss ? c.swiss : c.german) << op << " " << c.value << " swiss=" << swiss;
    }
  }
  // At -100 percent the divisor 1 + percent / 100 becomes 0.
  EXPECT_THROW(NetFromGross(TDecimal(10), TDecimal(-100), true, 2), EZeroDivide);
}

// A text is a decimal exactly when the float conversion reads it (the class library's syntax), and then the same
// number; amounts are written with their grouping and without "-" for a value that rounds to zero.
TEST_F(NumberFormats, DecimalTexts) {
  // The list mixes valid and broken texts; 1E4933 lies just above the largest Extended, about
  // 1.19E4932, and so probes the range limit.
  for (const char* text : {"12,5", " -1,5E3 ", "+,5", "7,", "0", "1e-3", "00012", "123456789012345678901234567890,123",
                           "", "-", ",", "1,2,3", "1.5", "1 5", "5%", "1E", "1E4933", "e5", "--1"}) {
    TDecimal d;
    Extended f = 0;
    const bool isFloat = TryStrToFloat(text, f);
    ASSERT_EQ(TDecimal::TryParse(text, ',', d), isFloat) << "\"" << text << "\"";
    if (!isFloat) continue;
    const double read = static_cast<double>(f);
    // The tolerance grows with the number, and the added 1 keeps it above zero for values near 0.
    EXPECT_NEAR(static_cast<double>(StrToFloat(d.ToText(40, ','))), read, 1e-12 * (1 + std::abs(read))) << text;
  }
  InitNumberFormats(folder / "missing.ini");
  EXPECT_EQ(FormatAmount(AmountTextToDecimal("1.234.567,005")), "1.234.567,01");
  EXPECT_EQ(FormatAmount(AmountTextToDecimal("-0,004")), "0,00");
  EXPECT_EQ(FormatAmount(AmountTextToDecimal("-0,005")), "-0,01");
  EXPECT_EQ(FormatAmount(AmountTextToDecimal("kein Betrag")), "0,00");
}

TEST_F(NumberFormats, RoundingTable) {
  Init("[COUNTRY]\r\nEURO=0\r\n");
  struct Case {
    long thousandths, rounded;  // x 1000
  } cases[] = {{-1030, -1050}, {1025, 1050}, {1024, 1000}, {-1024, -1000}, {0, 0}, {1234567876, 1234567900}};
  for (const auto& c : cases) {
    TDecimal x = TDecimal::FromUnits(c.thousandths, 3);
    // Changes x in place. 1.025 is 20.5 steps of 0.05 and becomes 21 steps, 1.05; -1.03 is -20.6
    // steps and becomes -1.05.
    RoundTo5Rappen(x, true);
    EXPECT_EQ(x, TDecimal::FromUnits(c.rounded, 3)) << c.thousandths;
  }
}

TEST_F(NumberFormats, DecimalsModeAndCurrencySymbolSwitches) {
  struct Case {
    const char* ini;
    const char* format;
    const char* amount;  // 12345,00005 and -0,0005 as the format writes them
  } cases[] = {
      {"", "#############0.00", "12345,00 0,00"},
      {"[COUNTRY]\r\nNACHKOMMA3=1\r\n", "#############0.000", "12345,000 -0,001"},
      {"[COUNTRY]\r\nNACHKOMMA3=2\r\n", "#############0.00", "12345,00 0,00"},
      {"[COUNTRY]\r\nNACHKOMMA3=4\r\n", "#############0.0000", "12345,0001 -0,0005"},
      {"[COUNTRY]\r\nNACHKOMMA3=abc\r\n", "#############0.00", "12345,00 0,00"},
  };
  for (const auto& c : cases) {
    Init(c.ini);
    EXPECT_EQ(GetDecimalFormat(), c.format) << c.ini;
    // The units make 12345.00005 and -0.0005. With four decimals the first is a true half and
    // rounds up to 12345,0001; with two the second becomes zero and loses its minus sign.
    EXPECT_EQ(FormatDecimalAmount(TDecimal::FromUnits(1234500005, 5)) + " " + FormatDecimalAmount(TDecimal::FromUnits(-5, 4)),
              c.amount) << c.ini;
  }
  Init("[EUCHAR]\r\nVALUE= EUR\r\nNULL=1\r\n");
  EXPECT_EQ(CurrencyString, "");
  // An empty value falls back to the default symbol; showing none takes the NULL=1 used above.
  Init("[EUCHAR]\r\nVALUE=\r\n");
  EXPECT_EQ(CurrencyString, " €"_a);
}

TEST_F(NumberFormats, UnreadableSettingsFileKeepsTheDefaults) {
  std::filesystem::create_directory(std::string(folder / "ALTEURO.INI"));
  InitNumberFormats(folder / "ALTEURO.INI");  // a folder, not a file
  EXPECT_EQ(DecimalSeparator, ',');
  EXPECT_EQ(CurrencyString, " €"_a);
  // Without its closing bracket "[COUNTRY" is no header, so the EURO line belongs to no section
  // and has no effect.
  Init("garbage without sections\r\n[COUNTRY\r\nEURO=0\r\n");
  EXPECT_FALSE(SwissFormats());
}

TEST_F(NumberFormats, NetFromGrossOfMinusHundredPercentRaises) {
  InitNumberFormats(folder / "missing.ini");
  EXPECT_THROW(NetFromGross(TDecimal(10), TDecimal(-100), true, 2), EZeroDivide);
  // While inactive, the function gives 0 for 12.5 and does not pass the amount through.
  EXPECT_EQ(ScaleByFactor(TDecimal::FromUnits(125, 1)), 0);  // the alternative currency stays inactive
}

}  // namespace
}  // namespace qz
