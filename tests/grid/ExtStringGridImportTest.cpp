// Filling the advanced grid from delimited text: delimiter detection, quoted fields, growth, progress, the
// OEM conversion and a file that cannot be opened.
#include "tests/grid/GridTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qz::gridtest {
namespace {

class ExtStringGridImportTest : public GridTest {
 protected:
  AnsiString WriteFile(const std::string& bytes) {
    const auto path = std::filesystem::temp_directory_path() / ("qz_csv_" + std::to_string(::getpid()) + ".csv");
    std::ofstream(path, std::ios::binary) << bytes;
    paths_.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (const auto& p : paths_) std::filesystem::remove(p);
    GridTest::TearDown();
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

}  // namespace
}  // namespace qz::gridtest
