/*
 * Checks how a statement is worked out from cell texts: a price and a percent give a decimal
 * amount, ticked rows add up to a sum, and order rows become statement lines. The percent cell has
 * a test for single typed characters and one for the committed text. Most of the tests walk a
 * table of inputs, while the last one builds an order grid, loads its book items and derives the
 * lines from both.
 */
#include "module/forms/core/UStatementCalc.h"

#include "module/forms/core/ModuleCoreStartup.h"
#include "module/forms/core/UBookItem.h"
#include "tests/moduleforms/OrderGrid.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// "1.000,00" at "12,5" gives 1000 * 12.5 / 100 = 125. An empty, zero, negative or unreadable
// percent leaves the whole price, while an unreadable price gives 0.
TEST(StatementSum, LineAmounts) {
  struct Case {
    const char* price;
    const char* percent;
    const char* amount;
  };
  const Case cases[] = {
      {"100,00", "30", "30"},      {"100,00", "", "100"},         {"100,00", "0", "100"},
      {"100,00", "-5", "100"},     {"1.234,56", "", "1234,56"},   {"1.000,00", "12,5", "125"},
      {"1.000,00", "12.5", "125"}, {",50", "", "0,5"},            {"abc", "30", "0"},
      {"200", "x", "200"},         {"2,01", "50", "1,005"},       {"0,01", "0,01", "0,000001"},
      {"9.999.999,99", "99,99", "9998999,990001"},
  };
  for (const Case& c : cases) {
    TDecimal amount;
    ASSERT_TRUE(TDecimal::TryParse(c.amount, ',', amount));
    // Both sides go through the same formatting, so the table can write 100 or 1,005 without
    // matching trailing zeros.
    EXPECT_EQ(StatementLineAmount(c.price, c.percent).ToText(6, ','), amount.ToText(6, ',')) << c.price << " " << c.percent;
  }
}

TEST(StatementSum, OnlyTickedRowsCount) {
  // 30 percent of 100,00 is 30, the unticked row adds nothing and 2.000,00 without a percent
  // counts whole: 30 + 2000 = 2030.
  EXPECT_EQ(StatementSum({{"100,00", "30", true}, {"1.000,00", "", false}, {"2.000,00", "", true}}), 2030);
  EXPECT_EQ(StatementSum({}), 0);
}

// The percent cell's key filter: digits anywhere, one decimal separator ("," or ".") unless the text keeps
// another one outside the selection, nothing else.
TEST(PercentInput, CharactersTyped) {
  struct Case {
    const char* text;
    int selStart, selLength;
    char ch;
    bool accepted;
  };
  // In "2,5" with one character selected at 1, the selection is the comma itself, so a typed "."
  // replaces it and is accepted.
  const Case cases[] = {
      {"", 0, 0, '7', true},     {"25", 2, 0, ',', true},   {"25", 2, 0, '.', true},   {"2,5", 3, 0, '.', false},
      {"2,5", 0, 0, ',', false}, {"2,5", 1, 1, '.', true},  {"2,5", 0, 3, ',', true},  {"25", 2, 0, ' ', false},
      {"25", 2, 0, '%', false},  {"25", 2, 0, '\n', false}, {"25", 2, 0, '-', false},  {"", 0, 0, 'e', false},
      {"1.5", 9, 4, '5', true},  {"1.5", 9, 4, ',', false},  // a selection past the text's end keeps the text
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsPercentChar(c.text, c.selStart, c.selLength, c.ch), c.accepted) << c.text << " + " << c.ch;
}

// What the percent cell's commit accepts counts as it shows; 0 and empty stay "the whole price".
TEST(PercentInput, TextsCommitted) {
  for (const char* text : {"", "0", "25", "12,5", "12.5", "100", "100,0", ",5", "25.", "007"})
    EXPECT_TRUE(IsPercentText(text)) << text;
  // The long 100,000...1 is over the limit by less than a double can hold next to 100, so a check
  // through double would let it pass.
  for (const char* text : {"150", "100,01", "100,000000000000000000001", "-5", "abc", "25 %", " 25", "25\r\n", "1e2", "1,2,3", "1,2.3", ",", "+5"})
    EXPECT_FALSE(IsPercentText(text)) << text;
  EXPECT_EQ(StatementLineAmount("400,00", "12.5"), 50);
}

TEST(StatementLines, SetPartsAndPlainLines) {
  RegisterModuleCoreClasses();
  auto grid = NewOrderGrid();
  // The set's price of 1,5 is spread over its two parts, ,50 for A and 1,00 for B, which add up to
  // it again.
  AddOrderRow(*grid, {{"Bezeichnung1", "Set"},
                      {"Stueck", "1"},
                      {"Einzelbetrag", "1,5"},
                      {"intern", "\x08;\"1\";;\"A\";;;\"1\";;;;;\r\n;\"1\";;\"B\";;;\"2\";;;;;\r\n"}});
  AddOrderRow(*grid, {{"Bezeichnung1", "Fliesen"}, {"Artikelnummer", "F-1"}, {"SummeBetrag", "1.234,50"}});
  TBookItems items(grid.get());
  items.Load(0);
  const auto lines = StatementLines(*grid, items);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Article, "A[Set]");
  EXPECT_EQ(lines[0].Price, ",50");
  EXPECT_EQ(lines[1].Article, "B[Set]");
  EXPECT_EQ(lines[1].Price, "1,00");
  EXPECT_EQ(lines[2].Article, "Fliesen F-1");
  EXPECT_EQ(lines[2].Price, "1.234,50");
}

}  // namespace
}  // namespace qz
