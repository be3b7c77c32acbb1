// Sorting the advanced grid: comparison styles, blanks, ties, indexed and group sorts, putting rows back,
// header clicks with their third click, merging after a sort, and a sort that a compare handler breaks off.
#include "tests/grid/GridTestSupport.h"

#include <gtest/gtest.h>

namespace qz::gridtest {
namespace {

// The helpers work on data rows alone: both start at row 1, so the header in row 0 is neither
// written nor returned. That is why the expected lists below hold four texts for a grid of five
// rows.
class ExtStringGridSortTest : public GridTest {
 protected:
  // Writes downwards from row 1 and does not change RowCount; rows beyond the given texts keep
  // what they had.
  void Column(int col, std::initializer_list<const char*> texts) {
    int row = 1;
    for (const char* t : texts) grid_->SetCells(col, row++, t);
  }
  std::vector<AnsiString> ColumnTexts(int col) {
    std::vector<AnsiString> out;
    for (int row = 1; row < grid_->RowCount(); ++row) out.push_back(grid_->Cells(col, row));
    return out;
  }
  using V = std::vector<AnsiString>;
};

// The pairs are picked so that a neighbouring style would answer differently. "B" against "a"
// gives -1 in style 1, where capitals come first, but 1 in style 4, which ignores case. "24.12.03"
// against "1.1.04" is read day first in style 6, while style 7 takes the month first. 31 April is
// no date, so style 6 finds it equal to a blank.
TEST_F(ExtStringGridSortTest, EachStyleComparesTheTwoCellsItsWay) {
  struct TCase {
    int style;
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {1, "b", "a", 1},        {1, "B", "a", -1},        {5, "a", "a", 0},          {4, "B", "a", 1},
      {2, "10", "9", 1},       {2, "x", "y", 0},         {2, "12abc", "9", 1},      {2, "", "-1", 1},
      {2, "EUR 5", "EUR 40", -1}, {9, "1.000", "999", 1}, {3, "01.02.2003", "", 1},   {6, "24.12.03", "1.1.04", -1},
      {7, "12/24/03", "1/1/04", -1}, {6, "31.4.03", "", 0}, {11, "abc", "ABD", -1},  {10, "a", "a", 0},
      {13, "<b>b</b>", "a", 1}, {13, "<b>a</b>", "a", 0}, {16, "a", "a", 1},        {8, "x", "y", 7},
  };
  // Answers 7 for exactly ("x", "y") and -7 otherwise, so the expected 7 proves both the argument
  // order and that the handler's number comes back unchanged.
  grid_->OnCustomCompare = [](TObject*, const AnsiString& s1, const AnsiString& s2, int& res) {
    res = s1 == "x" && s2 == "y" ? 7 : -7;
  };
  for (const TCase& c : cases) {
    grid_->OnGetFormat = [&](TObject*, int, int& style, AnsiString& prefix, AnsiString&) {
      style = c.style;
      // The prefix has to be cut off before the numeric comparison: "EUR 5" against "EUR 40" gives
      // -1 because 5 < 40, whereas as text "5" would follow "4".
      prefix = "EUR ";
    };
    grid_->SetCells(0, 1, c.a);
    grid_->SetCells(0, 2, c.b);
    EXPECT_EQ(grid_->CompareCells(0, 1, 2), c.expected) << c.style << " '" << c.a << "' '" << c.b << "'";
  }
}

// A text sort would put "10" before "9", so 9 coming first shows that the column was compared as
// numbers. The two rows with "10" hold "b" and "a" in column 2, which puts Anfahrt before Fliesen.
TEST_F(ExtStringGridSortTest, TheAutomaticStyleFollowsTheFirstRowsCell) {
  grid_->SortSettings()->Column = 1;
  Column(1, {"10", "9", "", "10"});
  Column(2, {"b", "a", "c", "a"});
  grid_->SortColumn();
  EXPECT_EQ(ColumnTexts(1), (V{"", "9", "10", "10"}));
  EXPECT_EQ(ColumnTexts(2), (V{"c", "a", "a", "b"}));  // ties ordered by the next column
  EXPECT_EQ(ColumnTexts(0), (V{"Fugenmasse", "Silikon", "Anfahrt", "Fliesen"}));
  EXPECT_EQ(grid_->RowCount(), 5);

  struct TCase {
    const char* first;
    const char* second;
    int expected;
  } cases[] = {{"12/5", "3/5", 0}, {"1/x", "0", 1}, {"a/1", "b", -1}, {"", "b", -1}, {"", "5", -1}};
  // "12/5" against "3/5" must give 0, although text order would say -1 and the leading numbers 1.
  // A blank in the first row sorts below a text as well as below a number.
  for (const TCase& c : cases) {
    grid_->SetCells(1, 1, c.first);
    grid_->SetCells(1, 2, c.second);
    EXPECT_EQ(grid_->CompareCells(1, 1, 2), c.expected) << c.first;
  }
  // Row 1 is now ticked and row 2 is not: a ticked box counts as the greater one, and swapping the
  // rows swaps the sign.
  grid_->SetCheckBoxState(3, 1, true);
  EXPECT_EQ(grid_->CompareCells(3, 1, 2), 1);
  EXPECT_EQ(grid_->CompareCells(3, 2, 1), -1);
}

TEST_F(ExtStringGridSortTest, BlanksGoFirstOrLastInBothDirections) {
  TSortSettings* s = grid_->SortSettings();
  s->Column = 0;
  s->IgnoreBlanks = true;
  s->Full = false;
  struct TCase {
    TSortBlankPos pos;
    TSortDirection dir;
    V expected;
  } cases[] = {{blFirst, sdAscending, {"", "", "a", "b"}},
               {blLast, sdAscending, {"a", "b", "", ""}},
               {blFirst, sdDescending, {"", "", "b", "a"}},
               {blLast, sdDescending, {"b", "a", "", ""}}};
  for (const TCase& c : cases) {
    // Refilled for each case, since the previous sort left the texts rearranged. The direction
    // turns only "a" and "b" round; the two blanks stay at the end that BlankPos names.
    Column(0, {"b", "", "a", ""});
    s->BlankPos = c.pos;
    s->Direction = c.dir;
    grid_->SortColumn();
    EXPECT_EQ(ColumnTexts(0), c.expected) << c.pos << c.dir;
  }
}

TEST_F(ExtStringGridSortTest, RowsMoveWithTheirPropertiesHeightsAndTheCurrentRow) {
  grid_->SortSettings()->Column = 1;
  // Sorting 4, 3, 2, 1 ascending reverses the rows, so whatever belonged to row 1 (tick, red
  // brush, height 40) must turn up in row 4, and row 1 gets the old row 4's height of 22.
  Column(1, {"4", "3", "2", "1"});
  grid_->SetCheckBoxState(3, 1, true);
  grid_->CellProperties(2, 1)->SetBrushColor(clRed);
  grid_->SetRowHeights(1, 40);
  grid_->SetRow(1);
  grid_->SortColumn();
  EXPECT_TRUE(Ticked(4));
  EXPECT_FALSE(Ticked(1));
  EXPECT_EQ(grid_->CellBrushColor(2, 4), clRed);
  EXPECT_EQ(grid_->RowHeights(4), 40);
  EXPECT_EQ(grid_->RowHeights(1), 22);
  EXPECT_EQ(grid_->Row(), 1);  // without MoveRowOnSort the index stays

  grid_->Navigation()->MoveRowOnSort = true;
  grid_->SortSettings()->Direction = sdDescending;
  // The column now reads 1, 2, 3, 4. The descending sort carries "2" from row 2 to row 3, and the
  // current row goes with it.
  grid_->SetRow(2);  // "2"
  grid_->SortColumn();
  EXPECT_EQ(ColumnTexts(1), (V{"4", "3", "2", "1"}));
  EXPECT_EQ(grid_->Row(), 3);

  // The descending sort had brought Fliesen and its tick back to row 1. With SingleColumn just the
  // texts of column 1 are reordered, so both stay there although "1" now stands beside them.
  grid_->SortSettings()->SingleColumn = true;
  grid_->SortSettings()->Direction = sdAscending;
  grid_->SortColumn();
  EXPECT_EQ(ColumnTexts(1), (V{"1", "2", "3", "4"}));
  EXPECT_EQ(grid_->Cells(0, 1), "Fliesen");
  EXPECT_TRUE(Ticked(1));
}

TEST_F(ExtStringGridSortTest, TheFixedFirstColumnAndTheFooterKeepTheirPlaces) {
  grid_->SetFixedCols(1);
  grid_->SortSettings()->NormalCellsOnly = true;
  grid_->SortSettings()->FixedCols = true;
  grid_->SortSettings()->Column = 1;
  Column(0, {"1", "2", "3", "4"});
  Column(1, {"d", "c", "b", "a"});
  // The footer takes the last row out of the sort: "a" stays in row 4 although it is the smallest,
  // and only d, c, b are put in order. The fixed column 0 does not travel with its rows.
  grid_->SetFixedFooters(1);
  grid_->SortColumn();
  EXPECT_EQ(ColumnTexts(0), (V{"1", "2", "3", "4"}));
  EXPECT_EQ(ColumnTexts(1), (V{"b", "c", "d", "a"}));
}

TEST_F(ExtStringGridSortTest, IndexedSortsByTheListInItsDirections) {
  // The inner handler checks the message and rethrows, so that EXPECT_THROW can still check the
  // exception's type.
  EXPECT_THROW(
      try { grid_->SortIndexed(); } catch (const EExtGridError& e) {
        EXPECT_STREQ(e.what(), "No indexes specified for indexed sort");
        throw;
      },
      EExtGridError);
  Column(1, {"1", "2", "1", "2"});
  Column(2, {"a", "b", "c", "d"});
  // Column 1 descending, then column 2 ascending within equal values: the rows with "2" give b, d,
  // then those with "1" give a, c.
  grid_->SortIndex()->AddIndex(1, false);
  grid_->SortIndex()->AddIndex(2, true);
  grid_->SortIndexed();
  EXPECT_EQ(ColumnTexts(2), (V{"b", "d", "a", "c"}));
  EXPECT_EQ(grid_->SortIndex()->Count(), 2);
  // A plain column sort empties the index list, so the indexes must be added again before another
  // indexed sort.
  grid_->SortColumn();
  EXPECT_EQ(grid_->SortIndex()->Count(), 0);
}

TEST_F(ExtStringGridSortTest, AnIndexedSortFollowsAMovedColumn) {
  grid_->SortSettings()->IndexShow = true;
  Column(1, {"1", "2", "1", "2"});
  Column(2, {"a", "b", "c", "d"});
  grid_->SortIndex()->AddIndex(1, false);
  grid_->SortIndex()->AddIndex(2, true);
  grid_->MoveColumn(1, 3);  // the numbers go to 3, the letters to 1; bit 31 marks descending
  // The first entry is column 3 with bit 31 set, read as a signed number: -2147483648 + 3 =
  // -2147483645. The ascending entry is the bare column number 1.
  EXPECT_EQ(grid_->SortIndex()->StrValue(), "-2147483645,1");
  grid_->SortIndexed();
  EXPECT_EQ(ColumnTexts(1), (V{"b", "d", "a", "c"}));
}

TEST_F(ExtStringGridSortTest, UnsortRowsRestoresTheOrderBeforeAllSorts) {
  const V before = ColumnTexts(0);
  grid_->SortSettings()->Column = 0;
  grid_->SortColumn();
  grid_->SortSettings()->Column = 1;
  grid_->SortSettings()->Direction = sdDescending;
  grid_->SortColumn();
  // Makes sure the sorts really changed the order, as the restore below would otherwise prove
  // nothing. Two sorts ran, so the order to return to is the one before the first, not the one
  // between them.
  EXPECT_NE(ColumnTexts(0), before);
  grid_->UnsortRows();
  EXPECT_EQ(ColumnTexts(0), before);
  EXPECT_EQ(grid_->GetCellType(3, 2), ctCheckBox);
}

TEST_F(ExtStringGridSortTest, ASortThatAHandlerBreaksOffLeavesTheGridAsItWas) {
  grid_->SetFixedCols(1);
  grid_->SortSettings()->NormalCellsOnly = true;
  grid_->SortSettings()->Column = 2;
  Column(0, {"1", "2", "3", "4"});
  Column(2, {"d", "c", "b", "a"});
  int calls = 0;
  grid_->OnGetFormat = [&](TObject*, int, int& style, AnsiString&, AnsiString&) {
    style = 1;
    // Raises on the fifth call, when the sort has already begun its comparisons. The update count
    // must still come back to 0 and no additional row or column may remain.
    if (++calls == 5) throw Exception("stop");
  };
  EXPECT_THROW(grid_->SortColumn(), Exception);
  EXPECT_EQ(grid_->RowCount(), 5);
  EXPECT_EQ(grid_->ColCount(), 4);
  EXPECT_EQ(grid_->UpdateCount(), 0);
  EXPECT_EQ(ColumnTexts(0), (V{"1", "2", "3", "4"}));
  for (int row = 1; row < 5; ++row) EXPECT_EQ(grid_->GetCellType(3, row), ctCheckBox) << row;
  grid_->OnGetFormat = nullptr;
  grid_->SortColumn();  // the scratch rows left nothing behind
  EXPECT_EQ(ColumnTexts(2), (V{"a", "b", "c", "d"}));
}

TEST_F(ExtStringGridSortTest, HeaderClicksSortFlipAndTheThirdPutsTheRowsBack) {
  ShowFocused();
  TSortSettings* s = grid_->SortSettings();
  s->Show = true;
  s->UndoSort = true;
  // The sort column starts as 0, so the first click on column 1 picks a new column and sorts
  // ascending; the second click reverses it.
  s->Column = 0;
  const V before = ColumnTexts(0);
  std::vector<int> clicked;
  grid_->OnClickSort = [&](TObject*, int col) { clicked.push_back(col); };
  ClickCell(1, 0);
  EXPECT_EQ(ColumnTexts(1), (V{"10,00", "20,00", "50,00", "100,00"}));
  ClickCell(1, 0);
  EXPECT_EQ(ColumnTexts(1), (V{"100,00", "50,00", "20,00", "10,00"}));
  ClickCell(1, 0);
  EXPECT_EQ(ColumnTexts(0), before);
  // After the third click no column is the sort column, and OnClickSort reports that same -1.
  EXPECT_EQ(s->Column, -1);
  EXPECT_EQ(clicked, (std::vector<int>{1, 1, -1}));

  // Captured by reference, so changing the variable later switches the veto off without a new
  // handler.
  bool allow = false;
  grid_->OnCanSort = [&](TObject*, int, bool& doSort) { doSort = allow; };
  ClickCell(0, 0);
  EXPECT_EQ(ColumnTexts(0), before);
  allow = true;
  ClickCell(1, 1);  // not the sort row
  EXPECT_EQ(ColumnTexts(0), before);
  // One data row is left, so there is nothing to sort. The count of 3 also shows that neither the
  // vetoed click nor the one in row 1 raised OnClickSort.
  grid_->SetRowCount(2);
  ClickCell(0, 0);
  EXPECT_EQ(clicked.size(), 3u);
}

// Sizing a column in the sort row ends with a release there: it sorts nothing, the next click does.
TEST_F(ExtStringGridSortTest, TheReleaseAfterAColumnSizingDoesNotSort) {
  ShowFocused();
  grid_->SortSettings()->Show = true;
  std::vector<int> clicked;
  grid_->OnClickSort = [&](TObject*, int col) { clicked.push_back(col); };
  const V before = ColumnTexts(1);
  const int border = grid_->CellRect(1, 0).right;
  MouseAt(grid_->Handle(), Point(border - 1, 10), MouseAction::Down);
  // The pointer goes from border - 1 to border - 30, which narrows the column by 29 pixels.
  MouseAt(grid_->Handle(), Point(border - 30, 10), MouseAction::Move);
  MouseAt(grid_->Handle(), Point(border - 30, 10), MouseAction::Up);
  EXPECT_EQ(grid_->ColWidths(1), 47);
  EXPECT_EQ(ColumnTexts(1), before);
  EXPECT_TRUE(clicked.empty());
  ClickCell(1, 0);
  EXPECT_EQ(ColumnTexts(1), (V{"10,00", "20,00", "50,00", "100,00"}));
  EXPECT_EQ(clicked, std::vector<int>{1});
}

TEST_F(ExtStringGridSortTest, AutoColumnMergeMergesTheListedColumnsAfterAClick) {
  ShowFocused();
  TSortSettings* s = grid_->SortSettings();
  s->Show = true;
  s->AutoColumnMerge = true;
  s->Column = 0;
  Column(0, {"x", "y", "x", "y"});
  Column(1, {"1", "3", "2", "4"});
  Column(2, {"a", "a", "a", "a"});
  // Sorted by column 1, column 0 reads x, x, y, y and merges as rows 1-2 and 3-4. Column 2 holds
  // "a" throughout but breaks at row 3 too, so its merging stays within the groups of column 0.
  // Column 1 is not listed, and its cells remain their own base.
  grid_->MergedColumns()->Add(0);
  grid_->MergedColumns()->Add(2);
  ClickCell(1, 0);
  EXPECT_EQ(ColumnTexts(1), (V{"1", "2", "3", "4"}));
  struct TCase {
    int col, row, base;
  } cases[] = {{0, 2, 1}, {0, 3, 3}, {0, 4, 3}, {2, 2, 1}, {2, 3, 3}, {2, 4, 3}, {1, 2, 2}};
  for (const TCase& c : cases) EXPECT_EQ(grid_->BaseCell(c.col, c.row).y, c.base) << c.col << "," << c.row;
  ClickCell(1, 0);  // split before the next sort
  EXPECT_EQ(ColumnTexts(1), (V{"4", "3", "2", "1"}));
  EXPECT_EQ(grid_->BaseCell(2, 2).y, 1);
  EXPECT_EQ(grid_->BaseCell(2, 3).y, 3);
}

TEST_F(ExtStringGridSortTest, GroupsSortUnderTheirExpandedNodes) {
  grid_->SetRowCount(8);
  Column(1, {"n", "3", "1", "2", "m", "9", "8"});
  // The node in row 1 spans rows 1 to 4 and the one in row 5 spans rows 5 to 7. The sort orders 3,
  // 1, 2 and 9, 8 separately and leaves "n" and "m" in place.
  grid_->AddNode(1, 4);
  grid_->AddNode(5, 3);
  grid_->SortSettings()->Column = 1;
  grid_->SetCol(1);
  grid_->SetRow(2);
  grid_->SortGroups();
  EXPECT_EQ(ColumnTexts(1), (V{"n", "1", "2", "3", "m", "8", "9"}));
  EXPECT_EQ(grid_->Row(), 4);  // follows its data
}

}  // namespace
}  // namespace qz::gridtest
