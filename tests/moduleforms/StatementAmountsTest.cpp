// The statement's amounts against exact arithmetic written here on integers: prices in cents, percentages
// in hundredths of a percent, so a line's share counts millionths. Rounding is half away from zero to the
// cent where an amount is shown, to 0.05 where the Swiss formats round.
#include "foundation/UNumberFormats.h"
#include "module/forms/core/UPlaceholders.h"
#include "module/forms/core/UStatementCalc.h"
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace qz {
namespace {

using Int = __int128;

// n / d rounded half away from zero (d > 0).
Int RoundedDiv(Int n, Int d) {
  const Int q = n / d, r = n % d;
  if (2 * (r < 0 ? -r : r) >= d) return q + (n < 0 ? -1 : 1);
  return q;
}

// A number of hundredths written with the separators given, the whole digits grouped or not.
std::string Hundredths(Int value, char decimal, char thousands) {
  const bool negative = value < 0;
  if (negative) value = -value;
  std::string whole = std::to_string(static_cast<long long>(value / 100));
  if (thousands)
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<std::size_t>(i), 1, thousands);
  char cents[4];
  std::snprintf(cents, sizeof cents, "%02d", static_cast<int>(value % 100));
  return (negative ? "-" : "") + whole + decimal + cents;
}

struct TLine {
  Int cents;        // the price
  Int percent;      // hundredths of a percent; 0 counts the whole price
  std::string priceText, percentText;
  bool ticked;
};

class StatementAmounts : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = FormatSettings; }
  void TearDown() override {
    InitNumberFormats(ini_ + ".missing");
    FormatSettings = saved_;
  }
  void Formats(bool swiss) {
    std::ofstream(ini_) << (swiss ? "[COUNTRY]\r\nEURO=0\r\n" : "[COUNTRY]\r\nEURO=1\r\n");
    InitNumberFormats(ini_);
    swiss_ = swiss;
  }
  char Decimal() const { return swiss_ ? '.' : ','; }
  char Thousands() const { return swiss_ ? '\'' : '.'; }
  std::string Amount(Int cents) const { return Hundredths(cents, Decimal(), Thousands()); }

  // What a ticked line adds, in millionths: price x percent / 100, or in the Swiss formats the price less
  // the price taken down by the percent and rounded to 0.05.
  Int Share(const TLine& l) const {
    const Int price = l.cents * 10000;
    if (l.percent == 0) return price;
    if (!swiss_) return l.cents * l.percent;
    return price - RoundedDiv(price - l.cents * l.percent, 50000) * 50000;
  }

  // The ten texts from the sum as the field shows it (cents), the rate in hundredths and the totals.
  std::vector<std::string> Expected(Int sum, bool netto, Int rate, Int sumNet, Int sumGross, Int taxLow,
                                    Int taxHigh) const {
    const Int step = swiss_ ? 5 : 1;  // cents
    const Int net = netto ? sum : RoundedDiv(sum * 10000, (10000 + rate) * step) * step;
    const Int gross = RoundedDiv(net * (10000 + rate), 10000 * step) * step;
    const Int restNet = sumNet - net, restGross = sumGross - gross;
    return {Amount(net),     Amount(gross - net), Amount(gross),    Amount(restNet),          Amount(restGross),
            Amount(restGross - restNet), "",      Amount(sumNet),   Amount(sumGross), Amount(taxLow + taxHigh)};
  }

  std::string ini_ = (std::filesystem::path(::testing::TempDir()) / "statement-amounts.ini").string();
  TFormatSettings saved_;
  bool swiss_ = false;
};

TDecimal Cents(Int cents) { return TDecimal::FromUnits(static_cast<long>(cents), 2); }

// Drawn orders: 1 to 40 lines of 0,01 to 9.999.999,99 (grouped or not), percentages with 0 to 2 decimals
// (",", "." or none), net and gross, 19 % and 7 %, German and Swiss formats. The sum as the field shows it
// and every one of the ten texts.
TEST_F(StatementAmounts, DrawnOrdersGiveTheExactAmounts) {
  std::mt19937_64 random(35);
  const Int special[] = {50, 3333, 9999, 5000, 10000, 1};
  int checked = 0;
  for (bool swiss : {false, true}) {
    Formats(swiss);
    for (int order = 0; order < 1500; ++order) {
      std::vector<TLine> lines(1 + random() % 40);
      std::vector<TStatementRow> rows;
      Int shares = 0;
      for (TLine& l : lines) {
        const int digits = 1 + static_cast<int>(random() % 9);  // prices of every size up to 9.999.999,99
        Int limit = 1;
        for (int i = 0; i < digits; ++i) limit *= 10;
        l.cents = 1 + static_cast<Int>(random() % static_cast<unsigned long long>(limit - 1));
        l.priceText = Hundredths(l.cents, Decimal(), random() % 2 ? Thousands() : '\0');
        switch (random() % 4) {
          case 0: l.percent = 0; l.percentText = random() % 2 ? "" : "0"; break;
          case 1: l.percent = special[random() % std::size(special)]; break;
          case 2: l.percent = static_cast<Int>(random() % 101) * 100; break;
          default: l.percent = static_cast<Int>(random() % 10001);
        }
        if (l.percent > 0) {
          const char separator = random() % 2 ? ',' : '.';
          const long long whole = static_cast<long long>(l.percent / 100), hundredths = static_cast<long long>(l.percent % 100);
          l.percentText = std::to_string(whole);
          if (hundredths % 10 != 0) l.percentText += separator + std::to_string(hundredths / 10) + std::to_string(hundredths % 10);
          else if (hundredths != 0 || random() % 4 == 0) l.percentText += separator + std::to_string(hundredths / 10);
        }
        l.ticked = random() % 5 != 0;
        rows.push_back({l.priceText, l.percentText, l.ticked});
        if (l.ticked) shares += Share(l);
      }
      const Int sum = RoundedDiv(shares, 10000);
      const AnsiString shown = StatementSum(rows).ToText(2, Decimal());
      ASSERT_EQ(shown, Hundredths(sum, Decimal(), '\0')) << "order " << order;

      TStatementTotals totals;
      totals.Netto = random() % 2;
      const Int rate = random() % 2 ? 1900 : 700;
      totals.SteuerHigh = Cents(rate);
      const Int sumNet = sum + static_cast<Int>(random() % 100000000), taxLow = static_cast<Int>(random() % 1000000);
      const Int taxHigh = static_cast<Int>(random() % 10000000), sumGross = sumNet + taxLow + taxHigh;
      totals.SummeNetto = Cents(sumNet);
      totals.SummeBrutto = Cents(sumGross);
      totals.SummeSteuerLow = Cents(taxLow);
      totals.SummeSteuerHigh = Cents(taxHigh);
      const TPlaceholderTexts texts = PlaceholderValues(AmountTextToDecimal(shown), totals);
      const std::vector<std::string> expected = Expected(sum, totals.Netto, rate, sumNet, sumGross, taxLow, taxHigh);
      for (int i = 0; i < PlaceholderCount; ++i)
        ASSERT_EQ(texts[i], expected[i]) << "order " << order << ", text " << i << ", sum " << shown
                                         << (totals.Netto ? " net" : " gross") << (swiss ? " swiss" : "");
      ++checked;
    }
  }
  EXPECT_EQ(checked, 3000);
}

// Every price from 0,01 to 20,00 at 50 %, and every price up to 20,00 whose share lands on half a cent at
// other percentages: the sum shown rounds up, the net from it and the gross agree.
TEST_F(StatementAmounts, HalfCentsRoundUp) {
  Formats(false);
  const Int percents[] = {5000, 50, 150, 250, 1250, 2500, 3750, 6250, 7500, 8750, 9950, 3333, 9999, 1};
  int halves = 0;
  for (const Int percent : percents)
    for (Int cents = 1; cents <= 2000; ++cents) {
      if (percent != 5000 && cents * percent % 10000 != 5000) continue;
      ++halves;
      const std::string price = Amount(cents), text = Hundredths(percent, ',', '\0');
      const Int sum = RoundedDiv(cents * percent, 10000);
      const AnsiString shown = StatementSum({{price, text, true}}).ToText(2, ',');
      ASSERT_EQ(shown, Hundredths(sum, ',', '\0')) << price << " at " << text << " %";
      TStatementTotals totals;
      totals.SteuerHigh = 19;
      totals.Netto = true;
      const TPlaceholderTexts texts = PlaceholderValues(AmountTextToDecimal(shown), totals);
      EXPECT_EQ(texts[2], Amount(RoundedDiv(sum * 11900, 10000))) << price << " at " << text << " %";
    }
  EXPECT_GT(halves, 2000 + 500);
  // The orders: 10,00 whole and 2,01 at 50 %; 1.000,05 at 50 %; 0,07 at 50 % three times.
  EXPECT_EQ(StatementSum({{"10,00", "", true}, {"2,01", "50", true}}).ToText(2, ','), "11,01");
  EXPECT_EQ(StatementSum({{"1.000,05", "50", true}}).ToText(2, ','), "500,03");
  EXPECT_EQ(StatementSum({{"0,07", "50", true}, {"0,07", "50", true}, {"0,07", "50", true}}).ToText(2, ','), "0,11");
  TStatementTotals net;
  net.Netto = true;
  net.SteuerHigh = 19;
  EXPECT_EQ(PlaceholderValues(AmountTextToDecimal("11,01"), net)[2], "13,10");
}

}  // namespace
}  // namespace qz
