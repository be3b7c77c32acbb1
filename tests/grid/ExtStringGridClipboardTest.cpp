// Clipboard copy, cut and paste of the advanced grid: the text of blocks, pasting with growth and refusals,
// quoted cells through the clipboard, a drop and a spreadsheet, the RTF of one cell, and the smart fill of a
// selection.
#include "platform/controls/Clipbrd.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/rtl/Cp1252.h"
#include "tests/foundation/ScratchFolder.h"
#include "tests/grid/GridTestSupport.h"
#include "tests/grid/QuotedCells.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qz::gridtest {
namespace {

class ExtStringGridClipboardTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    grid_->Navigation()->AllowClipboardAlways = true;
  }
  std::vector<AnsiString> ColumnTexts(int col, int from, int to) {
    std::vector<AnsiString> out;
    for (int row = from; row <= to; ++row) out.push_back(grid_->Cells(col, row));
    return out;
  }
  void Select(int left, int top, int right, int bottom) { grid_->SetSelection(TGridRect{left, top, right, bottom}); }
  using V = std::vector<AnsiString>;
};

TEST_F(ExtStringGridClipboardTest, CopiedBlocksBecomeTabAndLineText) {
  grid_->SetCells(2, 1, "a\r\nb");
  grid_->SetCells(2, 2, "<b>fett</b>");
  grid_->SetCells(2, 3, "{\\rtf1 Rich\\par}");
  grid_->SetCheckBoxState(3, 2, true);
  struct TCase {
    int left, top, right, bottom;
    bool htmlTags;
    const char* expected;
  } cases[] = {
      {0, 1, 1, 2, true, "Fliesen\t100,00\r\nSilikon\t10,00\r\n"},
      {0, 1, 2, 1, true, "Fliesen\t100,00\t\"a\nb\""},
      {2, 2, 3, 3, true, "<b>fett</b>\tY\r\nRich\tN\r\n"},
      {2, 2, 2, 2, false, "fett"},
  };
  for (const TCase& c : cases) {
    grid_->Navigation()->CopyHTMLTagsToClipboard = c.htmlTags;
    grid_->CopyBlockToClipboard(c.left, c.top, c.right, c.bottom, false);
    EXPECT_EQ(Clipboard()->AsText(), c.expected) << c.left << "," << c.top;
    EXPECT_EQ(grid_->ClipboardOrigin(), Point(c.left, c.top));
  }
}

TEST_F(ExtStringGridClipboardTest, PastedTextLandsGrowsAndCountsEveryField) {
  Clipboard()->SetAsText("x\t\"p\nq\"\r\ny\tz\r\n");
  EXPECT_EQ(grid_->PasteFromClipboard(1, 1), 5);
  EXPECT_EQ(ColumnTexts(1, 1, 2), (V{"x", "y"}));
  EXPECT_EQ(ColumnTexts(2, 1, 2), (V{"p\r\nq", "z"}));

  // One beyond the last column and row: grown first.
  EXPECT_EQ(grid_->PasteTextAt(3, 4, "1\t2\r\n3\t4"), 4);
  EXPECT_EQ(grid_->ColCount(), 5);
  EXPECT_EQ(grid_->RowCount(), 6);
  EXPECT_EQ(grid_->Cells(4, 5), "4");

  // Without growth what lies outside is dropped.
  grid_->Navigation()->AllowClipboardColGrow = false;
  grid_->Navigation()->AllowClipboardRowGrow = false;
  EXPECT_EQ(grid_->PasteTextAt(4, 5, "5\t6\r\n7"), 3);
  EXPECT_EQ(grid_->ColCount(), 5);
  EXPECT_EQ(grid_->RowCount(), 6);
  EXPECT_EQ(grid_->Cells(4, 5), "5");

  grid_->OnClipboardBeforePasteCell = [](TObject*, int ACol, int, AnsiString& value, bool& allow) {
    allow = ACol != 0;
    value += "!";
  };
  EXPECT_EQ(grid_->PasteTextAt(0, 1, "no\tyes"), 2);
  EXPECT_EQ(grid_->Cells(0, 1), "Fliesen");
  EXPECT_EQ(grid_->Cells(1, 1), "yes!");

  grid_->Navigation()->AllowClipboardAlways = false;
  grid_->SetOptions(TGridOptions(grid_->Options()).Exclude(goEditing));
  EXPECT_EQ(grid_->PasteTextAt(0, 1, "no"), 0);
  EXPECT_EQ(grid_->PasteTextAt(-1, 1, "no"), 0);
}

// Text as other programs hand it over (their LF line ends arrive as CR LF) and as the grid's own copy writes it,
// pasted and dropped at (1, 1): a well-quoted cell holding a line end, a TAB or a doubled quote is one cell,
// any other field is placed as it is. The drag size counts rows the same way.
TEST_F(ExtStringGridClipboardTest, AQuotedCellOfSeveralLinesIsOneCell) {
  struct TCase {
    const char* text;
    int count, fields, lines;
    std::vector<V> cells;  // by row from (1, 1)
  } cases[] = {
      {"\"a \"\"b\"\"\r\nc\"\tx\r\ny\tz\r\n", 5, 2, 2, {{"a \"b\"\r\nc", "x"}, {"y", "z"}}},
      {"1\t\"p\r\n\r\n\tq\"", 2, 2, 1, {{"1", "p\r\n\r\n\tq"}}},
      {"\"Zoll\"\t\"\"", 2, 2, 1, {{"\"Zoll\"", "\"\""}}},
      {"\"Das \"\"Zoll\"\"-Ma\xdf\"", 1, 1, 1, {{"Das \"Zoll\"-Ma\xdf", ""}}},
      {"\"a\r\nb\" c\td", 3, 2, 1, {{"\"a", ""}, {"b\" c", "d"}}},  // no TAB, CR or end after the quote
      {"\"a\r\nb", 2, 1, 1, {{"\"a", ""}, {"b", ""}}},               // no closing quote
      {"\"a \"b\"\r\nc\"\td", 3, 2, 1, {{"\"a \"b\"", ""}, {"c\"", "d"}}},  // a quote inside not doubled
      {"\"a \"\"b\"\"\nc\"\t\"\"\"Zoll\"\"\"", 2, 2, 1, {{"a \"b\"\r\nc", "\"Zoll\""}}},  // copied by the grid
      {"a \"b\"\r\nc\t\"Zoll\"", 3, 2, 1, {{"a \"b\"", ""}, {"c", "\"Zoll\""}}},  // quotes in plain fields
      {"Rohr\t3\"\r\nMuffe\t3\"\r\n", 5, 2, 2, {{"Rohr", "3\""}, {"Muffe", "3\""}}},
      // Well-formed quoting, as a spreadsheet reads it too, with LF or CR LF line ends.
      {"Rohr\t\"\nMuffe\t\"\n", 3, 2, 1, {{"Rohr", "\r\nMuffe\t"}}},
      {"Rohr\t\"\r\nMuffe\t\"\r\n", 3, 2, 1, {{"Rohr", "\r\nMuffe\t"}}},
  };
  const TRect at = grid_->CellRect(1, 1);
  for (const TCase& c : cases) {
    for (bool drop : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.text << (drop ? " dropped" : " pasted"));
      for (int row = 1; row <= 3; ++row)
        for (int col = 1; col <= 3; ++col) grid_->SetCells(col, row, "");
      if (drop) grid_->OleDropText(Point(at.left + 3, at.top + 3), c.text);
      else EXPECT_EQ(grid_->PasteTextAt(1, 1, c.text), c.count);
      std::vector<V> cells;
      for (int row = 1; row <= static_cast<int>(c.cells.size()) + 1; ++row)
        cells.push_back(V{grid_->Cells(1, row), grid_->Cells(2, row)});
      EXPECT_EQ(cells.back(), (V{"", ""}));
      cells.pop_back();
      EXPECT_EQ(cells, c.cells);
    }
    int fields = 0, lines = 0;
    TExtStringGrid::TextDimensions(c.text, fields, lines);
    EXPECT_EQ(fields, c.fields) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

// The rows of kQuotedCells at (1, 1) ..., then empty below.
class QuotedCellsTest : public ExtStringGridClipboardTest {
 protected:
  int Bottom() const { return static_cast<int>(kQuotedCells.size()); }
  void Fill(bool withTable) {
    grid_->SetRowCount(Bottom() + 2);
    for (int row = 1; row <= Bottom() + 1; ++row)
      for (int col = 1; col <= 2; ++col)
        grid_->SetCells(col, row, withTable && row <= Bottom() ? AnsiString(kQuotedCells[row - 1][col - 1]) : "");
  }
  std::vector<std::vector<std::string>> Block(TExtStringGrid& grid, int left, int top) {
    std::vector<std::vector<std::string>> rows;
    for (int row = top; row < top + Bottom(); ++row) rows.push_back({grid.Cells(left, row), grid.Cells(left + 1, row)});
    return rows;
  }
};

// Every line end (CR LF, CR or LF) as CR LF, as text from another program reaches the grid.
AnsiString AsForeignText(const AnsiString& text) {
  AnsiString out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST_F(QuotedCellsTest, TheGridsOwnCopiesPasteAndDropBackAsTheyWere) {
  for (const char* way : {"pasted", "handed back by another program", "dragged and dropped"}) {
    SCOPED_TRACE(way);
    Fill(true);
    const std::string how = way;
    AnsiString text;
    if (how == "dragged and dropped") {
      Select(1, 1, 2, Bottom());
      text = grid_->GetDragText();
    } else {
      grid_->CopyBlockToClipboard(1, 1, 2, Bottom(), false);
      text = Clipboard()->AsText();
      if (how != "pasted") Clipboard()->SetAsText(AsForeignText(text));
    }
    int fields = 0, lines = 0;
    TExtStringGrid::TextDimensions(text, fields, lines);
    EXPECT_EQ(fields, 2);
    EXPECT_EQ(lines, how == "dragged and dropped" ? Bottom() - 1 : Bottom());  // the drag ends without a line break
    Fill(false);
    if (how == "dragged and dropped") {
      const TRect at = grid_->CellRect(1, 1);
      grid_->OleDropText(Point(at.left + 3, at.top + 3), text);
    } else {
      grid_->PasteFromClipboard(1, 1);
    }
    EXPECT_EQ(Block(*grid_, 1, 1), kQuotedCells);
    EXPECT_EQ(grid_->Cells(1, Bottom() + 1), "");
    EXPECT_EQ(grid_->Cells(2, Bottom() + 1), "");
  }
}

// A spreadsheet reads the copied text into the same cells: Gnumeric's tab-separated import writes a workbook,
// which the grid's import reads back (line ends compared as CR LF).
TEST_F(QuotedCellsTest, ASpreadsheetReadsTheCopiedCells) {
  if (!HaveProgram("ssconvert")) GTEST_SKIP() << "ssconvert (Gnumeric) missing";
  Fill(true);
  grid_->CopyBlockToClipboard(1, 1, 2, Bottom(), false);
  ScratchFolder folder;
  ScratchFolder::Write(folder / "copy.txt", AnsiToUtf8(Clipboard()->AsText()));
  const std::string command = "ssconvert -I Gnumeric_stf:stf_csvtab -T Gnumeric_Excel:excel_biff8 '" +
                              folder / "copy.txt" + "' '" + folder / "copy.xls" + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  grid_->ImportXLS(folder / "copy.xls");
  auto read = Block(*grid_, 0, 0);
  for (auto& row : read)
    for (auto& cell : row) cell = AsForeignText(cell);
  EXPECT_EQ(read, kQuotedCells);
}

TEST_F(ExtStringGridClipboardTest, OneCellsRtfTravelsBesideTheTextAndIsReadWithinItsBlock) {
  grid_->Navigation()->AllowRTFClipboard = true;
  grid_->SetCells(2, 1, "{\\rtf1 Rich\\par}");
  grid_->CopyBlockToClipboard(2, 1, 2, 1, false);
  const UINT rtf = RegisterClipboardFormat("Rich Text Format");
  EXPECT_TRUE(Clipboard()->HasFormat(rtf));
  EXPECT_EQ(Clipboard()->AsText(), "Rich");
  EXPECT_EQ(grid_->PasteFromClipboard(2, 2), 0);
  EXPECT_EQ(grid_->Cells(2, 2), "{\\rtf1 Rich\\par}");
  Clipboard()->SetBuffer(rtf, "{\\rtf1 cut", 6);  // no terminating zero
  grid_->PasteFromClipboard(2, 3);
  EXPECT_EQ(grid_->Cells(2, 3), "{\\rtf1");
}

TEST_F(ExtStringGridClipboardTest, ASmartPasteContinuesSeriesOrRepeats) {
  grid_->Navigation()->AllowSmartClipboard = true;
  grid_->SetRowCount(7);
  grid_->FloatFormat = "%.1f";
  struct TCase {
    const char* pasted;
    V expected;
  } cases[] = {
      {"1\r\n2", {"1", "2", "3", "4", "5"}},
      {"7", {"7", "7", "7", "7", "7"}},
      {"1,5\r\n2", {"1,5", "2,0", "2,5", "3,0", "3,5"}},
      {"31.01.2003\r\n28.02.2003", {"31.01.2003", "28.02.2003", "28.03.2003", "25.04.2003", "23.05.2003"}},
      {"15.01.2003\r\n15.02.2003", {"15.01.2003", "15.02.2003", "15.03.2003", "15.04.2003", "15.05.2003"}},
      {"01.01.2003\r\n01.01.2005", {"01.01.2003", "01.01.2005", "01.01.2007", "01.01.2009", "01.01.2011"}},
      {"10:00:00\r\n10:30:00", {"10:00:00", "10:30:00", "11:00:00", "11:30:00", "12:00:00"}},
      {"a\r\nb\r\n", {"a", "b", "a", "b", "a"}},
      {"3\r\nx", {"3", "3", "3", "3", "3"}},  // two fields without a final break: the row above
  };
  for (const TCase& c : cases) {
    for (int row = 1; row <= 5; ++row) grid_->SetCells(2, row, "");
    Clipboard()->SetAsText(c.pasted);
    Select(2, 1, 2, 5);
    grid_->PasteSelectionFromClipboard();
    EXPECT_EQ(ColumnTexts(2, 1, 5), c.expected) << c.pasted;
  }
  Clipboard()->SetAsText("1\t3");
  Select(0, 6, 3, 6);
  grid_->PasteSelectionFromClipboard();
  EXPECT_EQ(grid_->Cells(3, 6), "7");
}

TEST_F(ExtStringGridClipboardTest, CutClearsTheCopiedCells) {
  Select(0, 1, 1, 2);
  grid_->CutSelectionToClipboard();
  EXPECT_EQ(Clipboard()->AsText(), "Fliesen\t100,00\r\nSilikon\t10,00\r\n");
  EXPECT_FALSE(grid_->LastWasCopy());
  EXPECT_EQ(grid_->Cells(0, 1), "");
  EXPECT_EQ(grid_->Cells(1, 2), "");
  EXPECT_EQ(grid_->Cells(0, 3), "Fugenmasse");
  grid_->CopySelectionToClipboard();
  EXPECT_TRUE(grid_->LastWasCopy());
}

}  // namespace
}  // namespace qz::gridtest
