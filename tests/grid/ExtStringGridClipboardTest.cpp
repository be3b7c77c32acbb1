// Clipboard copy, cut and paste of the advanced grid: the text of blocks, pasting with growth and refusals,
// the RTF of one cell, and the smart fill of a selection.
#include "platform/controls/Clipbrd.h"
#include "platform/os/ClipboardFormats.h"
#include "tests/grid/GridTestSupport.h"

#include <gtest/gtest.h>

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

// Text as other programs hand it over (their LF line ends arrive as CR LF), as the grid's own copy and its drag
// write it, pasted and dropped at (1, 1): a quoted cell of several lines is one cell, any other field is placed
// as it is. The drag size counts rows the same way.
TEST_F(ExtStringGridClipboardTest, AQuotedCellOfSeveralLinesIsOneCell) {
  struct TCase {
    const char* text;
    int count, fields, lines;
    std::vector<V> cells;  // by row from (1, 1)
  } cases[] = {
      {"\"a \"\"b\"\"\r\nc\"\tx\r\ny\tz\r\n", 5, 2, 2, {{"a \"b\"\r\nc", "x"}, {"y", "z"}}},
      {"1\t\"p\r\n\r\n\tq\"", 2, 2, 1, {{"1", "p\r\n\r\n\tq"}}},
      {"\"Zoll\"\t\"\"", 2, 2, 1, {{"\"Zoll\"", "\"\""}}},
      {"\"a\r\nb\" c\td", 3, 2, 1, {{"\"a", ""}, {"b\" c", "d"}}},  // no TAB, CR or end after the quote
      {"\"a\r\nb", 2, 1, 1, {{"\"a", ""}, {"b", ""}}},               // no closing quote
      {"\"a \"b\"\nc\"\t\"Zoll\"", 2, 2, 1, {{"a \"b\"\r\nc\"", "\"Zoll\""}}},  // copied by the grid
      {"a \"b\"\r\nc\t\"Zoll\"", 3, 2, 1, {{"a \"b\"", ""}, {"c", "\"Zoll\""}}},  // dragged from the grid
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
