/*
 * Feeds small order texts through ReadHostOrder and BuildExchangeTable and checks the entries,
 * totals, warnings and DATA text that result. Further tests pad a table to a given byte count,
 * save it into a stream of the area's size, load it again, and compare two DATA texts. Short
 * values are expected in ValueB, but DATA, the footer and compressed address texts in ValueA,
 * which is why there is a reader for each. Order texts are UTF-8, while the expected values with
 * umlauts are Windows-1252.
 */
#include "datagrid/DataGrid.h"
#include "platform/rtl/Cp1252.h"
#include "tools/hostsim/HostExchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace qz {
namespace {

AnsiString B(TExchangeTable& table, const AnsiString& key) {
  auto entry = table.Find(key);
  return entry && entry->ValueB ? *entry->ValueB : AnsiString("<none>");
}

AnsiString A(TExchangeTable& table, const AnsiString& key) {
  auto entry = table.Find(key);
  return entry && entry->ValueA ? *entry->ValueA : AnsiString("<none>");
}

THostOrder OrderOf(const std::string& header, const std::string& lines = "") {
  return ReadHostOrder("[Auftrag]\n" + header +
                       "[Spalten]\nTColumn-1|Stueck|Einzelbetrag|Rabatt|Steuer|SummeBetrag|Zusatz\n"
                       "[Positionen]\n" + lines);
}

TEST(HostExchangeTable, NumbersGetTheDecimalCommaAndLoseTheirThousandsSeparator) {
  THostOrder order = OrderOf(
      "CPSTEUERHIGH=19,0\nCPSTEUERLOW= 7,5 \nSUMMENETTO=1234,5\nSUMMEBRUTTO=1469\nBrowse= 01\nZConditionIndex=abc\n"
      "VSNETTO=1.234,50\nADRESSNAME=Müller 1234,5\nDATE=14.03.2024\nCANCOMPRESS=true\n");
  TExchangeTable table;
  TWarnings warnings;
  BuildExchangeTable(order, table, warnings);
  // Rates drop needless decimals ("19,0" becomes "19"), while sums get exactly two ("1234,5"
  // becomes "1234,50"). Names, dates and flags pass unchanged, even when a name contains something
  // like a number.
  EXPECT_EQ(B(table, "CPSTEUERHIGH"), "19");
  EXPECT_EQ(B(table, "CPSTEUERLOW"), "7,5");
  EXPECT_EQ(B(table, "SUMMENETTO"), "1234,50");
  EXPECT_EQ(B(table, "SUMMEBRUTTO"), "1469,00");
  EXPECT_EQ(B(table, "Browse"), "1");
  EXPECT_EQ(B(table, "ZConditionIndex"), "abc");
  EXPECT_EQ(B(table, "VSNETTO"), "1234,50");
  EXPECT_EQ(B(table, "ADRESSNAME"), "Müller 1234,5"_a);
  EXPECT_EQ(B(table, "DATE"), "14.03.2024");
  EXPECT_EQ(B(table, "CANCOMPRESS"), "true");
  // A numeric key whose value cannot be read keeps its text and costs a warning, not an exception.
  EXPECT_EQ(warnings, (TWarnings{"ZConditionIndex=abc ist keine Zahl und bleibt, wie es ist"}));
  EXPECT_EQ(B(table, "Netto"), "1");  // default
  EXPECT_TRUE(A(table, "DATA").starts_with("\"@@DATADEF START@@\"\r\n"));  // "true" does not compress
  // An order without a footer section gets no footer entry at all, not an empty one.
  EXPECT_FALSE(table.Find("RTFFOOT"));
}

// With net prices the three counted lines give 200 + 90 + 50,50 = 340,50 net. Tax at 19 % on
// 250,50 is 47,595, rounded to 47,60, and at 7 % on 90 it is 6,30, so the gross sum is 394,40.
// With Netto=0 the same amounts are gross: the taxes contained in them are 40,00 and 5,89, and the
// net sum is 340,50 less these rounded taxes, 294,61. Unrounded taxes would lead to 294,62.
TEST(HostExchangeTable, TotalsComeFromTheLinesUnlessTheOrderGivesThem) {
  const std::string lines =
      "|2|100|0|19||\n"      // 200 net at 19 %
      "|1|100|10|7||\n"      // 90 net at 7 %
      "|1|0|0|19|50,5|\n"    // SummeBetrag wins
      "t|1|999|0|19||\n"     // title rows do not count
      "d|1|999|0|19||\n";    // nor deleted ones
  // Only the listed keys are compared. In the last case the given sums win, yet the tax at 7 %
  // still comes from the lines.
  struct Case {
    std::string header;
    std::vector<std::pair<AnsiString, AnsiString>> expected;
  } cases[] = {
      {"",
       {{"SUMMENETTO", "340,50"}, {"SUMMENETTONOVERSAND", "340,50"}, {"SUMMESTEUERHIGH", "47,60"},
        {"SUMMESTEUERLOW", "6,30"}, {"SUMMEBRUTTO", "394,40"}, {"VSNETTO", "0,00"}, {"VSBRUTTO", "0,00"},
        {"CPSTEUERHIGH", "19"}, {"CPSTEUERLOW", "7"}}},
      {"Netto=0\n",
       {{"SUMMENETTO", "294,61"}, {"SUMMESTEUERHIGH", "40,00"}, {"SUMMESTEUERLOW", "5,89"}, {"SUMMEBRUTTO", "340,50"}}},
      {"SUMMENETTO=1,5\nSUMMEBRUTTO=2\n", {{"SUMMENETTO", "1,50"}, {"SUMMEBRUTTO", "2,00"}, {"SUMMESTEUERLOW", "6,30"}}},
  };
  for (const Case& c : cases) {
    TExchangeTable table;
    TWarnings warnings;
    BuildExchangeTable(OrderOf(c.header, lines), table, warnings);
    for (const auto& [key, value] : c.expected) EXPECT_EQ(B(table, key), value) << c.header << key;
  }
}

TEST(HostExchangeTable, EveryOrdinaryLineCarriesItsAmountAndALineWithoutOneIsAWarning) {
  const std::string lines =
      "|2|1.234,50|0|19||\n"      // line 5: 2469 net
      "|1||0|19|1.000,25|\n"      // line 6: the amount as given, read as the module reads it
      "|3|10|50|19||\n"           // line 7: 30 less 50 %
      "|1|zehn|0|19||\n"          // line 8: no amount
      "|1|1|0|19|zw\xC3\xB6lf|\n"  // line 9: none either
      "|1|1,05|50|19||\n"         // line 10: 0,525 exactly, half a cent up
      "|3|0,15|10|19||\n"         // line 11: 0,405
      "t||||||\n";                // title rows carry none
  TExchangeTable table;
  TWarnings warnings;
  BuildExchangeTable(OrderOf("", lines), table, warnings);
  // The sum adds amounts already rounded per line: 2469 + 1000,25 + 15 + 0,53 + 0,41 = 3485,19.
  // Adding 0,525 and 0,405 unrounded would give 3485,18.
  EXPECT_EQ(B(table, "SUMMENETTO"), "3485,19");
  EXPECT_EQ(warnings, (TWarnings{"Zeile 8: Einzelbetrag=zehn ist keine Zahl",
                                 "Zeile 8: kein Betrag (SummeBetrag oder Stueck und Einzelbetrag), zählt mit 0"_a,
                                 "Zeile 9: SummeBetrag=zwölf ist keine Zahl"_a}));
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  // Removes the grid's initial columns, so that the columns come from the DATA text being loaded.
  grid->SetColCount(0);
  TStringStream data(A(table, "DATA"));
  grid->LoadFromStream(data, "", "");
  const int column = grid->ColumnIndexByFieldName("SummeBetrag");
  // Computed amounts are written with two decimals, but an amount the order gives stays as typed,
  // thousands separator and unreadable text included. A line whose amount cannot be computed stays
  // empty, like a title row.
  const std::vector<AnsiString> expected = {"2469,00", "1.000,25", "15,00", "", "zwölf"_a, "0,53", "0,41", ""};
  // Row 0 is the grid's heading, so order line n stands in row n.
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(grid->GetCells(column, row), expected[row - 1]) << row;
}

TEST(HostExchangeTable, AnOrderWithoutTheAmountColumnGetsIt) {
  TExchangeTable table;
  TWarnings warnings;
  // 0,5 times 78,00 is 39,00. The order names neither a discount nor a tax column, and that raises
  // no warning.
  BuildExchangeTable(ReadHostOrder("[Spalten]\nStueck|Einzelbetrag\n[Positionen]\n0,5|78,00\n"), table, warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(B(table, "SUMMENETTO"), "39,00");
  EXPECT_NE(A(table, "DATA").find("\"39,00\""), AnsiString::npos);
}

// Fixed host columns come first, then the order's own column, then the long text as SecondField.
// Quotes are doubled in each cell. In the long text "%" becomes "%%", because "%" also introduces
// escapes: the line break that ends the part list travels as "%c%n". The part list is quoted text
// inside a quoted cell, so its own quotes are doubled as well.
TEST(HostExchangeTable, OrderLinesTravelAsDataDefTextWithTheHostsColumnsAndTheSetsPartList) {
  THostOrder order = ReadHostOrder(
      "[Spalten]\nBezeichnung1|Extra\n+Stueck|Bezeichnung1\n"
      "[Positionen]\nSet \"X\"|1\n> 100 %\n+ 2|Teil\n");
  AnsiString text = OrderDataText(order);
  AnsiString expected = "\"@@DATADEF START@@\"\r\n";
  for (const AnsiString& name : HostOrderColumns) expected += "\"" + name + "\"\r\n";
  expected += "\"Extra\"\r\n\"SecondField\"\r\n\"@@DATADEF END@@\"\r\n";
  for (const AnsiString& name : HostOrderColumns) expected += "\"" + name + "\",";
  expected += "\"Extra\",\"SecondField\",\r\n";
  expected += "\"\",\"\",\"\",\"\",\"Set \"\"X\"\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
              "\"\x08;\"\"2\"\";;\"\"Teil\"\";;;;;;;;%c%n\",\"\",\"1\",\"100 %%\",\r\n";
  EXPECT_EQ(text, expected);
}

TEST(HostExchangeTable, CompressionDeflatesDataAndTheAddressBlobs) {
  THostOrder order = OrderOf("CANCOMPRESS=1\nORGADRESSR_FULLNAME=Schäfer GmbH\n", "|1|2|0|19|2,00|\n");
  order.HasFooter = true;
  order.Footer = "{\\rtf1 x}";
  TExchangeTable table;
  TWarnings warnings;
  BuildExchangeTable(order, table, warnings);
  // Being different from the plain text shows that DATA really was compressed; the next check
  // shows that nothing was lost.
  EXPECT_NE(A(table, "DATA"), OrderDataText(order));
  EXPECT_EQ(DecodeDataBlob(A(table, "DATA"), true), OrderDataText(order));
  EXPECT_EQ(DecodeDataBlob(A(table, "ORGADRESSR_FULLNAME"), true), "Schäfer GmbH"_a);
  EXPECT_EQ(A(table, "RTFFOOT"), "{\\rtf1 x}");  // the footer travels as it is
  EXPECT_EQ(B(table, "ORGADRESSR_FULLNAME"), "<none>");
}

TEST(HostExchangeTable, PaddingMakesTheTableExactlyTheSizeAsked) {
  // Reaching an exact size takes one extra entry, whose quotes, commas and line break need room
  // too. The table must still load as two entries, the original and the padding.
  for (Int64 extra : {19, 22, 23, 24, 25, 100, 222, 223, 1001, 777777}) {
    TExchangeTable table;
    table.Set("Netto", "1");
    const Int64 base = static_cast<Int64>(table.SaveText().size());
    PadTableTo(table, base + extra);
    EXPECT_EQ(static_cast<Int64>(table.SaveText().size()), base + extra) << extra;
    TExchangeTable loaded;
    loaded.LoadText(table.SaveText());
    EXPECT_EQ(loaded.Entries().size(), 2u) << extra;
  }
  TExchangeTable table;
  table.Set("Netto", "1");
  // Five bytes are too few for even the shortest entry, so the size cannot be met and the call
  // throws.
  EXPECT_THROW(PadTableTo(table, static_cast<Int64>(table.SaveText().size()) + 5), EExchangeAreaError);
}

TEST(HostExchangeArea, WriteBackFillsTheAreaUpToItsSizeAndRefusesOneByteMore) {
  TMemoryStream area;
  area.SetSize(ExchangeAreaSize);
  // Fills the area with a byte other than zero, so that the zeros found behind a short text must
  // come from the save itself.
  std::memset(area.Memory(), 'z', ExchangeAreaSize);
  TExchangeTable table;
  table.Set("ACTION", "WRITE");
  PadTableTo(table, ExchangeAreaSize);
  // The return value is the length of the text, which here fills the area to its last byte.
  EXPECT_EQ(SaveTableToArea(table.Table(), area), ExchangeAreaSize);
  TExchangeTable back;
  LoadTableFromArea(back.Table(), area);
  EXPECT_EQ(B(back, "ACTION"), "WRITE");

  TExchangeTable small;
  small.Set("ACTION", "WRITE");
  // A value that is not set leaves nothing between its commas, not even quotes.
  const std::string smallText = "\"Ident\",\"ValueA\",\"ValueB\",\r\n\"ACTION\",,\"WRITE\",\r\n";
  EXPECT_EQ(SaveTableToArea(small.Table(), area), static_cast<Int64>(smallText.size()));
  // Points into the stream's own memory and is used again after the refused save, so the stream
  // must not be resized in between.
  const char* bytes = static_cast<const char*>(area.Memory());
  EXPECT_EQ(std::string(bytes, smallText.size()), smallText);
  EXPECT_EQ(std::count(bytes + smallText.size(), bytes + ExchangeAreaSize, '\0'),
            static_cast<long>(ExchangeAreaSize - smallText.size()));

  // The padded table filled the area exactly; the exclamation mark makes it one byte too long.
  table.Set("ACTION", "WRITE!");
  try {
    SaveTableToArea(table.Table(), area);
    ADD_FAILURE();
  } catch (const EExchangeAreaError& e) {
    EXPECT_EQ(e.Message(), "Auftragsdaten sind zu umfangreich");
  }
  // The size has to be checked before the first byte is written, or the refused save would destroy
  // the previous content.
  EXPECT_EQ(std::string(bytes, smallText.size()), smallText);  // untouched
}

TEST(HostExchangeData, ComparisonFindsChangedCellsLongTextsAndRowsButNotAnotherColumnOrder) {
  THostOrder order = ReadHostOrder("[Spalten]\nPos.|Bezeichnung1\n[Positionen]\n1|A\n> lang\n2|B\n");
  const AnsiString sent = OrderDataText(order);
  EXPECT_TRUE(CompareOrderData(sent, sent).empty());

  // The same lines written by a grid whose columns stand in reverse order.
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  grid->SetColCount(0);
  for (auto name = HostOrderColumns.rbegin(); name != HostOrderColumns.rend(); ++name)
    grid->Columns().Add()->SetFieldName(*name);
  // Two order lines and the heading row.
  grid->SetRowCount(3);
  grid->SetCells(grid->ColumnIndexByFieldName("Pos."), 1, "1");
  grid->SetCells(grid->ColumnIndexByFieldName("Bezeichnung1"), 1, "A");
  // Column -2 addresses the long text of a row, which is no ordinary column.
  grid->SetCells(-2, 1, "lang");
  grid->SetCells(grid->ColumnIndexByFieldName("Pos."), 2, "2");
  grid->SetCells(grid->ColumnIndexByFieldName("Bezeichnung1"), 2, "B");
  TStringStream reordered;
  grid->WriteDataDef(reordered);
  // Makes sure the two texts really differ, since otherwise the comparison after it would prove
  // nothing.
  EXPECT_NE(reordered.DataString(), sent);
  EXPECT_TRUE(CompareOrderData(sent, reordered.DataString()).empty());

  order.Lines[1].Cells[1] = "C";
  order.Lines[0].LongText = "anders";
  order.Lines.push_back(order.Lines[1]);
  EXPECT_EQ(CompareOrderData(sent, OrderDataText(order)),
            (std::vector<AnsiString>{"Zeilen: 2 gesendet, 3 zurück"_a, "Zeile 2, Bezeichnung1: \"B\" -> \"C\"",
                                     "Zeile 1, Langtext: \"lang\" -> \"anders\""}));
}

}  // namespace
}  // namespace qz
