#include "module/forms/core/UStatementCalc.h"

#include "module/forms/core/ModuleCoreStartup.h"
#include "module/forms/core/UBookItem.h"
#include "tests/moduleforms/OrderGrid.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(StatementSum, LineAmounts) {
  struct Case {
    const char* price;
    const char* percent;
    double amount;
  };
  const Case cases[] = {
      {"100,00", "30", 30},       {"100,00", "", 100},        {"100,00", "0", 100},
      {"100,00", "-5", 100},      {"1.234,56", "", 1234.56},  {"1.000,00", "12,5", 125},
      {"1.000,00", "12.5", 125},  {",50", "", 0.5},           {"abc", "30", 0},
      {"200", "x", 200},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(static_cast<double>(StatementLineAmount(c.price, c.percent)), c.amount, 1e-9) << c.price << " " << c.percent;
}

TEST(StatementSum, OnlyTickedRowsCount) {
  EXPECT_NEAR(static_cast<double>(StatementSum({{"100,00", "30", true}, {"1.000,00", "", false}, {"2.000,00", "", true}})),
              2030, 1e-9);
  EXPECT_EQ(StatementSum({}), 0);
}

TEST(StatementLines, SetPartsAndPlainLines) {
  RegisterModuleCoreClasses();
  auto grid = NewOrderGrid();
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
