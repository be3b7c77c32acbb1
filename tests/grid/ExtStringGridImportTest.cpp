// Filling the advanced grid from delimited text (delimiter detection, quoted fields, growth, progress, the
// OEM conversion, a file that cannot be opened) and from .xls and .xlsx worksheets.
#include "tests/foundation/ScratchFolder.h"
#include "tests/grid/GridTestSupport.h"
#include "tests/support/LongTests.h"
#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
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
  // A compound file of one "Workbook" stream in ordinary sectors (its mini stream cutoff 0): the FAT from
  // sector 0, then the stream, zero-padded to whole sectors, then the directory.
  AnsiString WriteXls(std::string stream) {
    const auto streamSize = static_cast<std::uint32_t>(stream.size());
    stream.resize(std::max<std::size_t>((stream.size() + 511) / 512 * 512, 512));
    const auto sectors = static_cast<std::uint32_t>(stream.size() / 512);
    const std::uint32_t fatSectors = (sectors + 1) / 127 + 1, directory = fatSectors + sectors;  // 128 entries a sector
    std::string file("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    file.resize(512, '\xFF');
    for (const TPatch& p : std::initializer_list<TPatch>{{8, 0, 16}, {24, 0x3E, 2}, {26, 3, 2}, {28, 0xFFFE, 2}, {30, 9, 2},
                                                        {32, 6, 2}, {34, 0, 10}, {44, fatSectors, 4}, {48, directory, 4},
                                                        {52, 0, 8}, {56, 0, 4}, {60, 0xFFFFFFFE, 4}, {64, 0, 4},
                                                        {68, 0xFFFFFFFE, 4}, {72, 0, 4}})
      Put(file, p.at, p.value, p.size);
    std::string fat(512 * std::size_t{fatSectors}, '\xFF');
    for (std::uint32_t s = 0; s < fatSectors; ++s) {
      Put(file, 76 + 4 * s, s, 4);
      Put(fat, 4 * s, 0xFFFFFFFD, 4);
    }
    for (std::uint32_t s = fatSectors; s <= directory; ++s)
      Put(fat, 4 * s, s + 1 == directory || s == directory ? 0xFFFFFFFE : s + 1, 4);
    std::string entries(512, '\0');
    auto entry = [&](std::size_t at, std::u16string_view name, std::uint32_t type, std::uint32_t child, std::uint32_t start,
                     std::uint32_t size) {
      for (std::size_t i = 0; i < name.size(); ++i) Put(entries, at + 2 * i, name[i], 2);
      Put(entries, at + 0x40, static_cast<std::uint32_t>(2 * name.size() + 2), 2);
      Put(entries, at + 0x42, type, 1);
      Put(entries, at + 0x44, 0xFFFFFFFF, 4);
      Put(entries, at + 0x48, 0xFFFFFFFF, 4);
      Put(entries, at + 0x4C, child, 4);
      Put(entries, at + 0x74, start, 4);
      Put(entries, at + 0x78, size, 4);
    };
    entry(0, u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
    entry(128, u"Workbook", 2, 0xFFFFFFFF, fatSectors, streamSize);
    entry(256, u"", 0, 0xFFFFFFFF, 0, 0);
    entry(384, u"", 0, 0xFFFFFFFF, 0, 0);
    return WriteFile(file + fat + stream + entries);
  }
  static void Put(std::string& bytes, std::size_t at, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(i < 4 ? value >> (8 * i) : 0);
  }
  static std::string Le(std::uint64_t value, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
  }
  static std::string Record(std::uint32_t type, const std::string& data) { return Le(type, 2) + Le(data.size(), 2) + data; }
  static std::string Cell(std::uint32_t type, int row, int col, const std::string& data, std::uint32_t xf = 15) {
    return Record(type, Le(static_cast<std::uint32_t>(row), 2) + Le(static_cast<std::uint32_t>(col), 2) + Le(xf, 2) + data);
  }
  static std::string Label(int row, int col, const std::string& text) {
    return Cell(0x0204, row, col, Le(text.size(), 2) + '\0' + text);
  }
  static std::string Number(int row, int col, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Cell(0x0203, row, col, Le(bits, 8));
  }
  // A BIFF8 workbook stream: globals with the given records and one sheet "S" of the given type and records.
  static std::string Biff8(const std::string& globals, const std::string& sheet, std::uint32_t sheetType = 0) {
    const std::string bof = Record(0x0809, Le(0x0600, 2) + Le(0x0005, 2) + std::string(12, '\0'));
    const std::string eof = Record(0x000A, "");
    const std::size_t offset = bof.size() + globals.size() + 4 + 9 + eof.size();
    return bof + globals + Record(0x0085, Le(offset, 4) + '\0' + Le(sheetType, 1) + std::string("\x01\x00S", 3)) + eof +
           Record(0x0809, Le(0x0600, 2) + Le(0x0010, 2) + std::string(12, '\0')) + sheet + eof;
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
      {"a lone quote closing on a later line", "Rohr;\"\r\nMuffe;\"\r\nEnde;x\r\n", {{"Rohr", "\r\nMuffe;"}, {"Ende", "x"}}},
      {"one column of quoted lines", "\"a\nb \"\"c\"\"\"\n\"d\"\n", {{"a\r\nb \"c\""}, {"d"}}},
      {"NUL inside", std::string("a\0b,c\nd,e\n", 10), {{std::string("a\0b", 3), "c"}, {"d", "e"}}},
      // UTF-16 by its mark: an unpaired surrogate, a pair outside the character set and an odd last byte are "?".
      {"UTF-16 little-endian", std::string("\xFF\xFE" "a\0;\0\x00\xD8\n\0\x3D\xD8\x00\xDE;\0\xE4\0x", 19), {{"a", "?"}, {"?", "\xE4?"}}},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0x\0\t\0y", 8), {{"x", "y"}}},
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
  for (int i = 0; i < 2500; ++i) big += std::to_string(i) + (i % 7 ? ";x\r\n" : "\r\n");
  const AnsiString path = WriteFile(big);
  std::vector<int> rowCounts;
  grid_->OnCellsChanged = [&](TObject*, TRect r) { rowCounts.push_back(r.bottom); };
  // With and without progress reports, into a grid of more rows holding texts: the same cells and rows.
  std::vector<std::vector<std::vector<AnsiString>>> results;
  for (bool progress : {false, true}) {
    grid_->SetRowCount(3000);
    for (int row = 0; row < 3000; row += 3) grid_->SetCells(1, row, "alt");
    std::vector<int> reports;
    grid_->OnFileProgress = progress ? TFileProgressEvent([&](TObject*, std::int16_t p) { reports.push_back(p); }) : nullptr;
    grid_->LoadFromCSV(path);
    EXPECT_EQ(grid_->RowCount(), 2500);
    EXPECT_EQ(grid_->Cells(0, 2499), "2499");
    EXPECT_EQ(reports.size(), progress ? 101u : 0u);
    results.push_back(Cells());
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0][21][0], "21");
  EXPECT_EQ(results[0][21][1], "");  // an old text past the record's fields
  EXPECT_EQ(rowCounts, (std::vector<int>{2500, 2500}));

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

  // damaged.xls, a mutated workbook from fuzzing, is refused like every broken file.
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
  grid_->OleDropFiles(Point(5, 30), {AnsiToWide(book)});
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

// Rows and cells without references follow the one before; booleans, error values, phonetic runs, the
// layout between elements, escaped characters and number formats that only look like dates.
TEST_F(ExtStringGridImportTest, XlsxCellsReadByTheFormatsRules) {
  grid_->ClearAll();
  grid_->ImportXLS(WriteXlsx(
      {{"strings", "<si><t>Kan</t><rPh><t>kana</t></rPh></si>\n  <si>\n    <r><t> _x00e4__xD83D__xDE00__x12_</t></r>\n    <r><t>_x005f_x0041_ </t></r>\n  </si>\n"},
       {"xl/styles.xml", "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0&quot; Tage&quot;\"/>"
                         "<numFmt numFmtId=\"50\" formatCode=\"#,##0.00 [$\xe2\x82\xac-407]\"/></numFmts>"
                         "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>"
                         "<xf numFmtId=\"14\"/><xf numFmtId=\"50\"/><xf numFmtId=\"51\"/></cellXfs></styleSheet>"},
       {"sheet", "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#DIV/0!</v></c><c t=\"s\"><v>1</v></c></row>"
                 "<row><c><v>2.5</v></c><c s=\"1\"><v>3</v></c><c s=\"2\"><v>61</v></c><c/><c t=\"inlineStr\"/></row>"
                 "<row><c s=\"3\"><v>1234.5</v></c><c s=\"4\"><v>61</v></c><c s=\"2\"><v>2958466</v></c><c s=\"2\"><v>-693594</v></c>"
                 "<c s=\"2\"><v>2958465.5</v></c></row>"}}));
  // An own format numbered 50 is no date; 51, which the workbook does not define, is a built-in date format.
  // Serials outside the years 1 to 9999 show their numbers.
  // Only the text of "t" elements belongs to a cell, blanks inside them too; "_xHHHH_" is a character.
  EXPECT_EQ(Cells(), (std::vector<std::vector<AnsiString>>{{"", "Kan", "True", "", " \xe4?_x12__x0041_ "},
                                                            {"2,5", "3", "01.03.1900", "", ""},
                                                            {"1234,5", "01.03.1900", "2958466", "-693594", "31.12.9999 12:00:00"}}));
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

// price-chart.xls and .xlsx (make-xls-fixtures.sh): Calc saved "Preise", a price list with a bar chart over it,
// a comment and a picture, and "Notizen", the active sheet. In the .xls the chart's substream caches a LABEL
// for A1, which is no cell of the sheet; in the patched copy a cell record follows the chart's EOF.
TEST_F(ExtStringGridImportTest, AnXlsWorkbookWithAChartGivesEachSheetsValuesAsItsXlsxTwinDoes) {
  using Rows = std::vector<std::vector<AnsiString>>;
  const Rows prices{{"Artikel", "Preis"}, {"Leiste", "20"}, {"Fliese", "3,5"}, {"Kleber", "12,25"}};
  const Rows notes{{"Notiz", ""}, {"", "7"}};
  for (const char* name : {"price-chart.xls", "price-chart.xlsx"}) {
    const AnsiString book = QZ_GRID_DATA "/" + AnsiString(name);
    grid_->ImportXLS(book);
    EXPECT_EQ(Cells(), notes) << name;
    grid_->ImportXLSSheet(book, "Preise");
    EXPECT_EQ(Cells(), prices) << name;
  }
  Rows afterChart = prices;
  afterChart.push_back({"Nachtrag!", ""});
  grid_->ImportXLSSheet(QZ_GRID_DATA "/price-chart-after-eof.xls", "Preise");
  EXPECT_EQ(Cells(), afterChart);
}

// cells.xls and .xlsx: Calc saved constants and formulas of every kind of value.
TEST_F(ExtStringGridImportTest, XlsCellsFollowTheRuleOfXlsxCells) {
  const std::vector<std::vector<AnsiString>> expected{
      {"wahr", "True"},      {"falsch", "False"}, {"Zahl", "3"},   {"Text", "abc"},
      {"Vergleich", "True"}, {"Fehler", ""},      {"leer", ""},    {"Termin", "24.12.2003 18:30:00"},
      {"Betrag", "1234,5"},  {"Serie", "28.02.1900"}};
  for (const char* name : {"cells.xls", "cells.xlsx"}) {
    grid_->ImportXLS(QZ_GRID_DATA "/" + AnsiString(name));
    EXPECT_EQ(Cells(), expected) << name;
  }
}

// strings.xls: long shared strings cross two CONTINUE records; at the first the rest of a compressed string
// goes on in 16-bit characters ("ä€"), at the second the rest of a 16-bit one in compressed characters.
TEST_F(ExtStringGridImportTest, SharedStringsGoOnAcrossRecordsInEitherKindOfCharacters) {
  grid_->ImportXLS(QZ_GRID_DATA "/strings.xls");
  ASSERT_EQ(grid_->RowCount(), 15);
  EXPECT_EQ(grid_->Cells(0, 7), AnsiString(1001, 'h'));
  std::string switched = std::string(181, 'i');
  for (int i = 0; i < 205; ++i) switched += "\xe4\x80";
  EXPECT_EQ(grid_->Cells(0, 8), switched);
  EXPECT_EQ(grid_->Cells(0, 9), "\x80" + AnsiString(999, 'A'));
  std::string back = "\x80" + std::string(694, 'D');
  for (int i = 0; i < 305; ++i) back += "xy";
  EXPECT_EQ(grid_->Cells(0, 12), back);
  EXPECT_EQ(grid_->Cells(0, 13), "\x80" + AnsiString(999, 'E'));
}

// biff5.xls: a BIFF5 "Book" stream in code page 1252 whose second sheet is the active one. Its texts are bytes
// of the code page its CODEPAGE record names; under 1200 "Größe" would be UTF-16LE of an odd length.
TEST_F(ExtStringGridImportTest, ABiff5WorkbookImportsItsActiveSheetInItsCodePage) {
  using Rows = std::vector<std::vector<AnsiString>>;
  const AnsiString book = QZ_GRID_DATA "/biff5.xls";
  grid_->ImportXLS(book);
  EXPECT_EQ(Cells(), (Rows{{"Gr\xf6\xdf" "e", "\xdc" "berma\xdf"}, {"24.12.2003", "1,5"}}));
  grid_->ImportXLSSheet(book, "Erste");
  EXPECT_EQ(Cells(), (Rows{{"\xc4" "pfel"}}));

  const std::string bytes = ScratchFolder::Read(book);
  const std::size_t codePage = bytes.find(std::string("\x42\x00\x02\x00\xE4\x04", 6));
  ASSERT_NE(codePage, std::string::npos);
  grid_->ImportXLS(WritePatched(bytes, {{codePage + 4, 850, 2}}));
  EXPECT_EQ(Cells(), (Rows{{"Gr\xf7?e", "?berma?"}, {"24.12.2003", "1,5"}}));
  const AnsiString utf16 = WritePatched(bytes, {{codePage + 4, 1200, 2}});
  try {
    grid_->ImportXLS(utf16);
    ADD_FAILURE() << "code page 1200";
  } catch (const EExtGridError& e) {
    EXPECT_EQ(AnsiString(e.what()), "Cannot open file " + utf16);
  }
}

// gnumeric.xls: Gnumeric saved a price list whose own number formats it numbered from 50 ("€", "DM", "[RED]",
// "Stunden"), dates past the year 9999, before the year 1 and of 1E12, and umlauts; gnumeric-biff5.xls is that
// file saved again as Excel 95, in code page 1200: texts and sheet names of ASCII are single bytes, others
// UTF-16LE, their lengths in bytes.
TEST_F(ExtStringGridImportTest, GnumericWorkbooksReadByTheirOwnFormatsAndCodePage) {
  using Rows = std::vector<std::vector<AnsiString>>;
  const Rows prices{{"Artikel", "Preis"},     {"Fliese", "1234,5"},        {"Leiste", "20"},
                    {"Kleber", "-3,25"},       {"Arbeit", "8"},             {"Termin", "24.12.2003"},
                    {"Fern", "3000000"},       {"Riesig", "1000000000000"}, {"Fr\xfch", "-700000"},
                    {"Gr\xf6\xdf" "e \x80", "\xdc" "berma\xdf"}};
  for (const char* name : {"gnumeric.xls", "gnumeric-biff5.xls"}) {
    const AnsiString book = QZ_GRID_DATA "/" + AnsiString(name);
    grid_->ImportXLS(book);
    EXPECT_EQ(Cells(), prices) << name;
    grid_->ImportXLSSheet(book, "\xdc" "bersicht");
    EXPECT_EQ(Cells(), (Rows{{"Stra\xdf" "e"}})) << name;
  }
}

// Files as other programs write them (make-writer-fixtures.sh): one price list with umlauts, quotes, the
// delimiters, line breaks, a lone inch sign and blanks, and in the workbooks formulas with or without saved
// results. Each reads cell by cell as its writer put it in.
TEST_F(ExtStringGridImportTest, FilesOfOtherWritersReadAsWritten) {
  using Rows = std::vector<std::vector<AnsiString>>;
  auto workbook = [](std::vector<AnsiString> results, const char* lineEnd) {
    Rows rows{{"Artikel", "Preis", "Notiz", "Formel"},
              {"Rohr 3/4\"", "12,5", "er sagte \"ja\"", results[0]},
              {"Größe €"_a, "25", "zwei" + AnsiString(lineEnd) + "Zeilen", results[1]},
              {"a,b;c", "3", "drei" + AnsiString(lineEnd) + "ganze" + lineEnd + "Zeilen mit \"Zoll\"", results[2]},
              {"\"", "-1", "  Blanks  ", results[3]},
              {"Ende", "1000", "x", ""}};
    return rows;
  };
  const std::vector<AnsiString> noResults(4);
  const std::vector<AnsiString> results{"25", "Größe €!"_a, "True", "999"};
  Rows xlsxwriter = workbook(results, "\n"), recalculated = workbook(noResults, "\n");
  for (Rows* rows : {&xlsxwriter, &recalculated}) rows->push_back({"Text mit\r\nZeilen", "_x0041_ bleibt", "", ""});
  Rows text = workbook(noResults, "\r\n");
  for (auto& row : text) row.pop_back();
  text[1][1] = "12.5";
  // A quoted address over two lines with commas in its first; characters outside the grid's set are "?".
  const Rows addresses{{"Kunde", "Adresse", "Betrag"},
                       {"Müller"_a, "Hauptstr. 5, 12345 Berlin, Hinterhaus, 3. OG\r\nbei Schmidt", "12,50"},
                       {"Nowak", "ul. Piotrkowska 3, 90-001 ?ód?"_a, "7,00"},
                       {"Özdemir ?"_a, "Ringstr. 2\r\nHof, links", "3,10"}};
  const struct {
    const char* file;
    Rows expected;
  } cases[] = {
      {"openpyxl.xlsx", workbook(noResults, "\n")},
      {"xlsxwriter.xlsx", xlsxwriter},
      {"xlsxwriter-recalc.xlsx", recalculated},
      {"gnumeric.xlsx", workbook(results, "\n")},
      {"libreoffice-utf8.csv", text},
      {"libreoffice-1252.csv", text},
      {"gnumeric-utf8.csv", text},
      {"gnumeric-1252.csv", text},
      {"bom.csv", text},
      {"address-python.csv", addresses},
      {"address-libreoffice.csv", addresses},
      {"address-utf16le.txt", addresses},
      {"address-utf16be.txt", addresses},
      {"empty.csv", {{""}}},
      {"bom-only.csv", {{""}}},
      {"empty-utf16le.txt", {{""}}},
  };
  for (const auto& c : cases) {
    const AnsiString file = QZ_GRID_DATA "/" + AnsiString(c.file);
    grid_->ClearAll();
    grid_->SetColCount(1);  // a text file widens the grid, never narrows it
    grid_->SetCells(0, 0, "alt");
    try {
      if (file.ends_with(".xlsx")) grid_->ImportXLS(file);
      else grid_->LoadFromCSV(file);
    } catch (const Exception& e) {
      ADD_FAILURE() << c.file << ": " << e.what();
    }
    EXPECT_EQ(Cells(), c.expected) << c.file;
  }
}

// Workbook streams written here, each with one fault or oddity: a fault gives "Cannot open file" and leaves
// the grid as it was; the rest give the values the cell rule gives.
TEST_F(ExtStringGridImportTest, BadXlsWorkbookStreamsAreRefusedOrReadByTheRule) {
  using Rows = std::vector<std::vector<AnsiString>>;
  const std::string a1 = Label(0, 0, "x");
  const std::string sst = Record(0x00FC, Le(5, 4) + Le(5, 4) + Le(1, 2) + '\0' + "a");  // counts 5, holds 1
  // "ab" with a rich-text run and 6 bytes of phonetic data that go on in a CONTINUE record, then "c".
  const std::string richSst = Record(0x00FC, Le(2, 4) + Le(2, 4) + Le(2, 2) + '\x0C' + Le(1, 2) + Le(6, 4) + "ab" +
                                                 std::string(4, '\x01') + std::string(3, '\x02')) +
                              Record(0x003C, std::string(3, '\x02') + Le(1, 2) + '\0' + "c");
  const std::string formulaText = Cell(0x0006, 0, 1, Le(0, 1) + std::string(5, '\0') + Le(0xFFFF, 2) + std::string(6, '\0'));
  const std::string chartBof = Record(0x0809, Le(0x0600, 2) + Le(0x0020, 2) + std::string(12, '\0'));
  const std::string full = Biff8("", a1 + Number(0, 1, 2));
  std::uint64_t infinity = 0x7FF0000000000000, almostMidnight = 0;
  const double lastInstant = 0.9999999999;
  std::memcpy(&almostMidnight, &lastInstant, sizeof almostMidnight);
  const std::string timeXf = Record(0x00E0, Le(0, 2) + Le(21, 2) + std::string(16, '\0'));  // XF 0: "hh:mm:ss"
  struct TCase {
    const char* name;
    std::string stream;
    Rows rows;  // none: refused
    const char* sheet = "";
  } cases[] = {
      {"truncated stream", full.substr(0, full.size() - 4), {}},  // the sheet's EOF cut off
      {"record past the stream", full.substr(0, full.size() - 4) + Le(0x000A, 2) + Le(100, 2), {}},  // an EOF of 100 bytes
      {"FILEPASS", Biff8(Record(0x002F, Le(0, 2)), a1), {}},
      {"no BOUNDSHEET", full.substr(0, 20) + Record(0x000A, ""), {}},
      {"SST count beyond its strings", Biff8(sst, Cell(0x00FD, 0, 0, Le(0, 4))), {{"a"}}},
      {"runs and phonetic data across records", Biff8(richSst, Cell(0x00FD, 0, 0, Le(0, 4)) + Cell(0x00FD, 0, 1, Le(1, 4))),
       {{"ab", "c"}}},
      {"LABELSST index past the SST", Biff8(sst, Cell(0x00FD, 0, 0, Le(1, 4))), {}},
      {"MULRK count beyond its record", Biff8("", Record(0x00BD, Le(0, 2) + Le(0, 2) + Le(15, 2) + Le(0x3FF80000, 4) + Le(5, 2))), {}},
      {"MULBLANK count beyond its record", Biff8("", a1 + Record(0x00BE, Le(0, 2) + Le(1, 2) + Le(15, 2) + Le(9, 2))), {{"x"}}},
      {"FORMULA text without STRING", Biff8("", formulaText + Number(1, 0, 1)), {}},
      {"FORMULA text after SHRFMLA", Biff8("", formulaText + Record(0x04BC, "") + Record(0x0207, Le(2, 2) + '\0' + "ok")), {{"ok"}}},
      {"a time that rounds to midnight", Biff8(timeXf, Cell(0x0203, 0, 0, Le(almostMidnight, 8), 0)), {{"31.12.1899"}}},
      {"infinite NUMBER", Biff8("", Cell(0x0203, 0, 0, Le(infinity, 8))), {}},
      {"BOUNDSHEET offset outside", Biff8("", a1).replace(0x14 + 4, 4, Le(1 << 20, 4)), {}},
      {"nested BOF without EOF", Biff8("", a1 + chartBof + Number(0, 1, 3)), {}},
      {"chart's cells and the sheet after it", Biff8("", a1 + chartBof + Number(5, 5, 3) + Record(0x000A, "") + Number(0, 1, 4)),
       {{"x", "4"}}},
      {"column past the format", Biff8("", a1 + Number(0, 256, 1)), {}},
      {"BLANK widens nothing", Biff8("", a1 + Cell(0x0201, 9, 9, "")), {{"x"}}},
      {"chart sheet asked by name", Biff8("", a1, 2), {{""}}, "S"},
  };
  for (const TCase& c : cases) {
    grid_->SetColCount(3);
    grid_->SetRowCount(3);
    grid_->SetCells(0, 0, "before");
    const AnsiString file = WriteXls(c.stream);
    try {
      grid_->ImportXLSSheet(file, c.sheet);
      EXPECT_EQ(Cells(), c.rows) << c.name;
    } catch (const EExtGridError& e) {
      EXPECT_TRUE(c.rows.empty()) << c.name << ": " << e.what();
      EXPECT_EQ(AnsiString(e.what()), "Cannot open file " + file) << c.name;
      EXPECT_EQ(grid_->Cells(0, 0), "before") << c.name;
      EXPECT_EQ(grid_->ColCount(), 3) << c.name;
      EXPECT_EQ(grid_->RowCount(), 3) << c.name;
    }
    EXPECT_EQ(Screen->Cursor(), crDefault) << c.name;
  }
}

// Every cell of the rows an import fills holds the file's text or nothing, also where the grid had a text.
TEST_F(ExtStringGridImportTest, AnImportLeavesNoOldTextsWhereTheFileHasNone) {
  using Rows = std::vector<std::vector<AnsiString>>;
  auto fill = [&] {
    grid_->SetColCount(3);
    grid_->SetRowCount(3);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) grid_->SetCells(col, row, "alt");
  };
  fill();
  grid_->LoadFromCSV(WriteFile("Leiste;20\r\nFliese\r\n"));  // the grid keeps its third column
  EXPECT_EQ(Cells(), (Rows{{"Leiste", "20", ""}, {"Fliese", "", ""}}));
  for (const char* empty : {"", "\xEF\xBB\xBF", "\xFF\xFE"}) {  // the grid keeps one row
    fill();
    grid_->LoadFromCSV(WriteFile(empty));
    EXPECT_EQ(Cells(), (Rows{{"", "", ""}})) << std::strlen(empty);
  }
  fill();
  grid_->ImportXLS(WriteXlsx({{"sheet", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Leiste</t></is></c><c r=\"B1\"><v>20</v></c></row>"
                                        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Fliese</t></is></c></row>"}}));
  EXPECT_EQ(Cells(), (Rows{{"Leiste", "20"}, {"Fliese", ""}}));
  fill();
  grid_->ImportXLS(WriteXls(Biff8("", Label(0, 0, "Leiste") + Number(0, 1, 20) + Label(1, 0, "Fliese"))));
  EXPECT_EQ(Cells(), (Rows{{"Leiste", "20"}, {"Fliese", ""}}));
  // A used range from A1 to IV65536 over texts far inside it.
  fill();
  for (const auto& [col, row] : {std::pair{200, 60000}, {255, 65534}, {255, 65535}}) {
    grid_->SetColCount(256);
    grid_->SetRowCount(65536);
    grid_->SetCells(col, row, "alt");
  }
  grid_->ImportXLS(WriteXls(Biff8("", Label(0, 0, "Leiste") + Number(0, 2, 20) + Label(65535, 255, "Ende"))));
  struct TCell {
    int col, row;
    AnsiString text;
  } cells[] = {{0, 0, "Leiste"}, {1, 0, ""}, {2, 0, "20"}, {0, 1, ""}, {2, 2, ""}, {200, 60000, ""}, {255, 65534, ""}, {255, 65535, "Ende"}};
  for (const TCell& c : cells) EXPECT_EQ(grid_->Cells(c.col, c.row), c.text) << c.col << "," << c.row;
  EXPECT_EQ(grid_->RowCount(), 65536);
}

// Crafted files against ordinary ones of about their size: each is read or refused within ten times the
// ordinary one's time (the best of three runs each, of two under the sanitizers), whatever its records ask for.
TEST_F(ExtStringGridImportTest, CraftedFilesCostNoMoreThanOrdinaryOnesOfTheirSize) {
  // The import's seconds; refused tells whether it gave "Cannot open file".
  auto seconds = [&](const AnsiString& file, bool csv, bool& refused) {
    double best = 1e9;
    for (int run = 0; run < test::Rounds(3, 2); ++run) {
      const auto start = std::chrono::steady_clock::now();
      refused = false;
      try {
        if (csv) grid_->LoadFromCSV(file);
        else grid_->ImportXLS(file);
      } catch (const EExtGridError& e) {
        EXPECT_EQ(AnsiString(e.what()), "Cannot open file " + file);
        refused = true;
      }
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  };
  const std::string a1 = Label(0, 0, "x");
  // Ordinary files of about the given size: rows of a text and a number.
  auto ordinaryXls = [&](std::size_t size) {
    std::string cells;
    for (int row = 0; cells.size() < size; ++row) cells += Label(row % 65536, row / 65536 * 2, "Artikel " + std::to_string(row)) + Number(row % 65536, row / 65536 * 2 + 1, row);
    return WriteXls(Biff8("", cells));
  };
  auto ordinaryXlsx = [&](std::size_t size) {
    std::string rows;
    for (int row = 1; rows.size() < size; ++row)
      rows += "<row r=\"" + std::to_string(row) + "\"><c t=\"inlineStr\"><is><t>Artikel " + std::to_string(row) + "</t></is></c><c><v>" +
              std::to_string(row) + "</v></c></row>";
    return WriteXlsx({{"sheet", rows}});
  };
  auto ordinaryCsv = [&](std::size_t size) {
    std::string lines;
    for (int row = 0; lines.size() < size; ++row) lines += "Artikel " + std::to_string(row) + ";" + std::to_string(row) + "\r\n";
    return WriteFile(lines);
  };
  // One shared string of 60,000 characters, and 70,000 cells that name it: at different cells and at one.
  const std::string sst = Record(0x00FC, Le(1, 4) + Le(1, 4) + Le(60000, 2) + '\0' + std::string(60000, 'a'));
  std::string everyCell, oneCell;
  for (int i = 0; i < 70000; ++i) {
    everyCell += Cell(0x00FD, i % 65536, i / 65536, Le(0, 4));
    oneCell += Cell(0x00FD, 0, 0, Le(0, 4));
  }
  // 60,000 own number formats and a cell format for each.
  std::string formats;
  for (int i = 0; i < 60000; ++i)
    formats += Record(0x041E, Le(i, 2) + Le(1, 2) + '\0' + "0") + Record(0x00E0, Le(0, 2) + Le(i, 2) + std::string(16, '\0'));
  // The same in an .xlsx, and a workbook of 20,000 sheets, each matched to its relationship.
  std::string numFmts, xfs, sheets, relationships, strings = "<si><t>" + std::string(60000, 'a') + "</t></si>", sharedCells;
  for (int i = 0; i < 30000; ++i) {
    numFmts += "<numFmt numFmtId=\"" + std::to_string(i) + "\" formatCode=\"0\"/>";
    xfs += "<xf numFmtId=\"" + std::to_string(i) + "\"/>";
  }
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  for (int i = 0; i < 20000; ++i) {
    sheets += "<sheet name=\"S" + std::to_string(i) + "\" r:id=\"s" + std::to_string(i) + "\"/>";
    relationships += "<Relationship Id=\"s" + std::to_string(i) + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/s.xml\"/>";
  }
  for (int row = 1; row <= 70000; ++row) sharedCells += "<row><c t=\"s\"><v>0</v></c></row>";
  const std::string styles = "<styleSheet><numFmts>" + numFmts + "</numFmts><cellXfs>" + xfs + "</cellXfs></styleSheet>";
  const std::string book = "<workbook xmlns:r=\"" + rel + "\"><sheets>" + sheets + "</sheets></workbook>";
  // Lines of one field each after a line of 200,000 fields.
  std::string wideCsv = std::string(200000, ';') + "\r\n";
  while (wideCsv.size() < 1000000) wideCsv += "x\r\n";
  // Regular exports: 1,000 lines of 1,000 fields, and 200,002 lines of 3 fields of which one line's quoted
  // description holds 99 commas.
  std::string regularCsv, quotedCommas = "Artikel,Preis,Beschreibung\r\n\"Platte\",12.5,\"" + std::string(99, ',') + "\"\r\n";
  for (int row = 0; row < 1000; ++row)
    for (int col = 0; col < 1000; ++col) regularCsv += std::to_string(row * 1000 + col) + (col < 999 ? ";" : "\r\n");
  for (int row = 0; row < 200000; ++row) quotedCommas += "Artikel " + std::to_string(row) + ",1.5,x\r\n";
  // Rows without references counting on to one past the format's last row, which holds a value.
  std::string countedRows;
  for (int row = 0; row < 1048576; ++row) countedRows += "<row/>";
  countedRows += "<row><c><v>1</v></c></row>";
  struct TShape {
    const char* name;
    AnsiString crafted, ordinary;
    bool refused, csv = false;
  } shapes[] = {
      {"a long shared string in 70,000 cells", WriteXls(Biff8(sst, everyCell)), ordinaryXls(sst.size() + everyCell.size()), true},
      {"a long shared string 70,000 times in one cell", WriteXls(Biff8(sst, oneCell)), ordinaryXls(sst.size() + oneCell.size()), false},
      {"a cell format for each of 60,000 formats", WriteXls(Biff8(formats, a1)), ordinaryXls(formats.size()), false},
      {".xlsx: a long shared string in 70,000 cells", WriteXlsx({{"strings", strings}, {"sheet", sharedCells}}),
       ordinaryXlsx(strings.size() + sharedCells.size()), true},
      {".xlsx: a cell format for each of 30,000 formats", WriteXlsx({{"xl/styles.xml", styles}, {"sheet", "<row><c><v>1</v></c></row>"}}),
       ordinaryXlsx(styles.size()), false},
      {".xlsx: 20,000 sheets", WriteXlsx({{"xl/book.xml", book}, {"xl/_rels/book.xml.rels", "<Relationships>" + relationships + "</Relationships>"},
                                          {"sheet", "<row><c><v>1</v></c></row>"}}),
       ordinaryXlsx(book.size() + relationships.size()), false},
      {"CSV: a line of 200,000 fields over many lines", WriteFile(wideCsv), ordinaryCsv(wideCsv.size()), true, true},
      {"CSV: 1,000 lines of 1,000 fields", WriteFile(regularCsv), ordinaryCsv(regularCsv.size()), false, true},
      {"CSV: 200,002 lines, one quoted field of 99 commas", WriteFile(quotedCommas), ordinaryCsv(quotedCommas.size()), false, true},
      {".xlsx: rows without references past the last row", WriteXlsx({{"sheet", countedRows}}), ordinaryXlsx(countedRows.size()), true},
  };
  for (const TShape& shape : shapes) {
    bool refused = false;
    const double ordinary = seconds(shape.ordinary, shape.csv, refused);
    EXPECT_FALSE(refused) << shape.name;
    const double crafted = seconds(shape.crafted, shape.csv, refused);
    EXPECT_EQ(refused, shape.refused) << shape.name;
    EXPECT_LE(crafted, 10 * ordinary) << shape.name << ": " << crafted << " s against " << ordinary << " s";
  }
}

}  // namespace
}  // namespace qz::gridtest
