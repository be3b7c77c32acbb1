#include "module/forms/core/uPartListInterface.h"

#include "platform/rtl/FloatFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

using namespace std::string_literals;

using TParts = TGetDataGridDataPartList;

TEST(PartList, ParsesHeaderAndBody) {
  TParts parts;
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
  EXPECT_EQ(parts.GetField("Menge", 0), "");
  EXPECT_EQ(parts.GetField("Stueck", 5), "");
  EXPECT_NEAR(static_cast<double>(parts.LinesCost()), 2.5, 1e-12);

  TParts bodyOnly;
  bodyOnly.SetListText("Printable_pn_print=1;\"1\"\r\n");
  EXPECT_FALSE(bodyOnly.PrintFlag());
  EXPECT_EQ(bodyOnly.GetField("UnUsed!", 0), "Printable_pn_print=1");
}

TEST(PartList, WritesItsLinesBackByteForByte) {
  const AnsiString text = "\x08;\"1\";\"Stk\";\"Schraube\";;\"4711\";\"2,5\";\"77\";;;;\r\n"
                          ";\"2\";;\"50%% \"\"Rabatt\"\"\";;;;;;;\"a%c%nb\";\r\n";
  TParts parts;
  parts.SetListText(text);
  EXPECT_EQ(parts.GetListText(), text);
  parts.SetListText("Printable_pn_addprices=1\r\nPrintable_pn_print=1\r\n\x08");
  EXPECT_EQ(parts.GetListText(), "Printable_pn_print=1\r\nPrintable_pn_addprices=1\r\n\x08");
}

TEST(PartList, LongTextsAreNotParsed) {
  TParts parts;
  parts.SetListText("\x08;\"1\";;;;;\"5\"\r\n" + AnsiString(MaxPartListText, 'x'));
  EXPECT_EQ(parts.LineCount(), 0);
}

AnsiString Line(const char* quantity, const char* price) {
  return AnsiString(";\"") + quantity + "\";;;;;\"" + price + "\";;;;;\r\n";
}

TEST(PartList, DistributeSetPrice) {
  struct Case {
    AnsiString text;
    Extended price;
    std::vector<std::pair<const char*, const char*>> expected;  // quantity and price per line
  };
  const Case cases[] = {
      {"\x08" + Line("1", "30") + Line("2", "35"), 90, {{"1", "27"}, {"2", "31,5"}}},
      {"\x08" + Line("1", "30") + Line("2", "35"), 100, {{"1", "30"}, {"2", "35"}}},  // already adds up
      {"\x08" + Line("1", "30") + Line("2", "35"), 0, {{"1", ""}, {"2", ""}}},
      {"\x08" + Line("", "10") + Line("", "30"), 80, {{"1", "40"}, {"1", "40"}}},  // no quantities
      {"\x08" + Line("1", "") + Line("3", ""), 60, {{"1", "15"}, {"3", "15"}}},     // no prices
      {"\x08" + Line("", "") + Line("", ""), 50, {{"1", "25"}, {"1", "25"}}},
  };
  for (const Case& c : cases) {
    TParts parts;
    parts.SetListText(c.text);
    parts.DistributeSetPrice(false, c.price);
    ASSERT_EQ(parts.LineCount(), static_cast<int>(c.expected.size()));
    for (int i = 0; i < parts.LineCount(); ++i) {
      EXPECT_EQ(parts.GetField("Stueck", i), c.expected[i].first) << c.text << " " << i;
      EXPECT_EQ(parts.GetField("Einzelbetrag", i), c.expected[i].second) << c.text << " " << i;
    }
  }
}

// The shown part amounts (rounded to the cent) add up to the set; the last part takes the remainder.
TEST(PartList, ShownPartsAddUpToTheSetToTheCent) {
  struct Case {
    AnsiString parts;
    double quantity, price, discount;
    std::vector<const char*> shown;
  };
  const Case cases[] = {
      {Line("12", "28,5") + Line("3", "24,9") + Line("2", "12,8") + Line("1", "9,9"), 1, 450, 0,
       {"340,34", "74,34", "25,48", "9,84"}},
      {Line("1", "1") + Line("1", "1") + Line("1", "1"), 2, 50, 0, {"33,33", "33,33", "33,34"}},
      {Line("1", "1") + Line("0", "5") + Line("2", "1"), 1, 10, 10, {"3,00", "", "6,00"}},
      {Line("1", "30") + Line("2", "35"), 2, 100, 10, {"54,00", "126,00"}},
  };
  TPutPartList plugin;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts);
    PBookItem set = NewBookItem();
    set->Quantity = c.quantity;
    set->UnitPrice = c.price;
    set->Discount = c.discount;
    set->PartListText = "\x08" + c.parts;
    std::vector<PBookItem> added;
    ASSERT_TRUE(plugin.ExpandItem(set, [&](PBookItem item) { added.push_back(std::move(item)); }));
    ASSERT_EQ(added.size(), c.shown.size() + 1);
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      const TBookItem& part = *added[i + 1];
      EXPECT_EQ(part.Quantity == 0 ? AnsiString() : FormatFloat("#.00", part.UnitPrice * part.Quantity), c.shown[i]) << i;
    }
  }
}

TEST(PartList, AnOrdinaryItemIsNotExpanded) {
  TPutPartList plugin;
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
