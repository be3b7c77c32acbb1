/*
 * Checks part list texts without a table or a grid: they are parsed, read by field name, written
 * back, and given a set price to spread over their lines. A text may open with flag lines closed
 * by \x08, followed by lines of fields separated by semicolons. The first tests cover this format
 * and its length limit, and the later ones build their bodies with Line and put \x08 in front
 * themselves. Prices are spread first on the parsed list with DistributeSetPrice, then to the cent
 * through ExpandItem.
 */
#include "module/forms/core/uPartListInterface.h"


#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

using namespace std::string_literals;

using TParts = TGetDataGridDataPartList;

TEST(PartList, ParsesHeaderAndBody) {
  TParts parts;
  // The s suffix keeps the embedded \0 in the string. It ends a line just as a line break does,
  // which makes ;"2" the third line, while the blank lines after \x08 count for nothing. The
  // thirteenth field, "zu viel", is ignored.
  parts.SetListText("Printable_pn_print=1\r\nPrintable_pn_addprices=0\x08\r\n\r\n"
                    ";\"1\";\"Stk\";\"Schraube\";;\"4711\";\"2,5\";\"77\";;;;\r\n"
                    "x;3;m;\"a\"\"b\";;;;;;;\"lang%c%ntext\";\"i\";\"zu viel\"\0;\"2\""s);
  EXPECT_TRUE(parts.PrintFlag());
  EXPECT_FALSE(parts.AddPricesFlag());
  ASSERT_EQ(parts.LineCount(), 3);
  EXPECT_EQ(parts.GetField("Stueck", 2), "2");
  EXPECT_EQ(parts.GetField("Stueck", 0), "1");
  EXPECT_EQ(parts.GetField("Einheit", 0), "Stk");
  EXPECT_EQ(parts.GetField("Seriennummer", 0), "");
  EXPECT_EQ(parts.GetField("Einzelbetrag", 0), "2,5");
  EXPECT_EQ(parts.GetField("ID_Artikel", 0), "77");
  EXPECT_EQ(parts.GetField("UnUsed!", 1), "x");
  EXPECT_EQ(parts.GetField("Bezeichnung1", 1), "a\"b");
  EXPECT_EQ(parts.GetField("Second", 1), "lang\r\ntext");
  EXPECT_EQ(parts.GetField("intern", 1), "i");
  // An unknown field name and a line index past the end both read as an empty text.
  EXPECT_EQ(parts.GetField("Menge", 0), "");
  EXPECT_EQ(parts.GetField("Stueck", 5), "");
  // Only the first line has a price, so the cost is 1 x 2,5; lines with a blank price add 0.
  EXPECT_NEAR(static_cast<double>(parts.LinesCost()), 2.5, 1e-12);

  TParts bodyOnly;
  // Without \x08 there is no header, so the flag text is simply the first field of the first line.
  bodyOnly.SetListText("Printable_pn_print=1;\"1\"\r\n");
  EXPECT_FALSE(bodyOnly.PrintFlag());
  EXPECT_EQ(bodyOnly.GetField("UnUsed!", 0), "Printable_pn_print=1");
}

TEST(PartList, WritesItsLinesBackByteForByte) {
  // Covers what escaping could alter: doubled quotes, %% and the %c%n that GetField turns into a
  // line break.
  const AnsiString text = "\x08;\"1\";\"Stk\";\"Schraube\";;\"4711\";\"2,5\";\"77\";;;;\r\n"
                          ";\"2\";;\"50%% \"\"Rabatt\"\"\";;;;;;;\"a%c%nb\";\r\n";
  TParts parts;
  parts.SetListText(text);
  EXPECT_EQ(parts.GetListText(), text);
  // The flags are written in a fixed order, print before prices, whatever order they were read in.
  parts.SetListText("Printable_pn_addprices=1\r\nPrintable_pn_print=1\r\n\x08");
  EXPECT_EQ(parts.GetListText(), "Printable_pn_print=1\r\nPrintable_pn_addprices=1\r\n\x08");
}

TEST(PartList, LongTextsAreNotParsed) {
  TParts parts;
  // The line in front is well formed, so the count of 0 shows that a text over the limit is
  // dropped whole and not cut off.
  parts.SetListText("\x08;\"1\";;;;;\"5\"\r\n" + AnsiString(MaxPartListText, 'x'));
  EXPECT_EQ(parts.LineCount(), 0);
}

// Puts the quantity in the second field and the price in the seventh. An empty argument gives a
// quoted empty field.
AnsiString Line(const char* quantity, const char* price) {
  return AnsiString(";\"") + quantity + "\";;;;;\"" + price + "\";;;;;\r\n";
}

TEST(PartList, DistributeSetPrice) {
  struct Case {
    AnsiString text;
    long cents;
    std::vector<std::pair<const char*, const char*>> expected;  // quantity and price per line
  };
  // In the first case the lines make 1 x 30 + 2 x 35 = 100, so a set price of 90 scales each price
  // by 0.9 to 27 and 31,5. Shares are not rounded to cents here: three equal lines at 10 get
  // twelve decimals each and no line takes up the remainder.
  const Case cases[] = {
      {"\x08" + Line("1", "30") + Line("2", "35"), 9000, {{"1", "27"}, {"2", "31,5"}}},
      {"\x08" + Line("1", "30") + Line("2", "35"), 10000, {{"1", "30"}, {"2", "35"}}},  // already adds up
      {"\x08" + Line("1", "30") + Line("2", "35"), 0, {{"1", ""}, {"2", ""}}},
      {"\x08" + Line("", "10") + Line("", "30"), 8000, {{"1", "40"}, {"1", "40"}}},  // no quantities
      {"\x08" + Line("1", "") + Line("3", ""), 6000, {{"1", "15"}, {"3", "15"}}},     // no prices
      {"\x08" + Line("1", "") + Line("3", ""), 400, {{"1", "1"}, {"3", "1"}}},        // the quantities add up to it
      {"\x08" + Line("", "") + Line("", ""), 5000, {{"1", "25"}, {"1", "25"}}},
      {"\x08" + Line("1", "0,1") + Line("2", "0,1"), 30, {{"1", "0,1"}, {"2", "0,1"}}},  // exactly 0,30
      {"\x08" + Line("1", "1") + Line("1", "1") + Line("1", "1"), 1000,
       {{"1", "3,333333333333"}, {"1", "3,333333333333"}, {"1", "3,333333333333"}}},
      {"\x08" + Line("1", "2") + Line("1", "1"), 105, {{"1", "0,7"}, {"1", "0,35"}}},
      // Quantities adding up to 0 count 1 each: spread by the prices, by the lines when their amounts were
      // 0, and left as they are when the prices add up to 0 (nothing to spread by).
      {"\x08" + Line("1", "5") + Line("-1", "3"), 1000, {{"1", "6,25"}, {"1", "3,75"}}},
      {"\x08" + Line("1", "5") + Line("-1", "5"), 1000, {{"1", "5"}, {"1", "5"}}},
      {"\x08" + Line("1", "5") + Line("-1", "-5"), 400, {{"1", "5"}, {"1", "-5"}}},
  };
  for (const Case& c : cases) {
    TParts parts;
    parts.SetListText(c.text);
    parts.DistributeSetPrice(false, TDecimal::FromUnits(c.cents, 2));
    ASSERT_EQ(parts.LineCount(), static_cast<int>(c.expected.size()));
    for (int i = 0; i < parts.LineCount(); ++i) {
      EXPECT_EQ(parts.GetField("Stueck", i), c.expected[i].first) << c.text << " " << i;
      EXPECT_EQ(parts.GetField("Einzelbetrag", i), c.expected[i].second) << c.text << " " << i;
    }
  }
}

// Reads a number with a decimal comma. Text that does not parse fails the test and names itself,
// but the run goes on.
TDecimal Number(const char* text) {
  TDecimal value;
  EXPECT_TRUE(TDecimal::TryParse(text, ',', value)) << text;
  return value;
}

// The shown part amounts are the exact shares rounded half away from zero to the cent and add up to the set
// price less its discount, rounded so; the last part takes the remainder.
TEST(PartList, ShownPartsAddUpToTheSetToTheCent) {
  struct Case {
    AnsiString parts;
    const char *quantity, *price, *discount;
    std::vector<const char*> shown;
  };
  // In the first case the parts make 452,2 in all, so the first gets 450 x 342 / 452,2 = 340,336,
  // shown as 340,34. The last part's own share would round to 9,85, but 450 less the other three
  // leaves 9,84. An empty text stands for a part with quantity 0.
  const Case cases[] = {
      {Line("12", "28,5") + Line("3", "24,9") + Line("2", "12,8") + Line("1", "9,9"), "1", "450", "0",
       {"340,34", "74,34", "25,48", "9,84"}},
      {Line("1", "1") + Line("1", "1") + Line("1", "1"), "2", "50", "0", {"33,33", "33,33", "33,34"}},
      {Line("1", "1") + Line("0", "5") + Line("2", "1"), "1", "10", "10", {"3,00", "", "6,00"}},
      {Line("1", "30") + Line("2", "35"), "2", "100", "10", {"54,00", "126,00"}},
      {Line("1", "7"), "1", "1,05", "50", {"0,53"}},                         // 0,525
      {Line("1", "2") + Line("1", "1"), "1", "0,45", "10", {"0,27", "0,14"}},  // 0,405 in all
      {Line("1", "1") + Line("1", "1"), "1", "2,10", "50", {"0,53", "0,52"}},  // 0,525 each
      {Line("2", "1,5") + Line("1", "4"), "3", "7", "33,33", {"6,00", "8,00"}},  // 3 x 4,6669
      {Line("1", "1") + Line("1", "3"), "0,5", "2,1", "50", {"0,13", "0,40"}},   // 0,13125 and 0,525 in all
      {Line("1", "1"), "2", "10", "100", {"0,00"}},
  };
  TPutPartList plugin;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts + " " + c.price + " less " + c.discount);
    PBookItem set = NewBookItem();
    set->Quantity = Number(c.quantity);
    set->UnitPrice = Number(c.price);
    set->Discount = Number(c.discount);
    set->PartListText = "\x08" + c.parts;
    std::vector<PBookItem> added;
    ASSERT_TRUE(plugin.ExpandItem(set, [&](PBookItem item) { added.push_back(std::move(item)); }));
    // One item arrives ahead of the parts, hence the extra 1 here and the index i + 1 below.
    ASSERT_EQ(added.size(), c.shown.size() + 1);
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      const TBookItem& part = *added[i + 1];
      EXPECT_EQ(part.Quantity == 0 ? AnsiString() : part.LineTotal.ToText(2, ','), c.shown[i]) << i;
    }
  }
}

TEST(PartList, AnOrdinaryItemIsNotExpanded) {
  TPutPartList plugin;
  // No text, a marker without lines, and a valid line in a text over the length limit all leave
  // nothing to expand. ExpandItem then returns false, calls nothing back and leaves the item with
  // the caller.
  for (const AnsiString& text : {AnsiString(), AnsiString("\x08"), "\x08" + Line("1", "2") + AnsiString(MaxPartListText, ' ')}) {
    PBookItem item = NewBookItem();
    item->PartListText = text;
    int added = 0;
    EXPECT_FALSE(plugin.ExpandItem(item, [&](PBookItem) { ++added; }));
    EXPECT_TRUE(item);
    EXPECT_EQ(added, 0);
  }
}

}  // namespace
}  // namespace qz
