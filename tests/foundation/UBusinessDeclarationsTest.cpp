/*
 * Checks blank trimming and spot values of the constant and generated tables for documents,
 * fields, HTML entities and accounts. InitBusinessDeclarations has to run before the start-up
 * values are read, and DoneBusinessDeclarations resets QZHelperSetup to null. The generated tables
 * are probed mainly where their numbering shifts or their contents change.
 */
#include "foundation/UBusinessDeclarations.h"

#include "foundation/UPattern.h"
#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Only the space character counts as a blank. A tab stays and also shields the spaces behind it:
// "\ta \t" is unchanged, while " \t" loses just its leading space.
TEST(TrimBlanks, OnlyBlanksAreTrimmed) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""}, {"   ", ""}, {"  a b  ", "a b"}, {"\ta \t", "\ta \t"}, {" \t", "\t"}, {"x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimBlanks(c.text), c.expected) << '"' << c.text << '"';
}

TEST(BusinessDeclarations, StartUpFillsItsTables) {
  InitBusinessDeclarations();
  EXPECT_EQ(DocumentKinds[6], "AUFTRAGSBESTÄTIGUNG"_a);
  EXPECT_EQ(DocumentKinds[12], "MULTI");
  // Names count from 1 and indexes from 0, so index 9 holds INFO10.
  EXPECT_EQ(UserFieldsOrder.Names[9], "INFO10");
  EXPECT_TRUE(UserFieldsOrder.Visible[4]);
  EXPECT_FALSE(UserFieldsOrder.Visible[5]);
  EXPECT_TRUE(UserFieldsOrder.Matrix[13][9]);
  EXPECT_EQ(UserFieldsOrder.Numbers[0], -1);
  EXPECT_EQ(FreeFieldNamesCopy[4], "Freifeld5");
  EXPECT_EQ(PartsDataDrawingSetup.Color1, 0x00FFC8);
  EXPECT_EQ(PartsDataDrawingSetup.Text2, " 2.W.");
  ASSERT_NE(QZHelperSetup, nullptr);
  DoneBusinessDeclarations();
  EXPECT_EQ(QZHelperSetup, nullptr);
}

TEST(BusinessDeclarations, GeneratedTablesFollowTheirRules) {
  const auto& coding = HtmlCodingTable();
  // The codes 160 to 255 give 96 entries, and the second names &hibar; and &Dstrok; make 98. Each
  // extra entry shifts the ones behind it: index 15 is code 175, index 17 is 176, and index 97 is
  // 255.
  ASSERT_EQ(coding.size(), 98u);
  EXPECT_EQ(coding[0].Named, "&nbsp;");
  EXPECT_EQ(coding[0].Numeric, "&#160;");
  EXPECT_EQ(coding[15].Named, "&macr;");
  EXPECT_EQ(coding[16].Named, "&hibar;");
  EXPECT_EQ(coding[16].Numeric, "&#175;");
  EXPECT_EQ(coding[17].Named, "&deg;");
  EXPECT_EQ(coding.back().Named, "&yuml;");
  EXPECT_EQ(coding.back().Numeric, "&#255;");
  int zeroFlags = 0;
  for (const auto& e : coding) zeroFlags += e.Flag == 0;
  EXPECT_EQ(zeroFlags, 8);
  auto dstrok = std::find_if(coding.begin(), coding.end(), [](const auto& e) { return e.Named == "&Dstrok;"; });
  ASSERT_NE(dstrok, coding.end());
  // Looking one entry back is valid because the table starts with &nbsp;, so the entry found
  // cannot be the first.
  EXPECT_EQ(dstrok[-1].Named, "&ETH;");

  const auto& money = MoneyAccounts();
  ASSERT_EQ(money.size(), 25u);
  EXPECT_EQ(money[3].ShortName, "Vordef. Bar 4");
  EXPECT_EQ(money[3].Accounts[0], "1000");
  // The number is not the position: index 4 has number 6, although its name counts it as 5, and
  // the last of the 25 entries has number 40.
  EXPECT_EQ(money[4].Number, 6);
  EXPECT_EQ(money[4].LongName, "Geld-Konto 5");
  EXPECT_EQ(money[8].Accounts[2], "1200");
  EXPECT_EQ(money[9].Accounts[0], "");
  EXPECT_EQ(money[24].Number, 40);
  EXPECT_EQ(RevenueAccounts()[49].Number, 149);
  EXPECT_EQ(RevenueAccounts()[0].ShortName, "Erlöse 1"_a);
  EXPECT_EQ(ExpenseAccounts()[99].LongName, "Ausgabe-Konto 100");
  EXPECT_EQ(DefaultAccounts[17].Accounts[1], "8300");
  EXPECT_EQ(CountryCodes[18 + 7], "ÖSTERREICH"_a);
  EXPECT_EQ(RtfUmlauts[13], "\\'df");
}

}  // namespace
}  // namespace qz
