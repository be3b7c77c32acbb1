/*
 * Checks the text format in which the grid stores its rows, and the lookups and column rules built
 * on the same cells. A typical test builds a grid with GridWith, fills cells, and passes the text
 * through Save and Load, which go over string streams so that results can be compared byte by
 * byte. Column index -2 addresses a row's long text, which the format calls SecondField and which
 * does not count as a column. Row 0 is the header row, so data starts at row 1. Reading is lenient
 * about fields and names, but a text without its start or header line is refused and leaves the
 * grid as it was.
 */
#include "datagrid/DataGrid.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace qz {
namespace {

// A grid with the given field names as its columns, one fixed row and no data rows yet.
TOwned<TDataGrid> GridWith(std::initializer_list<const char*> fields) {
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  // A new grid comes with five default columns, which would otherwise stand before the named ones.
  grid->SetColCount(0);
  for (const char* f : fields) grid->Columns().Add()->SetFieldName(f);
  grid->SetRowCount(1);
  return grid;
}

AnsiString Save(TDataGrid& grid) {
  TStringStream stream;
  grid.SaveToStream(stream, 0, 0);
  return stream.DataString();
}

void Load(TDataGrid& grid, const AnsiString& text) {
  TStringStream stream(text);
  grid.LoadFromStream(stream, "", "");
}

// The names stand one to a line between the two marker lines, then once more as the header line,
// followed by one line per data row. Every field, even the last, is followed by a comma, and a
// line break inside a text is written as %c%n. The last line is an empty data row.
const char ExampleText[] =
    "\"@@DATADEF START@@\"\r\n"
    "\"Pos.\"\r\n"
    "\"Stueck\"\r\n"
    "\"SecondField\"\r\n"
    "\"@@DATADEF END@@\"\r\n"
    "\"Pos.\",\"Stueck\",\"SecondField\",\r\n"
    "\"1\",\"2,5\",\"Zeile A%c%nZeile B\",\r\n"
    "\"\",\"\",\"\",\r\n";

TEST(DataDefText, WritesTheExampleGrid) {
  auto grid = GridWith({"Pos.", "Stueck"});
  // Three rows are the header and two data rows; the second stays empty and is still written.
  grid->SetRowCount(3);
  grid->SetCells(0, 1, "1");
  grid->SetCells(1, 1, "2,5");
  grid->SetCells(-2, 1, "Zeile A\r\nZeile B");
  EXPECT_EQ(Save(*grid), ExampleText);
}

TEST(DataDefText, ReadsTheExampleIntoAGridOfAnyColumnOrder) {
  // Names are matched without regard to case and by name instead of position. "Leer" does not
  // occur in the text, so its cell stays empty.
  auto grid = GridWith({"STUECK", "Leer", "pos."});
  grid->BookMarks() = {1, 2};
  Load(*grid, ExampleText);
  EXPECT_TRUE(grid->BookMarks().empty());
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->GetCells(2, 1), "1");
  EXPECT_EQ(grid->GetCells(0, 1), "2,5");
  EXPECT_EQ(grid->GetCells(1, 1), "");
  EXPECT_EQ(grid->GetCells(-2, 1), "Zeile A\r\nZeile B");
  EXPECT_EQ(grid->GetCells(-2, 2), "");
  // SecondField went into the long text and did not become a fourth column.
  EXPECT_EQ(grid->ColCount(), 3);
}

// Numbers of float and currency columns are read for the decimal separator in force; under "," no byte
// changes, texts and integers never change.
TEST(DataDefText, NumericFieldsTakeTheDecimalSeparator) {
  struct Case {
    char separator;
    const char* price;
    const char* pieces;
    const char* text;
  };
  const Case cases[] = {{',', "12,50", "2,5", "a, b."}, {'.', "12.50", "2,5", "a, b."}};
  const char sentText[] =
      "\"@@DATADEF START@@\"\r\n\"Preis\"\r\n\"Stueck\"\r\n\"Text\"\r\n\"@@DATADEF END@@\"\r\n"
      "\"Preis\",\"Stueck\",\"Text\",\r\n\"12,50\",\"2,5\",\"a, b.\",\r\n";
  // The separator is global, so it is put back at the end for the tests that follow. A failed
  // EXPECT does not leave the function and cannot skip that.
  const char kept = DecimalSeparator;
  for (const Case& c : cases) {
    DecimalSeparator = c.separator;
    auto grid = GridWith({"Preis", "Stueck", "Text"});
    grid->Columns().GetItem(0)->SetFormat(cfNumber);
    grid->Columns().GetItem(1)->SetFormat(cfNumber);
    // The number format alone does not decide: as an integer column this one keeps "2,5" even
    // under ".", while column 0 turns "12,50" into "12.50".
    grid->Columns().GetItem(1)->SetNumericKind(deInteger);
    Load(*grid, sentText);
    EXPECT_EQ(grid->GetCells(0, 1), c.price) << c.separator;
    EXPECT_EQ(grid->GetCells(1, 1), c.pieces) << c.separator;
    EXPECT_EQ(grid->GetCells(2, 1), c.text) << c.separator;
  }
  DecimalSeparator = kept;
}

TEST(DataDefText, RoundTripIsByteIdentical) {
  // Texts that collide with the format's own signs: commas, quotes, percent signs, things that
  // look like its escapes, and bare line ends. The one with a zero byte needs its length given, or
  // it would end at "nul".
  const AnsiString tricky[] = {"", "a,b", "\"quoted\"", "100%", "%0%c%n%%", "line\r\nbreak", "cr\ronly",
                               AnsiString("nul\0in", 6), "  blanks ", "\x81t", "ü€", "ends\r\n", "\r\n"};
  auto grid = GridWith({"TColumn-1", "Bezeichnung1", " Blank ", "Stueck"});
  grid->SetRowCount(1 + std::size(tricky));
  for (int r = 0; r < static_cast<int>(std::size(tricky)); ++r) {
    // The list is shifted by one from column to column, so each text stands once in each of the
    // four columns. The long text runs five ahead: row 1 gets the one with the line break.
    for (int c = 0; c < 4; ++c) grid->SetCells(c, r + 1, tricky[(r + c) % std::size(tricky)]);
    grid->SetCells(-2, r + 1, tricky[(r + 5) % std::size(tricky)]);
  }
  const AnsiString text = Save(*grid);

  auto copy = GridWith({"TColumn-1", "Bezeichnung1", " Blank ", "Stueck"});
  Load(*copy, text);
  for (int r = 1; r < grid->RowCount(); ++r) {
    // Starts at the long text in -2 and passes over -1, which is no column and must read the same
    // in both grids.
    for (int c = -2; c < 4; ++c) EXPECT_EQ(copy->GetCells(c, r), grid->GetCells(c, r)) << c << "," << r;
    EXPECT_EQ(copy->LongText(r), grid->LongText(r)) << r;
  }
  EXPECT_EQ(Save(*copy), text);

  // A grid that knows none of the columns takes them all over and writes the same text.
  auto empty = GridWith({});
  Load(*empty, text);
  EXPECT_EQ(Save(*empty), text);
  EXPECT_EQ(empty->Columns().GetItem(2)->FieldName(), " Blank ");
  // Columns taken over from a text get width -1, so they do not show, yet they are kept and saved.
  EXPECT_EQ(empty->Columns().GetItem(2)->Width(), -1);
}

TEST(DataDefText, EmptyGridsAndGridsWithoutColumns) {
  auto grid = GridWith({});
  grid->SetRowCount(2);
  grid->SetCells(-2, 1, "lang");
  // Without columns the header line opens with an empty field, while the data line holds just the
  // long text. The load below has to cope with that difference.
  EXPECT_EQ(Save(*grid),
            "\"@@DATADEF START@@\"\r\n\"SecondField\"\r\n\"@@DATADEF END@@\"\r\n,\"SecondField\",\r\n\"lang\",\r\n");
  auto copy = GridWith({});
  Load(*copy, Save(*grid));
  EXPECT_EQ(copy->GetCells(-2, 1), "lang");

  // An empty text, or one without data lines, leaves no data row.
  auto target = GridWith({"A"});
  target->SetRowCount(3);
  target->SetCells(0, 2, "old");
  // An empty text is accepted as an order without rows, unlike a text that has content but no
  // start line.
  Load(*target, "");
  EXPECT_EQ(target->RowCount(), 1);
  EXPECT_EQ(Save(*target), "\"@@DATADEF START@@\"\r\n\"A\"\r\n\"SecondField\"\r\n\"@@DATADEF END@@\"\r\n"
                           "\"A\",\"SecondField\",\r\n");
}

TEST(DataDefText, UnknownColumnsAndTheLongTextSurviveWhereverTheyStand) {
  const char text[] =
      "\"@@DATADEF START@@\"\n\"A\"\n\"SecondField\"\n\"Unbekannt\"\n\"B\"\n\"@@DATADEF END@@\"\n"
      "\"A\",\"SecondField\",\"Unbekannt\",\"B\",\n"
      "\"a1\",\"lang 1\",\"u1\",\"b1\",\n";
  auto grid = GridWith({"B", "A"});
  Load(*grid, text);
  EXPECT_EQ(grid->GetCells(0, 1), "b1");
  EXPECT_EQ(grid->GetCells(1, 1), "a1");
  EXPECT_EQ(grid->GetCells(-2, 1), "lang 1");
  // Ends the test here if the column was not added, since the next lines access it.
  ASSERT_EQ(grid->ColCount(), 3);
  EXPECT_EQ(grid->Columns().GetItem(2)->FieldName(), "Unbekannt");
  EXPECT_EQ(grid->GetCells(2, 1), "u1");

  // The saved text now has the order B, A, Unbekannt, and each value must still find its column by
  // name.
  auto again = GridWith({"A", "Unbekannt", "B"});
  Load(*again, Save(*grid));
  EXPECT_EQ(again->GetCells(0, 1), "a1");
  EXPECT_EQ(again->GetCells(1, 1), "u1");
  EXPECT_EQ(again->GetCells(2, 1), "b1");
  EXPECT_EQ(again->GetCells(-2, 1), "lang 1");
}

TEST(DataDefText, ColumnsSharingANameKeepTheirOwnTexts) {
  auto grid = GridWith({"Info", "INFO"});
  grid->SetRowCount(2);
  grid->SetCells(0, 1, "first");
  grid->SetCells(1, 1, "second");
  // The spelling is swapped on purpose: an exact match would put "first" into column 1. Among
  // names that differ only in case, position decides.
  auto copy = GridWith({"info", "Info"});
  Load(*copy, Save(*grid));
  EXPECT_EQ(copy->GetCells(0, 1), "first");
  EXPECT_EQ(copy->GetCells(1, 1), "second");
}

TEST(DataDefText, LineEndsAndBlanksBetweenFields) {
  // Each "|" stands for a line end and is replaced below. The last line has neither a closing
  // comma nor a line end.
  const AnsiString body = "\"@@DATADEF START@@\"|\"A\"|\"B\"|\"SecondField\"|\"@@DATADEF END@@\"|"
                          "\"A\",\"B\",\"SecondField\",|\"x\",  \"y\" ,\"\",|\"\",,\"l\"";
  // The last variant adds an empty line and a zero byte to each line end; neither may produce a
  // row.
  for (const AnsiString& end : {AnsiString("\r\n"), AnsiString("\n"), AnsiString("\r"), AnsiString("\r\n\r\n\0", 5)}) {
    AnsiString text;
    for (char c : body) text += c == '|' ? end : AnsiString(1, c);
    auto grid = GridWith({"A", "B"});
    Load(*grid, text);
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->GetCells(0, 1), "x");
    EXPECT_EQ(grid->GetCells(1, 1), "y");  // blanks before a quote are skipped
    EXPECT_EQ(grid->GetCells(-2, 1), "");  // the blank behind "y" ends the field, its comma opens an empty one
    EXPECT_EQ(grid->GetCells(1, 2), "");
    EXPECT_EQ(grid->GetCells(-2, 2), "l");
  }
}

// Host texts that do not match the grid: each case is loaded into a grid with the columns A and B and one
// earlier data row, then saved again.
TEST(DataDefText, LenientReading) {
  const AnsiString head = "\"@@DATADEF START@@\"\r\n\"A\"\r\n\"B\"\r\n\"SecondField\"\r\n\"@@DATADEF END@@\"\r\n"
                          "\"A\",\"B\",\"SecondField\",\r\n";
  struct Case {
    const char* name;
    AnsiString text;
    std::vector<AnsiString> row1;  // A, B, long text, then added columns
    AnsiString saved;              // the header and data lines written back
  };
  // A field missing from a short line keeps the cell's earlier value, and surplus fields are
  // dropped. In the case with blanks, the blank behind "a1" ends that field and the comma then
  // opens an empty one, so "b1" moves on to the long text and "l1" is surplus. A second "a" finds
  // column A already taken and becomes a column of its own.
  const Case cases[] = {
      {"short row", head + "\"a1\",\r\n", {"a1", "old B", "old long"},
       "\"A\",\"B\",\"SecondField\",\r\n\"a1\",\"old B\",\"old long\",\r\n"},
      {"long row", head + "\"a1\",\"b1\",\"l1\",\"zu viel\",\"\",\r\n", {"a1", "b1", "l1"},
       "\"A\",\"B\",\"SecondField\",\r\n\"a1\",\"b1\",\"l1\",\r\n"},
      {"unknown and duplicate names",
       "\"@@DATADEF START@@\"\r\n\"b\"\r\n\"Neu\"\r\n\"A\"\r\n\"a\"\r\n\"SecondField\"\r\n\"@@DATADEF END@@\"\r\n"
       "\"b\",\"Neu\",\"A\",\"a\",\"SecondField\",\r\n\"b1\",\"n1\",\"a1\",\"a2\",\"l1\",\r\n",
       {"a1", "b1", "l1", "n1", "a2"},
       "\"A\",\"B\",\"Neu\",\"a\",\"SecondField\",\r\n\"a1\",\"b1\",\"n1\",\"a2\",\"l1\",\r\n"},
      {"blanks around separators", head + " \"a1\" , \"b1\",\"l1\",\r\n", {"a1", "", "b1"},
       "\"A\",\"B\",\"SecondField\",\r\n\"a1\",\"\",\"b1\",\r\n"},
      {"unquoted text and an unterminated quote", head + "\"a1\",b1,\"l\"\"1\r\n", {"a1", "", "l\""},
       "\"A\",\"B\",\"SecondField\",\r\n\"a1\",\"\",\"l\"\"\",\r\n"},
      {"repeated start line", "\"@@DATADEF START@@\"\r\n\"A\"\r\n\"@@DATADEF END@@\"\r\n\"@@DATADEF START@@\"\r\n"
                              "\"B\"\r\n\"@@DATADEF END@@\"\r\n\"A\",\"B\",\r\n\"a1\",\"b1\",\r\n",
       {"a1", "b1", "old long"}, "\"A\",\"B\",\"SecondField\",\r\n\"a1\",\"b1\",\"old long\",\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = GridWith({"A", "B"});
    grid->SetUseSecondLine(true);
    grid->SetRowCount(3);
    grid->SetCells(0, 1, "old A");
    grid->SetCells(1, 1, "old B");
    grid->SetCells(-2, 1, "old long");
    // The text brings a single data line, so this second row has to go.
    grid->SetCells(0, 2, "dropped");
    Load(*grid, c.text);
    ASSERT_EQ(grid->RowCount(), 2);
    // One entry of row1 is the long text, so there is one column fewer than entries.
    ASSERT_EQ(grid->ColCount(), static_cast<int>(c.row1.size()) - 1);
    EXPECT_EQ(grid->GetCells(0, 1), c.row1[0]);
    EXPECT_EQ(grid->GetCells(1, 1), c.row1[1]);
    EXPECT_EQ(grid->GetCells(-2, 1), c.row1[2]);
    // Added columns follow A and B, one index below their entry: "n1" is entry 3 and stands in
    // column 2.
    for (std::size_t col = 3; col < c.row1.size(); ++col) {
      EXPECT_EQ(grid->GetCells(static_cast<int>(col) - 1, 1), c.row1[col]);
      EXPECT_EQ(grid->Columns().GetItem(static_cast<int>(col) - 1)->Width(), -1);
    }
    const AnsiString saved = Save(*grid);
    // The end marker has 15 characters; with its closing quote and line end that makes 18, so the
    // comparison begins at the header line.
    EXPECT_EQ(saved.substr(saved.find("@@DATADEF END@@") + 18), c.saved);
  }
}

TEST(DataDefText, OnlyATextWithoutStartOrHeaderLineIsRefused) {
  const AnsiString head = "\"@@DATADEF START@@\"\r\n\"A\"\r\n\"SecondField\"\r\n";
  const std::pair<AnsiString, const char*> cases[] = {
      {"\"A\"\r\n\"@@DATADEF END@@\"\r\n\"A\",\r\n\"1\",\r\n", "die Zeile \"@@DATADEF START@@\" fehlt."},
      {"kein Auftrag", "die Zeile \"@@DATADEF START@@\" fehlt."},
      {AnsiString("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "die Zeile \"@@DATADEF START@@\" fehlt."},
      {head, "die Kopfzeile fehlt."},                                    // end line missing
      {head + "\"@@DATADEF END@@\"\r\n", "die Kopfzeile fehlt."},        // header line missing
      {head + "\"A\",\"SecondField\",\r\n\"1\",\"\",\r\n", "die Kopfzeile fehlt."},  // taken as definitions
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    auto grid = GridWith({"A"});
    grid->SetRowCount(3);
    grid->SetCells(0, 1, "keep");
    // A refused load must change nothing, so the whole grid is compared with this text afterwards,
    // beyond the one cell set above.
    const AnsiString before = Save(*grid);
    TStringStream stream(text);
    try {
      grid->LoadFromStream(stream, "", "");
      ADD_FAILURE() << "no error";
    } catch (const EDataDefError& e) {
      EXPECT_EQ(e.Message(), AnsiString("Die Auftragspositionen sind unlesbar: ") + reason);
    }
    EXPECT_EQ(Save(*grid), before);
    EXPECT_EQ(grid->ColCount(), 1);
  }
}

// Random bytes never load as order lines and never reach beyond the grid.
TEST(DataDefText, RandomBytesAreRefused) {
  // A fixed start value gives the same bytes on every run. It carries on from round to round, so
  // each round gets other bytes, with lengths from 64 to 1877.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 50; ++round) {
    AnsiString bytes(64 + round * 37, '\0');
    // The product wraps at 32 bits, and the byte comes from the upper half because the low bits of
    // such a generator repeat after a few steps.
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    auto grid = GridWith({"A"});
    TStringStream stream(bytes);
    EXPECT_THROW(grid->LoadFromStream(stream, "", ""), EDataDefError) << round;
  }
}

// A stream that takes only a few bytes.
class TFullStream : public TMemoryStream {
 public:
  // Accepts what still fits into 16 bytes in total: at size 10 a write of 20 takes 6, at size 16
  // none. The shortened count is all the caller learns of it.
  Integer Write(const void* buffer, Integer count) override {
    return TMemoryStream::Write(buffer, std::min<Integer>(count, std::max<Int64>(0, 16 - Size())));
  }
};

TEST(DataDefText, AFailedSaveRaisesAndClosesTheUpdateBracket) {
  auto grid = GridWith({"A"});
  TFullStream stream;
  // The start line alone needs 21 bytes, so even the smallest grid cannot be saved here.
  EXPECT_THROW(grid->SaveToStream(stream, 0, 0), EWriteError);
  // The bracket must also be closed when an exception leaves the save, or the grid would remain in
  // its updating state.
  EXPECT_FALSE(grid->IsUpdating());
}

TEST(DataGrid, ColumnsFollowTheColumnCount) {
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  ASSERT_EQ(grid->Columns().Count(), 5);
  EXPECT_EQ(grid->Columns().GetItem(0)->FieldName(), "TColumn-1");
  EXPECT_EQ(grid->Columns().GetItem(4)->FieldName(), "TColumn-5");
  // A blank name falls back to "TColumn-1" whatever the column's position; this is the second
  // column.
  grid->Columns().GetItem(1)->SetFieldName("  ");
  EXPECT_EQ(grid->Columns().GetItem(1)->FieldName(), "TColumn-1");
  grid->SetColCount(16);
  EXPECT_EQ(grid->Columns().Count(), 16);
  // The coupling works both ways: deleting or adding a column changes the grid's count as well.
  grid->Columns().Delete(15);
  EXPECT_EQ(grid->ColCount(), 15);
  grid->Columns().Add();
  EXPECT_EQ(grid->ColCount(), 16);

  TColumn* column = grid->Columns().GetItem(3);
  // Widths from 0 up are raised to at least 10, while negative ones are stored unchanged.
  for (auto [set, stored] : {std::pair{5, 10}, {0, 10}, {-1, -1}, {-5, -5}, {64, 64}}) {
    column->SetWidth(set);
    EXPECT_EQ(column->Width(), stored) << set;
  }
}

TEST(DataGrid, FieldNamesMarkersAndUserValues) {
  auto grid = GridWith({"TColumn-1", "Stueck", "ID_Artikel", "benutzer"});
  grid->SetRowCount(8);
  // Row r starts with entry r - 1. Rows 2 to 5 count as special rows; a marker behind a blank, as
  // in row 6, is not recognised, nor is "*" in row 7.
  const char* markers[] = {"d", "a", "t", "-", "\x81", " t", "*"};
  for (int r = 1; r < 8; ++r) grid->SetCells(0, r, markers[r - 1] + AnsiString("rest"));
  EXPECT_EQ(grid->ColumnIndexByFieldName("stueck"), 1);
  EXPECT_EQ(grid->ColumnIndexByFieldName("Menge"), -1);
  // An unknown field gives -1, and reading a cell there gives an empty text, so the two calls can
  // be nested without a check.
  EXPECT_EQ(grid->GetCells(grid->ColumnIndexByFieldName("Menge"), 1), "");
  EXPECT_TRUE(grid->IsMarkerDRow(1));
  for (int r = 2; r <= 5; ++r) EXPECT_TRUE(grid->IsSpecialRow(r)) << r;
  EXPECT_EQ(grid->GetRowMarker(6), "");
  EXPECT_FALSE(grid->IsSpecialRow(6));
  EXPECT_FALSE(grid->IsSpecialRow(7));
  EXPECT_FALSE(grid->IsMarkerDRow(-1));

  grid->SetCells(2, 1, "4711");
  grid->SetCells(2, 2, "abc");
  EXPECT_EQ(grid->GetArticleID(1), 4711);
  EXPECT_EQ(grid->GetArticleID(2), -1);
  // The user cell holds one name=value pair per line. Names are found in any case, and a missing
  // one gives an empty text.
  grid->SetCells(3, 1, "VPE=10\r\nSTOCKOP=2,5");
  EXPECT_EQ(grid->GetUserValue(1, "STOCKOP"), "2,5");
  EXPECT_EQ(grid->GetUserValue(1, "vpe"), "10");
  EXPECT_EQ(grid->GetUserValue(1, "fehlt"), "");

  grid->SetCells(-1, 1, "ignored");
  grid->BookMarks() = {1};
  grid->ClearRows();
  EXPECT_TRUE(grid->BookMarks().empty());
  // ClearRows leaves the header and one empty data row, whereas loading an empty text leaves the
  // header alone.
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->GetCells(0, 1), "");
}

}  // namespace
}  // namespace qz
