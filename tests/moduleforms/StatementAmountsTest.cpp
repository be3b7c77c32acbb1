// The statement's amounts against exact arithmetic written here on integers: prices in cents, percentages
// in hundredths of a percent, so a line's share counts millionths. Rounding is half away from zero to the
// cent where an amount is shown, to 0.05 where the Swiss formats round. A set is listed by its parts: each
// part's share of the set price less its discount, rounded to the cent; the last part with a quantity takes
// what makes the parts add up to the set's total rounded so.
#include "foundation/UNumberFormats.h"
#include "module/forms/core/ModuleCoreStartup.h"
#include "module/forms/core/UBookItem.h"
#include "module/forms/core/UPlaceholders.h"
#include "module/forms/core/UStatementCalc.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/moduleforms/OrderGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <utility>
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

// A number of hundredths as "#.00" writes it: no "0" before the separator.
std::string HashDot00(Int value, char decimal) {
  std::string text = Hundredths(value, decimal, '\0');
  const std::size_t start = text[0] == '-' ? 1 : 0;
  if (text[start] == '0') text.erase(start, 1);
  return text;
}

struct TLine {
  Int cents;        // the price
  Int percent;      // hundredths of a percent; 0 counts the whole price
  std::string priceText, percentText;
  bool ticked;
};

// A set order line and its parts.
struct TSet {
  Int cents;     // the set's unit price
  Int discount;  // hundredths of a percent
  Int halves;    // the number of sets, in halves
  struct TPart {
    Int quantity;  // per set; -1: the field is empty
    Int cents;     // -1: the field is empty
  };
  std::vector<TPart> parts;
};

class StatementAmounts : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FormatSettings;
    RegisterModuleCoreClasses();
  }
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

  // The parts' amounts in cents. The set price less the discount, in millionths (rounded to 0.05 in the
  // Swiss formats), is spread by the parts' amounts (price x quantity), or by their quantities when the
  // amounts add up to 0; parts that all lack a quantity count 1 each, unless their amounts make the set price.
  std::vector<Int> PartCents(const TSet& set) const {
    const std::size_t n = set.parts.size();
    std::vector<Int> result(n, 0), quantity(n), weight(n);
    Int x = set.cents * (10000 - set.discount);
    if (swiss_) x = RoundedDiv(x, 50000) * 50000;
    if (x == 0) return result;
    Int amounts = 0, quantities = 0;
    for (std::size_t i = 0; i < n; ++i) {
      quantity[i] = std::max<Int>(set.parts[i].quantity, 0);
      amounts += std::max<Int>(set.parts[i].cents, 0) * quantity[i];
      quantities += quantity[i];
    }
    if (amounts * 10000 != x && quantities == 0) std::fill(quantity.begin(), quantity.end(), 1);
    Int sum = 0;
    for (std::size_t i = 0; i < n; ++i)
      sum += weight[i] = amounts == 0 ? quantity[i] : std::max<Int>(set.parts[i].cents, 0) * quantity[i];
    std::size_t last = n;
    while (last > 0 && quantity[last - 1] * set.halves == 0) --last;
    Int others = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i + 1 == last) continue;
      result[i] = RoundedDiv(x * weight[i] * set.halves, sum * 20000);
      others += result[i];
    }
    if (last > 0) result[last - 1] = RoundedDiv(x * set.halves, 20000) - others;
    return result;
  }

  // The set's order row: price, discount and number of sets as the host writes them, the parts in "intern".
  void AddSetRow(TDataGrid& grid, const TSet& set, bool grouped) const {
    AnsiString parts = "\x08";
    for (const TSet::TPart& part : set.parts) {
      const std::string quantity = part.quantity < 0 ? "" : std::to_string(static_cast<long long>(part.quantity));
      const std::string price = part.cents < 0 ? "" : Hundredths(part.cents, Decimal(), '\0');
      parts += ";\"" + quantity + "\";\"Stk\";\"Teil\";;;\"" + price + "\";;;;;\r\n";
    }
    std::string sets = std::to_string(static_cast<long long>(set.halves / 2));
    if (set.halves % 2) sets += std::string(1, Decimal()) + "5";
    std::string discount = std::to_string(static_cast<long long>(set.discount / 100));
    if (set.discount % 100) discount += Decimal() + std::to_string(static_cast<long long>(set.discount % 100 + 100)).substr(1);
    AddOrderRow(grid, {{"Bezeichnung1", "Set"},
                       {"Stueck", sets},
                       {"Einzelbetrag", Hundredths(set.cents, Decimal(), grouped ? Thousands() : '\0')},
                       {"Rabatt", discount},
                       {"intern", parts}});
  }

  // The prices the statement lists for the sets' parts, in cents by PartCents and as listed, checked.
  std::vector<std::pair<Int, std::string>> ListedSetParts(const std::vector<TSet>& sets, bool grouped) const {
    auto grid = NewOrderGrid();
    for (const TSet& set : sets) AddSetRow(*grid, set, grouped);
    TBookItems items(grid.get());
    items.Load(0);
    const std::vector<TStatementLine> lines = StatementLines(*grid, items);
    std::vector<std::pair<Int, std::string>> prices;
    for (const TSet& set : sets)
      for (const Int cents : PartCents(set)) {
        const std::size_t i = prices.size();
        EXPECT_LT(i, lines.size());
        if (i >= lines.size()) return prices;
        EXPECT_EQ(lines[i].Price, HashDot00(cents, Decimal()))
            << "set " << Hundredths(set.cents, ',', '\0') << " less " << Hundredths(set.discount, ',', '\0')
            << " %, " << static_cast<int>(set.halves) << " halves, part " << i;
        prices.emplace_back(cents, lines[i].Price);
      }
    EXPECT_EQ(prices.size(), lines.size());
    return prices;
  }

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

std::mt19937_64::result_type Seed() {
  const char* seed = std::getenv("QZ_TEST_SEED");
  return seed ? std::strtoull(seed, nullptr, 10) : 35;
}

int Orders() {
  const char* orders = std::getenv("QZ_TEST_ORDERS");
  return orders ? std::atoi(orders) : 1500;
}

// Drawn orders: 1 to 40 lines of 0,01 to 9.999.999,99 (grouped or not), percentages with 0 to 2 decimals
// (",", "." or none), net and gross, 19 % and 7 %, German and Swiss formats; in half the orders up to three
// sets of 1 to 5 parts (quantities 0 to 12 or none, prices or none) at discounts of 0 to 99,99 %, 0,5 to 5
// sets. The parts' prices as listed, the sum as the field shows it and every one of the ten texts.
// QZ_TEST_SEED and QZ_TEST_ORDERS draw other and more orders.
TEST_F(StatementAmounts, DrawnOrdersGiveTheExactAmounts) {
  std::mt19937_64 random(Seed());
  const Int special[] = {50, 3333, 9999, 5000, 10000, 1};
  const Int discounts[] = {5000, 1000, 300, 3333, 9999, 1, 0};
  auto drawCents = [&random] {
    const int digits = 1 + static_cast<int>(random() % 9);  // prices of every size up to 9.999.999,99
    Int limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    return 1 + static_cast<Int>(random() % static_cast<unsigned long long>(limit - 1));
  };
  int checked = 0;
  for (bool swiss : {false, true}) {
    Formats(swiss);
    for (int order = 0; order < Orders(); ++order) {
      std::vector<TLine> lines(1 + random() % 40);
      std::vector<TSet> sets(random() % 2 ? 0 : 1 + random() % 3);
      for (TSet& set : sets) {
        set.cents = random() % 4 ? static_cast<Int>(random() % 2001) : drawCents();
        set.discount = random() % 2 ? discounts[random() % std::size(discounts)] : static_cast<Int>(random() % 10000);
        set.halves = 1 + static_cast<Int>(random() % 10);
        set.parts.resize(1 + random() % 5);
        for (TSet::TPart& part : set.parts) {
          part.quantity = random() % 8 ? static_cast<Int>(random() % 13) : -1;
          part.cents = random() % 8 ? static_cast<Int>(random() % 100000) : -1;
        }
      }
      const bool grouped = random() % 2;
      const auto partPrices = sets.empty() ? std::vector<std::pair<Int, std::string>>() : ListedSetParts(sets, grouped);
      if (HasFailure()) FAIL() << "order " << order << (swiss ? " swiss" : "");
      const std::size_t ordinary = lines.size();
      lines.resize(ordinary + partPrices.size());
      std::vector<TStatementRow> rows;
      Int shares = 0;
      for (std::size_t index = 0; index < lines.size(); ++index) {
        TLine& l = lines[index];
        if (index < ordinary) {
          l.cents = drawCents();
          l.priceText = Hundredths(l.cents, Decimal(), random() % 2 ? Thousands() : '\0');
        } else {
          std::tie(l.cents, l.priceText) = partPrices[index - ordinary];
        }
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
      // The sum kept as the rows are ticked one by one in any order, with ticks taken back on the way.
      TStatementSum kept;
      std::vector<TStatementRow> unticked = rows;
      for (TStatementRow& row : unticked) row.Ticked = false;
      kept.Reset(unticked);
      std::vector<std::size_t> sequence(rows.size());
      for (std::size_t i = 0; i < sequence.size(); ++i) sequence[i] = i;
      std::shuffle(sequence.begin(), sequence.end(), random);
      for (const std::size_t i : sequence) {
        if (random() % 4 == 0) kept.SetRow(i, {rows[i].Price, rows[i].Percent, true});
        kept.SetRow(i, rows[i]);
      }
      ASSERT_TRUE(kept.Sum() == StatementSum(rows)) << "order " << order;
      ASSERT_EQ(kept.Sum().ToText(2, Decimal()), shown) << "order " << order;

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
  EXPECT_EQ(checked, 2 * Orders());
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
  // Set prices of 0,01 to 20,00 less 3 to 50 % wherever the net lands on half a cent, as one part and as two
  // equal parts, one set and one and a half: the first part's half cent rounds up, the last takes the rest.
  std::vector<TSet> sets;
  for (Int discount = 300; discount <= 5000; discount += 100)
    for (Int cents = 1; cents <= 2000; ++cents) {
      if (cents * (10000 - discount) % 10000 != 5000) continue;
      for (const Int halves : {2, 3}) {
        sets.push_back({cents, discount, halves, {{1, 100}}});
        sets.push_back({cents, discount, halves, {{2, 50}, {1, 100}}});
      }
    }
  EXPECT_GT(sets.size(), 4u * 1000);
  const auto listed = ListedSetParts(sets, false);
  ASSERT_EQ(listed.size(), sets.size() * 3 / 2);
  // The issue's sets: 1,05 less 50 % and 0,45 less 10 %, and what they add to the sum.
  const auto issue = ListedSetParts({{105, 5000, 2, {{1, 100}}}, {45, 1000, 2, {{1, 100}}}}, false);
  ASSERT_EQ(issue.size(), 2u);
  EXPECT_EQ(issue[0].second, ",53");
  EXPECT_EQ(issue[1].second, ",41");
  EXPECT_EQ(StatementSum({{issue[0].second, "", true}, {issue[1].second, "", true}}).ToText(2, ','), "0,94");

  // The issue's orders: 10,00 whole and 2,01 at 50 %; 1.000,05 at 50 %; 0,07 at 50 % three times.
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
