/*
 * Turns rows of an order grid into book items and checks what each cell becomes. BookItemFromRow
 * converts a single row, with German number texts read into exact decimals; TBookItems::Load walks
 * the grid, leaves out rows with certain markers and lists a set as a hidden item followed by its
 * parts. Splitting a set needs the module's classes to be registered, which the fixture does
 * before each test. Loading items must leave the grid as the host sent it.
 */
#include "module/forms/core/UBookItem.h"

#include "module/forms/core/ModuleCoreStartup.h"
#include "module/forms/core/uPartListInterface.h"
#include "tests/moduleforms/OrderGrid.h"

#include "platform/classes/Streams.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class BookItems : public ::testing::Test {
 protected:
  void SetUp() override { RegisterModuleCoreClasses(); }
  TOwned<TDataGrid> grid_ = NewOrderGrid();
};

TEST_F(BookItems, ItemFromAnOrderRow) {
  const int row = AddOrderRow(*grid_, {{"Stueck", "2,5"},
                                       {"Einheit", "Std"},
                                       {"Bezeichnung1", "Fliesen legen"},
                                       {"Artikelnummer", "A-17"},
                                       {"Seriennummer", " sn-1 "},
                                       {"Steuer", "19"},
                                       {"Einzelbetrag", "1.234,50"},
                                       {"Rabatt", "abc"},
                                       {"SummeBetrag", "3.086,25"},
                                       {"ID_Artikel", "815"},
                                       {"intern", "liste"},
                                       {"benutzer", "VPE=12\r\nSTOCKOP=1,5"}});
  // Unreadable numbers do not fail the row: the discount "abc" becomes 0. SerialNo keeps the cell
  // as it is, while SerialKey is trimmed and in capitals. PackingUnit and StockOp come from the
  // VPE and STOCKOP lines of the "benutzer" cell.
  PBookItem item = BookItemFromRow(*grid_, row);
  EXPECT_EQ(item->ArticleId, 815);
  EXPECT_EQ(item->Quantity, TDecimal::FromUnits(25, 1));
  EXPECT_EQ(item->SerialNo, " sn-1 ");
  EXPECT_EQ(item->SerialKey, "SN-1");
  EXPECT_EQ(item->TaxRate, 19);
  EXPECT_EQ(item->UnitPrice, TDecimal::FromUnits(123450, 2));
  EXPECT_EQ(item->Discount, 0);
  EXPECT_EQ(item->UnitName, "Std");
  EXPECT_EQ(item->Text, "Fliesen legen");
  EXPECT_EQ(item->PartListText, "liste");
  EXPECT_EQ(item->GridRow, row);
  EXPECT_EQ(item->PackingUnit, 12);
  EXPECT_EQ(item->LineTotal, TDecimal::FromUnits(308625, 2));
  EXPECT_EQ(item->ArticleNo, "A-17");
  EXPECT_DOUBLE_EQ(item->StockOp, 1.5);
  EXPECT_EQ(item->Hidden | item->IsSetPart | item->FromSource, 0);
}

TEST_F(BookItems, TextFallsBackAndHiddenUnitShowsADash) {
  struct Case {
    std::initializer_list<std::pair<const char*, AnsiString>> cells;
    const char* text;
  };
  // Bezeichnung2 and BestellNummer each win over the article number, and a row with none of these
  // texts gets a fixed one.
  const Case cases[] = {
      {{{"Bezeichnung2", "zweite"}, {"Artikelnummer", "A"}}, "zweite"},
      {{{"BestellNummer", "4711"}, {"Artikelnummer", "A"}}, "4711"},
      {{{"Artikelnummer", "A"}}, "A"},
      {{{"ID_Artikel", "x"}}, "Keine Angabe"},
  };
  for (const Case& c : cases) {
    PBookItem item = BookItemFromRow(*grid_, AddOrderRow(*grid_, c.cells));
    EXPECT_EQ(item->Text, c.text);
  }
  // Row 1 is the first case above, which has no ID_Artikel; a missing id is -1, not 0.
  EXPECT_EQ(BookItemFromRow(*grid_, 1)->ArticleId, -1);
  // A width of -1 hides the column, so the unit reads "-" although the cell holds "Stk".
  grid_->Columns().GetItem(grid_->ColumnIndexByFieldName("Einheit"))->SetWidth(-1);
  EXPECT_EQ(BookItemFromRow(*grid_, AddOrderRow(*grid_, {{"Einheit", "Stk"}}))->UnitName, "-");
}

TEST_F(BookItems, LoadSkipsSpecialAndDeletedRows) {
  for (const char* marker : {"d", "a", "t", "-", "\x81"}) AddOrderRow(*grid_, {{"TColumn-1", marker}, {"Bezeichnung1", "weg"}});
  AddOrderRow(*grid_, {{"TColumn-1", "*"}, {"Bezeichnung1", "bleibt"}});
  AddOrderRow(*grid_, {{"Bezeichnung1", "auch"}});
  TBookItems items(grid_.get());
  items.Load(0);
  // The five marked rows are 1 to 5; "*" does not exclude row 6, and the unmarked row 7 keeps its
  // own grid row number.
  ASSERT_EQ(items.Items.Count(), 2);
  EXPECT_EQ(items.Items[0].Text, "bleibt");
  EXPECT_EQ(items.Items[1].GridRow, 7);
  EXPECT_FALSE(grid_->IsUpdating());

  TOwned<TDataGrid> headerOnly = NewOrderGrid();
  TBookItems none(headerOnly.get());
  none.Load(0);
  EXPECT_EQ(none.Items.Count(), 0);
}

TEST_F(BookItems, ASetIsListedThroughItsParts) {
  AddOrderRow(*grid_, {{"Bezeichnung1", "vorher"}, {"Einzelbetrag", "10"}, {"Stueck", "1"}});
  // The leading \x08 in "intern" introduces the part list, one part per line: quantity, unit,
  // text, serial number, article number, price and article id.
  AddOrderRow(*grid_, {{"Bezeichnung1", "Badset Komfort mit sehr langem Namen"},
                       {"Stueck", "2"},
                       {"Einzelbetrag", "100"},
                       {"Rabatt", "10"},
                       {"Steuer", "19"},
                       {"intern", "\x08;\"1\";\"Stk\";\"Teil A\";\"s1\";\"4711\";\"30\";\"77\";;;;\r\n"
                                  ";\"2\";\"m\";\"Teil B\";;;\"35\";\"x\";;;;\r\n"}});
  TBookItems items(grid_.get());
  items.Load(0);
  ASSERT_EQ(items.Items.Count(), 4);
  const TBookItem& set = items.Items[1];
  EXPECT_EQ(set.Hidden, 1);
  // The set's total is shown before discount: 2 x 100 = 200,00.
  EXPECT_EQ(set.Text, "Badset Komfort mit sehr langem Namen[SET=200,00]");
  const TBookItem& a = items.Items[2];
  const TBookItem& b = items.Items[3];
  EXPECT_EQ(a.IsSetPart, 1);
  // A part carries the first 20 characters of the set's name.
  EXPECT_EQ(a.Text, "Teil A[Badset Komfort mit s]");
  // Quantities multiply by the set's 2 and prices take its 10 % discount: A is 2 x 27 = 54, B is 4
  // x 31,50 = 126, together 180, the discounted set. Tax comes from the set too, and GridRow is 0
  // as a part has no row of its own.
  EXPECT_EQ(a.Quantity, 2);
  EXPECT_EQ(a.UnitPrice, 27);
  EXPECT_EQ(a.ArticleId, 77);
  EXPECT_EQ(a.ArticleNo, "4711");
  EXPECT_EQ(a.SerialKey, "S1");
  EXPECT_EQ(a.UnitName, "Stk");
  EXPECT_EQ(a.TaxRate, 19);
  EXPECT_EQ(a.GridRow, 0);
  EXPECT_EQ(b.Quantity, 4);
  EXPECT_EQ(b.UnitPrice, TDecimal::FromUnits(315, 1));
  EXPECT_EQ(b.ArticleId, -1);
  EXPECT_EQ(a.LineTotal, 54);
  EXPECT_EQ(b.LineTotal, 126);
}

TEST_F(BookItems, WithoutThePlugInSetsStayOrdinaryLines) {
  AddOrderRow(*grid_, {{"Bezeichnung1", "Set"}, {"intern", "\x08\"1\";\"1\"\r\n"}});
  UnRegisterClass(TPutPartList::StaticClass());
  TBookItems items(grid_.get());
  items.Load(0);
  // Registration is global, so it is restored before the ASSERT, which could leave the test early.
  RegisterModuleCoreClasses();
  ASSERT_EQ(items.Items.Count(), 1);
  EXPECT_EQ(items.Items[0].Hidden, 0);
}


TEST_F(BookItems, HostOrderLinesComeBackUnchangedAfterTheItemsAreBuilt) {
  // The host sends a column the module does not know, long texts and a title row.
  auto host = NewOrderGrid();
  host->Columns().Add()->SetFieldName("Lager");
  AddOrderRow(*host, {{"Bezeichnung1", "Fliesen"}, {"Lager", "A3"}, {"SummeBetrag", "1.234,50"}});
  host->SetCells(-2, 1, "Langtext\r\nzweite Zeile");
  AddOrderRow(*host, {{"TColumn-1", "t"}, {"Bezeichnung1", "Titel"}});
  TStringStream data;
  host->SaveToStream(data, 0, 0);

  data.SetPosition(0);
  grid_->LoadFromStream(data, "", "");
  TBookItems items(grid_.get());
  items.Load(0);
  ASSERT_EQ(items.Items.Count(), 1);
  EXPECT_EQ(items.Items[0].LineTotal, TDecimal::FromUnits(123450, 2));

  TStringStream back;
  grid_->SaveToStream(back, 0, 0);
  // Byte equality covers the unknown column, the long text in column -2 and the title row, which
  // yields no item but must still go back.
  EXPECT_EQ(back.DataString(), data.DataString());
}

}  // namespace
}  // namespace qz
