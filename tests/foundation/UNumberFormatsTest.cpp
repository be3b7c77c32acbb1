#include "foundation/UNumberFormats.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class NumberFormats : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = FormatSettings; }
  void TearDown() override {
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
  EXPECT_EQ(FormatFloat(GetAmountFormat(), -1234567.125L), "-1.234.567,13");
  EXPECT_EQ(CurrToStrF(Currency(-12.5), ffCurrency, 2), "-12,50 €"_a);
}

TEST_F(NumberFormats, SwissVariant) {
  Init("[COUNTRY]\r\nEURO=0\r\nEINZELNOT5RAPPEN=1\r\n[EUCHAR]\r\nVALUE= CHF\r\n[CH-CHAR]\r\nVALUE=Fr.\r\n");
  EXPECT_TRUE(SwissFormats());
  EXPECT_EQ(DecimalSeparator, '.');
  EXPECT_EQ(ThousandSeparator, '\'');
  EXPECT_EQ(CurrencyString, "CHF");  // the ini file trims values
  EXPECT_TRUE(QZCurrencySetup.RoundSingleTo5Rappen);
  EXPECT_EQ(FormatFloat(GetAmountFormat(), 1234.5L), "1'234.50");
}

TEST_F(NumberFormats, PercentArithmeticRoundsTo5RappenOnlyInSwissFormats) {
  struct Case {
    const char* operation;
    Extended value, percent, german, swiss;
  } cases[] = {
      {"add", 10.02L, 7.7L, 10.02L + 7.7L * (10.02L / 100), 10.8L},
      {"add", 100, 19, 119, 119},
      {"add", 0.99L, 19, 0.99L + 19 * (0.99L / 100), 1.2L},  // 1.1781
      {"subtract", 1.02L, 0, 1.02L, 1},
      {"subtract", 200, 3, 194, 194},
      {"subtract", -1.03L, 0, -1.03L, -1.05L},
      {"subtract", 10.97L, 2, 10.97L - 2 * (10.97L / 100), 10.75L},  // 10.7506
      {"net", 119, 19, 100, 100},
      {"net", 10.8L, 7.7L, (10.8L * 100) / 107.7L, 10.05L},  // 10.0278...
      {"net", 1.025L, 0, 1.025L, 1.05L},                // half away from zero
  };
  for (bool swiss : {false, true}) {
    Init(swiss ? "[COUNTRY]\r\nEURO=0\r\n" : "[COUNTRY]\r\nEURO=1\r\n");
    for (const auto& c : cases) {
      std::string op = c.operation;
      Extended result = op == "add"        ? AddPercent(c.value, c.percent, true)
                        : op == "subtract" ? SubtractPercent(c.value, c.percent, true)
                                           : NetFromGross(c.value, c.percent, true);
      EXPECT_EQ(result, swiss ? c.swiss : c.german) << op << " " << static_cast<double>(c.value) << " swiss=" << swiss;
    }
  }
}

TEST_F(NumberFormats, RoundingTable) {
  Init("[COUNTRY]\r\nEURO=0\r\n");
  struct Case {
    Extended x, rounded;
  } cases[] = {{-1.03L, -1.05L}, {1.025L, 1.05L}, {1.024L, 1}, {-1.024L, -1}, {0, 0}, {1234567.876L, 1234567.9L}};
  for (const auto& c : cases) {
    Extended x = c.x;
    RoundTo5Rappen(x, true);
    EXPECT_EQ(x, c.rounded) << static_cast<double>(c.x);
  }
}

TEST_F(NumberFormats, DecimalsModeAndCurrencySymbolSwitches) {
  struct Case {
    const char* ini;
    const char* format;
  } cases[] = {
      {"", "#############0.00"},
      {"[COUNTRY]\r\nNACHKOMMA3=1\r\n", "#############0.000"},
      {"[COUNTRY]\r\nNACHKOMMA3=2\r\n", "#############0.00"},
      {"[COUNTRY]\r\nNACHKOMMA3=4\r\n", "#############0.0000"},
      {"[COUNTRY]\r\nNACHKOMMA3=abc\r\n", "#############0.00"},
  };
  for (const auto& c : cases) {
    Init(c.ini);
    EXPECT_EQ(GetDecimalFormat(), c.format) << c.ini;
  }
  Init("[EUCHAR]\r\nVALUE= EUR\r\nNULL=1\r\n");
  EXPECT_EQ(CurrencyString, "");
  Init("[EUCHAR]\r\nVALUE=\r\n");
  EXPECT_EQ(CurrencyString, " €"_a);
}

TEST_F(NumberFormats, UnreadableSettingsFileKeepsTheDefaults) {
  std::filesystem::create_directory(std::string(folder / "ALTEURO.INI"));
  InitNumberFormats(folder / "ALTEURO.INI");  // a folder, not a file
  EXPECT_EQ(DecimalSeparator, ',');
  EXPECT_EQ(CurrencyString, " €"_a);
  Init("garbage without sections\r\n[COUNTRY\r\nEURO=0\r\n");
  EXPECT_FALSE(SwissFormats());
}

TEST_F(NumberFormats, NetFromGrossOfMinusHundredPercentRaises) {
  InitNumberFormats(folder / "missing.ini");
  EXPECT_THROW(NetFromGross(10, -100, true), EZeroDivide);
  EXPECT_EQ(ScaleByFactor(12.5L), 0);  // the alternative currency stays inactive
}

}  // namespace
}  // namespace qz
