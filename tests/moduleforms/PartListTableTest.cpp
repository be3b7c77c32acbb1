// Part lists kept in the ISAM table "PARTLIST", prices from an article table, and the grid data sources.
#include "module/forms/core/ModuleCoreStartup.h"
#include "module/forms/core/uPartListInterface.h"

#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "tests/foundation/ScratchFolder.h"
#include "tests/moduleforms/OrderGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

// Two parts (articles 1 and 2) and one that is no article.
const char PartsText[] =
    "Printable_pn_print=1\r\n\x08;\"2\";\"Stk\";\"Schraube\";;\"A1\";\"1\";\"1\";;;\"lang\";\r\n"
    ";\"1\";\"m\";\"Rohr\";;\"A2\";\"4\";\"2\";;;;\r\n"
    ";\"3\";\"Stk\";\"Dichtung\";;;\"2\";\"99\";;;;\r\n";

// Each test gets a fresh scratch folder with an article table ARTIKEL in it, and message boxes are
// collected rather than shown. The member order matters: members are destroyed in reverse, so the
// table goes before its connection and the connection before the folder holding its files.
class PartListTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPartListClasses();
    // Answering IDOK at once keeps a test from waiting on a dialog, and the collected texts let it
    // check that a message came, or that none did.
    MessageBoxHandler = [this](const AnsiString& text, const AnsiString&, UINT) {
      messages_.push_back(text);
      return IDOK;
    };
    connection_.SetConnectPath(data_.Path());
    connection_.LoginPrompt = false;
    articles_.SetIsamConnection(&connection_);
    articles_.SetTableName("ARTIKEL");
    articles_.FieldDefs()->Add("ID", ftInteger);
    articles_.FieldDefs()->Add("VKEU", ftFloat);
    articles_.FieldDefs()->Add("EKEU", ftFloat);
    articles_.FieldDefs()->Add("GRUP", ftInteger);
    articles_.IndexDefs()->Add("ID", "ID", {});
    articles_.CreateTable();
    articles_.Open();
    // Values follow the order of the field definitions: article 1 has VKEU 1.5, EKEU 0.5 and GRUP
    // 7. The two prices differ so that a test can tell which one was read.
    articles_.AppendRecord({Variant(1), Variant(1.5), Variant(0.5), Variant(7)});
    articles_.AppendRecord({Variant(2), Variant(10.0), Variant(6.0), Variant(8)});
  }
  // The handler captures this fixture, so it has to be gone before the fixture is destroyed.
  void TearDown() override { MessageBoxHandler = nullptr; }

  ScratchFolder data_;
  TIsamConnection connection_{nullptr};
  TIsamTable articles_{nullptr};
  std::vector<AnsiString> messages_;
};

TEST_F(PartListTableTest, ListsAreStoredInPartlistAndReadWithPrices) {
  TPutPartList put;
  put.StorePartList(&articles_, 4711, PartsText);
  put.StorePartList(&articles_, 4712, "other");
  put.StorePartList(&articles_, 4711, PartsText);  // the article's record again
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(FileExists(data_ / "PARTLIST.idt"));
  TIsamTable partlist(nullptr);
  partlist.SetIsamConnection(&connection_);
  // The name is given in lower case and with its extension, and still reaches the file checked
  // above as PARTLIST.idt.
  partlist.SetTableName("partlist.IDT");
  partlist.IndexDefs()->Update();
  std::vector<AnsiString> indexes;
  for (int i = 0; i < partlist.IndexDefs()->Count(); ++i) indexes.push_back(partlist.IndexDefs()->Items(i)->Name());
  EXPECT_EQ(indexes, (std::vector<AnsiString>{"ID", "IDORGPART", "Flags", "BZK"}));
  partlist.Open();
  // Three calls leave two records, because storing under 4711 again replaced that article's
  // record.
  EXPECT_EQ(partlist.RecordCount(), 2);
  EXPECT_EQ(partlist.FieldByName("ID")->DataType(), ftAutoInc);

  EXPECT_EQ(put.GetPartListText(&articles_, 4711, false).Text, PartsText);
  // An article without a stored list gives an empty text and no error.
  EXPECT_EQ(put.GetPartListText(&articles_, 1, false).Text, "");
  EXPECT_EQ(PartListTextHook(&articles_, 4712), "other");
  // With the last argument true, lines whose article is found take its VKEU. Article 99 is not in
  // ARTIKEL, so that line keeps its own price of 2.
  const auto priced = put.GetPartListText(&articles_, 4711, true);
  TGetDataGridDataPartList parts;
  parts.SetListText(priced.Text);
  EXPECT_EQ(parts.GetField("Einzelbetrag", 0), "1,5");  // VKEU of article 1
  EXPECT_EQ(parts.GetField("Einzelbetrag", 1), "10");
  EXPECT_EQ(parts.GetField("Einzelbetrag", 2), "2");  // no article: kept
  EXPECT_EQ(priced.Count, 3);
  EXPECT_DOUBLE_EQ(priced.Cost, 2 * 1.5 + 10 + 3 * 2);

  // The end of the module core clears the hook and frees the accessor before the connection goes.
  ModuleCoreShutdown();
  EXPECT_FALSE(PartListTextHook);
  // Registering again sets the hook anew, and the list is still found because it lives in the
  // table on disk.
  RegisterPartListClasses();
  EXPECT_EQ(PartListTextHook(&articles_, 4712), "other");
}

TEST_F(PartListTableTest, CostsFromPurchasePricesAndTheCostFunction) {
  TPutPartList put;
  // Both start at -1, a value no calculation here gives, so a result that was not written would
  // show.
  double purchase = -1, cost = -1;
  std::vector<std::vector<double>> calls;
  // Adding 1 to the price makes the function's effect visible in the total: the expected cost is
  // the sum of quantity times (EKEU + 1), here 3 + 7 + 3 = 13.
  const auto costOf = [&](Integer group, Integer found, double price, double unitPrice, double quantity) {
    calls.push_back({double(group), double(found), price, unitPrice, quantity});
    return price + 1;
  };
  // set price 30: the lines' amounts 2, 4 and 6 become 5, 10 and 15
  EXPECT_TRUE(put.CalcPartListCosts(&articles_, PartsText, purchase, 30, cost, costOf));
  EXPECT_DOUBLE_EQ(purchase, 2 * 0.5 + 1 * 6.0);
  ASSERT_EQ(calls.size(), 3u);
  // Group, found flag, EKEU, unit price and quantity of the first line. The factor is 30 / 12 =
  // 2.5, so its price of 1 becomes 2.5. A line without an article passes group -1, found 0 and
  // price 0, as the third call shows.
  EXPECT_EQ(calls[0], (std::vector<double>{7, 1, 0.5, 2.5, 2}));
  EXPECT_EQ(calls[2], (std::vector<double>{-1, 0, 0, 5, 3}));
  EXPECT_DOUBLE_EQ(cost, 2 * 1.5 + 1 * 7.0 + 3 * 1.0);
  // An empty list returns false and also resets the purchase sum to 0, so the value of the
  // previous call does not linger.
  EXPECT_FALSE(put.CalcPartListCosts(&articles_, "", purchase, 30, cost, costOf));
  EXPECT_EQ(purchase, 0);
  EXPECT_FALSE(put.CalcPartListCosts(nullptr, PartsText, purchase, 30, cost, costOf));
}

TEST_F(PartListTableTest, AFolderThatCannotHoldTheTableIsShownWithThePrefix) {
  // A plain file stands where the connection path expects a folder, so the table can be neither
  // opened nor created there.
  ScratchFolder::Write(data_ / "NOFOLDER", "a file");
  TIsamConnection elsewhere(nullptr);
  elsewhere.SetConnectPath(data_ / "NOFOLDER");
  elsewhere.LoginPrompt = false;
  TLinkTableClass link(&elsewhere, true);
  EXPECT_FALSE(link.GetTable()->Active());
  ASSERT_EQ(messages_.size(), 1u);
  // The literal is split after \xF6 because the following f's would otherwise be read as further
  // hex digits. rfind from position 0 tests for a prefix, leaving the rest of the message open.
  EXPECT_EQ(messages_[0].rfind("PARTLIST kann nicht ge\xF6""ffnet werden:\r\n", 0), 0u) << messages_[0];
  TLinkTableClass without(&connection_, false);  // without the create flag nothing is made
  EXPECT_FALSE(without.GetTable()->Active());
  EXPECT_FALSE(FileExists(data_ / "PARTLIST.idt"));
}

TEST(PartListDataSourceTest, OrderGridRowsAsPartLists) {
  auto grid = NewOrderGrid();
  // One set holds 2 x 10 + 1 x 20 = 40, so a set price of 88 gives the factor 2.2 and prices of 22
  // and 44. With 10 % tax added first, the amounts make 44, the factor is 2 and the prices come
  // out the same.
  const AnsiString text = "Printable_pn_print=1\r\nPrintable_pn_addprices=1\r\n\x08;\"2\";;\"A\";;;\"10\";;;;\"lang\";\r\n"
                          ";\"1\";;\"B\";;;\"20\";;;;;\r\n";
  const int row = AddOrderRow(*grid, {{"intern", text}, {"Steuer", "10"}, {"Einzelbetrag", "88"}, {"Stueck", "3"}});
  // This list has no print flag, so it yields no lines at all.
  const int noPrint = AddOrderRow(*grid, {{"intern", ";\"1\";;\"C\";;;\"5\";;;;;\r\n"}, {"Einzelbetrag", "5"}});
  // Printed but without the price flag, the line remains and its price is blank. That is why one
  // empty string is expected here and not an empty list.
  const int noPrices = AddOrderRow(*grid, {{"intern", "Printable_pn_print=1\r\n\x08;\"1\";;\"C\";;;\"5\";;;;;\r\n"}});
  struct {
    int row;
    Byte net, convert;
    std::vector<AnsiString> prices;  // none: no lines
  } cases[] = {
      {row, 1, 0, {"22", "44"}},  // net: 10 and 20 spread over 88
      {row, 0, 0, {"22", "44"}},  // gross first (11, 22), the same shares
      {noPrint, 1, 0, {}},
      {noPrices, 1, 0, {""}},
  };
  for (const auto& c : cases) {
    TGetDataGridDataPartList parts(grid.get(), c.net, c.convert, c.row);
    std::vector<AnsiString> prices;
    for (int i = 0; i < parts.LineCount(); ++i) prices.push_back(parts.GetField("Einzelbetrag", i));
    EXPECT_EQ(prices, c.prices) << c.row;
  }
  TGetDataGridDataPartList parts(grid.get(), 1, 0, row);
  parts.SetCurrent(0);
  const int quantityColumn = grid->ColumnIndexByFieldName("Stueck");
  EXPECT_EQ(parts.GetCell(quantityColumn, row, "Stueck"), "6");  // 2 per set, 3 sets
  EXPECT_EQ(parts.GetCell(0, row, "SummeBetrag"), "");
  EXPECT_EQ(parts.GetCell(0, row, "Bezeichnung1"), "A");
  EXPECT_EQ(parts.GetLongText(row), "lang");
  EXPECT_EQ(parts.GetRowMarker(row), "d");
  // The header before \x08 is replaced by the flags of this object's own list, while the body is
  // passed through. The literals are split since the b of "body" is a hex digit.
  EXPECT_EQ(parts.GetRowKind("x=1\r\n\x08" "body"), "Printable_pn_print=1\r\nPrintable_pn_addprices=1\r\n\x08" "body");

  // TGetDataGridData reads the order row itself, so the quantity is the 3 sets of the row and not
  // the 6 pieces of its part.
  TGetDataGridData rows(grid.get());
  grid->SetCells(0, row, "a");
  EXPECT_EQ(rows.GetRowMarker(row), "a");
  EXPECT_EQ(rows.GetCell(quantityColumn, row, "Stueck"), "3");
  EXPECT_FALSE(rows.HasRows());

  // Create already runs the function on the grid, so the cell can be read back straight after it.
  // Only the long text goes; the other fields and the print flag stay.
  TOwned<TFTolvanSimpleFunction> remove =
      TFTolvanSimpleFunction::Create(TRemovePartListLongTextClass::StaticClass(), grid.get());
  const int intern = grid->ColumnIndexByFieldName("intern");
  TGetDataGridDataPartList after;
  after.SetListText(grid->GetCells(intern, row));
  EXPECT_EQ(after.GetField("Second", 0), "");
  EXPECT_EQ(after.GetField("Bezeichnung1", 0), "A");
  EXPECT_TRUE(after.PrintFlag());
}

// With a row-data handler the long text and the row flag come from it (the grid's own is not used).
class TExpandingHandler : public TRowDataHandler {
 public:
  // The result carries the row number only if the long text object has a grid, so the expected
  // text proves that both the row and the grid arrive.
  void ExpandText(TLongTextObject2* longText, int row, AnsiString& result, const AnsiString& text) override {
    result = "[" + text + "]" + (longText->Grid() ? std::to_string(row) : "?");
  }
  int Value(TLongTextObject2*, int row) override { return row * 10; }
};

TEST(PartListDataSourceTest, ARowDataHandlerExpandsTheLongTextAndGivesTheRowFlag) {
  auto grid = NewOrderGrid();
  const int row = AddOrderRow(*grid, {{"Stueck", "1"}});
  // Index -2 lies outside the visible columns and is where the row's long text is read from. Its
  // closing line break is dropped before the text is returned or handed to a handler.
  grid->SetCells(-2, row, "lang\r\n");
  TGetDataGridData rows(grid.get());
  EXPECT_EQ(rows.GetLongText(row), "lang");
  EXPECT_EQ(rows.GetRowFlag(row), 0);
  // The grid takes ownership of the handler. It is set after rows was created, so this also shows
  // that the handler is looked up at the time of the call.
  grid->RowDataHandler.reset(new TExpandingHandler);
  EXPECT_EQ(rows.GetLongText(row), "[lang]" + std::to_string(row));
  EXPECT_EQ(rows.GetRowFlag(row), row * 10);
}

}  // namespace
}  // namespace qz
