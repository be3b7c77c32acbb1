// Filling the advanced grid from delimited text (delimiter detection, quoted fields, growth, progress, the
// OEM conversion, a file that cannot be opened) and from .xls and .xlsx worksheets.
#include "tests/foundation/ScratchFolder.h"
#include "tests/grid/GridTestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qz::gridtest {
namespace {

class ExtStringGridImportTest : public GridTest {
 protected:
  AnsiString WriteFile(const std::string& bytes) {
    const auto path = std::filesystem::temp_directory_path() / ("qz_csv_" + std::to_string(::getpid()) + "_" + std::to_string(paths_.size()) + ".csv");
    std::ofstream(path, std::ios::binary) << bytes;
    paths_.push_back(path);
    return path.string();
  }
  // An .xlsx package of one sheet: the given parts over empty shared strings and styles; "sheet" and
  // "strings" stand for the sheet's rows and the shared string items.
  AnsiString WriteXlsx(std::vector<std::pair<std::string, std::string>> parts) {
    const std::string ns = " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    auto relationship = [&](const char* id, const char* type, const char* target) {
      return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + rel + "/" + type + "\" Target=\"" + target + "\"/>";
    };
    for (auto& [name, data] : parts) {
      if (name == "sheet") name = "xl/worksheets/s.xml", data = "<worksheet" + ns + "><sheetData>" + data + "</sheetData></worksheet>";
      if (name == "strings") name = "xl/strings.xml", data = "<sst" + ns + ">" + data + "</sst>";
    }
    parts.insert(parts.begin(),
                 {{"_rels/.rels", "<Relationships>" + relationship("a", "officeDocument", "xl/book.xml") + "</Relationships>"},
                  {"xl/book.xml", "<workbook xmlns:r=\"" + rel + "\"><sheets><sheet name=\"S\" r:id=\"b\"/></sheets></workbook>"},
                  {"xl/_rels/book.xml.rels", "<Relationships>" + relationship("b", "worksheet", "worksheets/s.xml") +
                                                 relationship("c", "sharedStrings", "/xl/strings.xml") +
                                                 relationship("d", "styles", "styles.xml") + "</Relationships>"},
                  {"xl/strings.xml", "<sst/>"},
                  {"xl/styles.xml", "<styleSheet/>"}});
    return WriteZip(parts);
  }
  AnsiString WriteZip(const std::vector<std::pair<std::string, std::string>>& parts) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("qz_xlsx_" + std::to_string(::getpid()) + "_" + std::to_string(paths_.size()) + ".xlsx");
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : parts)
      zip_file_add(zip, name.c_str(), zip_source_buffer(zip, data.data(), data.size(), 0), ZIP_FL_OVERWRITE);
    zip_close(zip);
    paths_.push_back(path);
    return path.string();
  }
  // A workbook whose sheet inflates to 129 MiB of zeros (from a sparse file, which is quick to write).
  AnsiString WriteOversizedXlsx() {
    const AnsiString book = WriteXlsx({});
    const AnsiString zeros = WriteFile("");
    std::filesystem::resize_file(zeros.c_str(), std::uintmax_t{129} << 20);
    int error = 0;
    zip_t* zip = zip_open(book.c_str(), 0, &error);
    const zip_int64_t index = zip_file_add(zip, "xl/worksheets/s.xml", zip_source_file(zip, zeros.c_str(), 0, -1), 0);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    zip_close(zip);
    return book;
  }
  void TearDown() override {
    for (const auto& p : paths_) std::filesystem::remove(p);
    GridTest::TearDown();
  }
  // A copy of the bytes with values written over them, each at its offset and of its size.
  struct TPatch {
    std::size_t at;
    std::uint32_t value;
    std::size_t size;
  };
  AnsiString WritePatched(std::string bytes, std::initializer_list<TPatch> patches) {
    for (const TPatch& p : patches) std::memcpy(bytes.data() + p.at, &p.value, p.size);
    return WriteFile(bytes);
  }
  std::vector<std::vector<AnsiString>> Cells() {
    std::vector<std::vector<AnsiString>> out(static_cast<std::size_t>(grid_->RowCount()));
    for (int row = 0; row < grid_->RowCount(); ++row)
      for (int col = 0; col < grid_->ColCount(); ++col) out[static_cast<std::size_t>(row)].push_back(grid_->Cells(col, row));
    return out;
  }
  std::vector<std::filesystem::path> paths_;
};

TEST_F(ExtStringGridImportTest, TheDelimiterIsDetectedAndQuotedFieldsRead) {
  using Rows = std::vector<std::vector<AnsiString>>;
  struct TCase {
    const char* name;
    std::string file;
    Rows expected;
  } cases[] = {
      {"semicolons beat one comma", "a;b,c;d\r\ne;f;g\r\n", {{"a", "b,c", "d"}, {"e", "f", "g"}}},
      {"quoted delimiter and quotes", "x,\"y,\"\"z\"\"\",w\n", {{"x", "y,\"z\"", "w"}}},
      {"one line of tabs", "1\t2\t3\t4", {{"1", "2", "3", "4"}}},
      {"no candidate", "abc\ndef\n", {{"abc"}, {"def"}}},
      {"odd runs decide", "\"a|b\"|c\n\"d|e\"|f\n", {{"a|b", "c"}, {"d|e", "f"}}},
      {"unbalanced quote", "\"open,x\ny,z\n", {{"", "x"}, {"y", "z"}}},
      {"NUL inside", std::string("a\0b,c\nd,e\n", 10), {{std::string("a\0b", 3), "c"}, {"d", "e"}}},
  };
  for (const TCase& c : cases) {
    grid_->SetColCount(1);
    grid_->LoadFromCSV(WriteFile(c.file));
    EXPECT_EQ(Cells(), c.expected) << c.name;
    EXPECT_EQ(grid_->Delimiter, '\0');
  }
}

TEST_F(ExtStringGridImportTest, LargeFilesGrowTheGridAndReportProgress) {
  std::string big;
  for (int i = 0; i < 2500; ++i) big += std::to_string(i) + ";x\r\n";
  const AnsiString path = WriteFile(big);
  std::vector<int> rowCounts;
  grid_->OnCellsChanged = [&](TObject*, TRect r) { rowCounts.push_back(r.bottom); };
  grid_->LoadFromCSV(path);
  EXPECT_EQ(grid_->RowCount(), 2500);
  EXPECT_EQ(grid_->Cells(0, 2499), "2499");
  EXPECT_EQ(rowCounts, (std::vector<int>{2500}));

  std::vector<int> progress;
  grid_->SetFixedFooters(1);
  grid_->OnFileProgress = [&](TObject*, std::int16_t p) { progress.push_back(p); };
  grid_->LoadFromCSV(WriteFile("1\n2\n3\n"));
  EXPECT_EQ(progress, (std::vector<int>{33, 67, 100}));
  EXPECT_EQ(grid_->RowCount(), 4);
}

TEST_F(ExtStringGridImportTest, OemTextIsConvertedAndAMissingFileChangesNothing) {
  grid_->OemConvert = true;
  grid_->LoadFromCSV(WriteFile("\x84,\x94\n"));
  EXPECT_EQ(grid_->Cells(0, 0), "\xe4");
  EXPECT_EQ(grid_->Cells(1, 0), "\xf6");
  grid_->Delimiter = ';';
  try {
    grid_->LoadFromCSV("/nonexistent/file.csv");
    FAIL();
  } catch (const EExtGridError& e) {
    EXPECT_STREQ(e.what(), "Cannot open file /nonexistent/file.csv");
  }
  EXPECT_EQ(grid_->Cells(0, 0), "\xe4");
  EXPECT_EQ(grid_->Delimiter, ';');
}

TEST_F(ExtStringGridImportTest, AWorksheetFillsTheGridWithItsUsedRange) {
  const AnsiString book = QZ_GRID_DATA "/workbook.xls";
  grid_->ImportXLSSheet(book, "Preise");  // B3 .. E10
  EXPECT_EQ(grid_->ColCount(), 4);
  EXPECT_EQ(grid_->RowCount(), 8);
  struct TCase {
    int col, row;
    AnsiString text;
  } cases[] = {{0, 0, "Artikel"}, {1, 0, "123"}, {2, 0, "1,5"}, {3, 0, "24.12.2003"},
               {0, 7, "Gr\xf6\xdf" "e \x80"}, {3, 7, "30.12.1899 10:30:00"}, {1, 7, ""}};
  for (const TCase& c : cases) EXPECT_EQ(grid_->Cells(c.col, c.row), c.text) << c.col << "," << c.row;
  EXPECT_EQ(grid_->FixedRows(), 1);

  grid_->ImportXLS(book);  // the first sheet
  EXPECT_EQ(grid_->ColCount(), 2);
  EXPECT_EQ(grid_->RowCount(), 2);
  EXPECT_EQ(grid_->Cells(0, 0), "eins");
  EXPECT_EQ(grid_->Cells(1, 1), "2");
  EXPECT_EQ(Screen->Cursor(), crDefault);

  // damaged.xls makes the workbook library overrun a buffer of its own (which AddressSanitizer ends the
  // reading process for); the grid's process stays and reports the file.
  const AnsiString damaged = QZ_GRID_DATA "/damaged.xls";
  struct TBad {
    AnsiString file, sheet, message;
  } bad[] = {{book, "Fehlt", "Excel worksheet Fehlt not found"},
             {damaged, "", "Cannot open file " + damaged},
             {WriteFile("not a workbook"), "", "Cannot open file "},
             {"/nonexistent.xls", "", "Cannot open file /nonexistent.xls"}};
  for (const TBad& b : bad) {
    try {
      grid_->ImportXLSSheet(b.file, b.sheet);
      ADD_FAILURE() << b.message;
    } catch (const Exception& e) {
      EXPECT_TRUE(AnsiString(e.what()).starts_with(b.message)) << e.what();
    }
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(grid_->Cells(0, 0), "eins");
  }
}

// active-sheet.xls was saved by LibreOffice Calc with its second sheet active (make-active-workbook.sh).
TEST_F(ExtStringGridImportTest, AnXlsWorkbookImportsItsActiveSheet) {
  const AnsiString book = QZ_GRID_DATA "/active-sheet.xls";
  grid_->ImportXLS(book);
  EXPECT_EQ(grid_->ColCount(), 2);
  EXPECT_EQ(grid_->RowCount(), 2);
  EXPECT_EQ(grid_->Cells(0, 0), "zwei");
  EXPECT_EQ(grid_->Cells(1, 0), "42");
  EXPECT_EQ(grid_->Cells(0, 1), "drei");
  grid_->ImportXLSSheet(book, "Erste");
  EXPECT_EQ(grid_->Cells(0, 0), "eins");

  const std::string bytes = ScratchFolder::Read(book);
  auto patched = [&](std::size_t at, std::uint32_t value, std::size_t size) { return WritePatched(bytes, {{at, value, size}}); };
  std::uint32_t directorySector = 0;
  std::memcpy(&directorySector, bytes.data() + 0x30, 4);
  const std::size_t root = (std::size_t{directorySector} + 1) * 512;
  const std::size_t window1 = bytes.find(std::string("\x3D\x00\x12\x00", 4));
  ASSERT_NE(window1, std::string::npos);

  // A WINDOW1 record naming a sheet the workbook does not have: the first sheet.
  grid_->ImportXLS(patched(window1 + 4 + 10, 7, 2));
  EXPECT_EQ(grid_->Cells(0, 0), "eins");
  // A broken directory (its first sector, a child of the root beyond the entries): the file's error, the
  // grid as it was.
  grid_->ImportXLS(book);
  for (const AnsiString& broken : {patched(0x30, 0x7FFFFFF0, 4), patched(root + 0x4C, 1000, 4)}) {
    try {
      grid_->ImportXLS(broken);
      ADD_FAILURE() << broken;
    } catch (const EExtGridError& e) {
      EXPECT_EQ(AnsiString(e.what()), "Cannot open file " + broken);
    }
    EXPECT_EQ(grid_->Cells(0, 0), "zwei");
    EXPECT_EQ(grid_->RowCount(), 2);
  }
}

// chart-sheet.xls: LibreOffice saved "Erste", "Diagramm" and the active "Aktiv", then make-active-workbook.sh
// made "Diagramm" a chart sheet. A chart sheet is no active sheet to import: the first worksheet is.
TEST_F(ExtStringGridImportTest, AnXlsWorkbookImportsItsActiveWorksheetPastChartSheets) {
  const AnsiString book = QZ_GRID_DATA "/chart-sheet.xls";
  grid_->ImportXLS(book);
  EXPECT_EQ(grid_->Cells(0, 0), "zwei");
  EXPECT_EQ(grid_->Cells(1, 0), "42");
  EXPECT_EQ(grid_->RowCount(), 2);

  const std::string bytes = ScratchFolder::Read(book);
  const std::size_t window1 = bytes.find(std::string("\x3D\x00\x12\x00", 4));
  // The sheet type of a BOUNDSHEET record stands before the name's length and flags.
  const std::size_t erste = bytes.find(std::string("\x05\x00", 2) + "Erste") - 1;
  const std::size_t diagramm = bytes.find(std::string("\x08\x00", 2) + "Diagramm") - 1;
  ASSERT_NE(window1, std::string::npos);
  ASSERT_EQ(bytes[erste], 0);
  ASSERT_EQ(bytes[diagramm], 2);
  constexpr std::uint32_t kWindow1 = 0x3D, kUnknown = 0x1234, kWorksheet = 0, kChart = 2;
  struct TCase {
    const char* what;
    std::uint32_t window1, tab, erste, diagramm;
    AnsiString first;
  } cases[] = {
      {"the chart sheet is current", kWindow1, 1, kWorksheet, kChart, "eins"},
      {"a tab beyond the sheets, the first a chart", kWindow1, 7, kChart, kWorksheet, "diagramm"},
      {"no WINDOW1, the first a chart", kUnknown, 2, kChart, kWorksheet, "diagramm"},
  };
  for (const TCase& c : cases) {
    grid_->ImportXLS(WritePatched(bytes, {{window1, c.window1, 2}, {window1 + 4 + 10, c.tab, 2}, {erste, c.erste, 1},
                                          {diagramm, c.diagramm, 1}}));
    EXPECT_EQ(grid_->Cells(0, 0), c.first) << c.what;
  }
}

// The fixture's second sheet is the active one; it holds shared and inline texts, numbers, a date, a time
// and a formula's text. A dropped .xlsx file imports the same way.
TEST_F(ExtStringGridImportTest, AnXlsxWorkbookFillsTheGridFromItsActiveOrNamedSheet) {
  const AnsiString book = QZ_GRID_DATA "/workbook.xlsx";
  TStringList files;
  files.Add(book);
  grid_->OleDropFiles(Point(5, 30), &files);
  EXPECT_EQ(grid_->ColCount(), 4);
  EXPECT_EQ(grid_->RowCount(), 8);
  struct TCase {
    int col, row;
    AnsiString text;
  } cases[] = {{0, 0, "Artikel"}, {1, 0, "123"}, {2, 0, "1,5"}, {3, 0, "24.12.2003"}, {0, 7, "Gr\xf6\xdf" "e \x80"},
               {1, 7, "inline & text"}, {2, 7, "Summe"}, {3, 7, "30.12.1899 10:30:00"}, {1, 6, ""}};
  for (const TCase& c : cases) EXPECT_EQ(grid_->Cells(c.col, c.row), c.text) << c.col << "," << c.row;

  grid_->ClearAll();
  grid_->ImportXLSSheet(book, "Erste");
  EXPECT_EQ(Cells(), (std::vector<std::vector<AnsiString>>{{"eins", ""}, {"", "2"}}));
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

// A chart sheet holds no cells: an active chart sheet, as a tab beyond the sheets, gives the first worksheet.
TEST_F(ExtStringGridImportTest, AnXlsxWorkbookWithAChartSheetActiveImportsItsFirstWorksheet) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  for (const char* activeTab : {"0", "1", "7"}) {
    grid_->ClearAll();
    grid_->ImportXLS(WriteXlsx(
        {{"xl/book.xml", "<workbook xmlns:r=\"" + rel + "\"><bookViews><workbookView activeTab=\"" + activeTab +
                             "\"/></bookViews><sheets><sheet name=\"Diagramm\" r:id=\"c\"/><sheet name=\"S\" r:id=\"b\"/></sheets></workbook>"},
         {"xl/_rels/book.xml.rels", "<Relationships><Relationship Id=\"b\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/s.xml\"/>"
                                    "<Relationship Id=\"c\" Type=\"" + rel + "/chartsheet\" Target=\"chartsheets/c.xml\"/></Relationships>"},
         {"xl/chartsheets/c.xml", "<chartsheet/>"},
         {"sheet", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>eins</t></is></c></row>"}}));
    EXPECT_EQ(Cells(), (std::vector<std::vector<AnsiString>>{{"eins"}})) << "activeTab " << activeTab;
  }
}

// Rows and cells without references follow the one before; booleans, error values, phonetic runs and
// number formats that only look like dates.
TEST_F(ExtStringGridImportTest, XlsxCellsReadByTheFormatsRules) {
  grid_->ClearAll();
  grid_->ImportXLS(WriteXlsx(
      {{"strings", "<si><t>Kan</t><rPh><t>kana</t></rPh></si>"},
       {"xl/styles.xml", "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0&quot; Tage&quot;\"/></numFmts>"
                         "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>"
                         "<xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
       {"sheet", "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#DIV/0!</v></c></row>"
                 "<row><c><v>2.5</v></c><c s=\"1\"><v>3</v></c><c s=\"2\"><v>61</v></c><c/><c t=\"inlineStr\"/></row>"}}));
  EXPECT_EQ(Cells(), (std::vector<std::vector<AnsiString>>{{"", "Kan", "True"}, {"2,5", "3", "01.03.1900"}}));
}

TEST_F(ExtStringGridImportTest, ABrokenXlsxWorkbookChangesNothing) {
  const std::string cellA1 = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
  struct TBad {
    const char* name;
    AnsiString file, sheet;
    const char* message;
  } bad[] = {
      {"no zip", WriteFile("PK not a zip"), "", "Cannot open file "},
      {"no workbook", WriteZip({{"notes.txt", "x"}}), "", "Cannot open file "},
      {"missing sheet", QZ_GRID_DATA "/workbook.xlsx", "Fehlt", "Excel worksheet Fehlt not found"},
      {"broken XML", WriteXlsx({{"sheet", cellA1 + "<row>"}}), "", "Cannot open file "},
      {"document type", WriteXlsx({{"xl/worksheets/s.xml", "<!DOCTYPE w [<!ENTITY e \"x\">]><worksheet/>"}}), "", "Cannot open file "},
      {"string index", WriteXlsx({{"strings", "<si><t>a</t></si>"}, {"sheet", cellA1 + "<row><c t=\"s\"><v>1</v></c></row>"}}), "",
       "Cannot open file "},
      {"cell reference", WriteXlsx({{"sheet", cellA1 + "<row><c r=\"XFE1\"><v>1</v></c></row>"}}), "", "Cannot open file "},
      {"sheet part", WriteXlsx({}), "", "Cannot open file "},
      {"far-apart cells", WriteXlsx({{"sheet", cellA1 + "<row r=\"65537\"><c r=\"IW65537\"><v>1</v></c></row>"}}), "",
       "Cannot open file "},
      {"oversized part", WriteOversizedXlsx(), "", "Cannot open file "},
  };
  grid_->SetCells(0, 0, "before");
  for (const TBad& b : bad) {
    const int cols = grid_->ColCount(), rows = grid_->RowCount();
    try {
      grid_->ImportXLSSheet(b.file, b.sheet);
      ADD_FAILURE() << b.name;
    } catch (const Exception& e) {
      EXPECT_TRUE(AnsiString(e.what()).starts_with(b.message)) << b.name << ": " << e.what();
    }
    EXPECT_EQ(Screen->Cursor(), crDefault) << b.name;
    EXPECT_EQ(grid_->Cells(0, 0), "before") << b.name;
    EXPECT_EQ(grid_->ColCount(), cols) << b.name;
    EXPECT_EQ(grid_->RowCount(), rows) << b.name;
  }
}

}  // namespace
}  // namespace qz::gridtest
