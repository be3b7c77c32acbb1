// The base grid: cell properties, merged blocks, the display-text hook, the undo recorder and the
// drawing of a block once per paint.
#include "grid/BaseGrid.h"
#include "tests/grid/GridTestSupport.h"

#include "grid/ExtUtil.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <array>

namespace qz::gridtest {
namespace {

// Counts the cells whose content it draws.
class TCountingGrid : public TBaseGrid {
  QZ_CLASS(TCountingGrid, TBaseGrid)

 public:
  using TBaseGrid::TBaseGrid;
  // Cells in drawing order. The list only grows, so a test clears it before each rendering it
  // wants to count.
  std::vector<TPoint> Drawn;

 protected:
  void DrawCellContent(TCanvas* canvas, int col, int row, TRect rect, TGridDrawState state) override {
    Drawn.push_back(Point(col, row));
    TBaseGrid::DrawCellContent(canvas, col, row, rect, state);
  }
};

class BaseGridTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    // The form owns the grid and frees it.
    base_ = new TCountingGrid(form_.get());
    base_->SetBounds(0, 0, 300, 150);
    base_->SetColCount(5);
    base_->SetRowCount(5);
    // Each text names its cell by column letter and row number: column 2, row 1 holds "c1". An
    // expected text therefore tells which cell was read.
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c) base_->SetCells(c, r, AnsiString(1, static_cast<char>('a' + c)) + IntToStr(r));
  }
  TCountingGrid* base_ = nullptr;
};

TEST_F(BaseGridTest, APlainCellReadsAndWritesLikeThePlatformCell) {
  EXPECT_FALSE(base_->HasCellProperties(2, 2));
  EXPECT_EQ(base_->BaseCell(2, 2), Point(2, 2));
  base_->SetCells(2, 2, "x");
  EXPECT_EQ(base_->RawCells(2, 2), "x");
  EXPECT_FALSE(base_->HasCellProperties(2, 2));
  // Columns and rows run from 0 to 4 here, so 9, 9 lies outside and raises instead of being
  // ignored.
  EXPECT_THROW(base_->SetCells(9, 9, "x"), EInvalidGridOperation);
}

TEST_F(BaseGridTest, AMergedBlockReadsAndWritesItsBaseCellAndSplitsBack) {
  // Column, row, width, height: the block covers columns 1 to 3 and rows 1 to 2.
  base_->MergeCells(1, 1, 3, 2);
  EXPECT_EQ(base_->GetCells(3, 2), "b1");
  base_->SetCells(2, 2, "x");
  EXPECT_EQ(base_->RawCells(1, 1), "x");
  // RawCells goes past the merge. The covered cell keeps its own text underneath, and that text is
  // what splitting brings back.
  EXPECT_EQ(base_->RawCells(2, 2), "c2");
  for (int c = 1; c <= 3; ++c)
    for (int r = 1; r <= 2; ++r) {
      EXPECT_TRUE(base_->IsMergedCell(c, r));
      EXPECT_EQ(base_->IsBaseCell(c, r), c == 1 && r == 1);
      EXPECT_EQ(base_->BaseCell(c, r), Point(1, 1));
    }
  // The span counts the cells beyond the base cell, so a block of 3 by 2 gives 2, 1. It can be
  // asked through a covered cell.
  EXPECT_EQ(base_->CellSpan(2, 1), Point(2, 1));
  EXPECT_FALSE(base_->IsMergedCell(4, 1));
  // Called on the far corner of the block, not its base cell, and still dissolves the whole block.
  base_->SplitCells(3, 2);
  EXPECT_EQ(base_->GetCells(3, 2), "d2");
  EXPECT_EQ(base_->GetCells(2, 2), "c2");
  EXPECT_FALSE(base_->IsMergedCell(1, 1));
}

TEST_F(BaseGridTest, ABlockReachingPastTheGridEndsAtItsEdgeAndBadMergesChangeNothing) {
  // Only columns and rows 3 and 4 exist from here on, so the effective span is 1, 1, while the
  // stored one remains 5 - 1 = 4.
  base_->MergeCells(3, 3, 5, 5);
  EXPECT_EQ(base_->CellSpan(3, 3), Point(1, 1));
  EXPECT_EQ(base_->GetCells(4, 4), "d3");
  EXPECT_EQ(base_->CellProperties(3, 3)->CellSpanX, 4);  // stored as given
  // One fault each: a negative column, a row past the end, a width of zero and a negative height.
  for (auto [c, r, w, h] : {std::array{-1, 0, 1, 1}, {0, 9, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, -2}})
    base_->MergeCells(c, r, w, h);  // refused: nothing changes
  EXPECT_FALSE(base_->HasCellProperties(0, 0));
}

TEST_F(BaseGridTest, AOneCellMergeIsNoBlockButUsesTheBlockRectangle) {
  // With nothing beyond the base cell the span is 0, 0, which is why the cell does not count as
  // merged.
  base_->MergeCells(2, 2, 1, 1);
  EXPECT_FALSE(base_->IsMergedCell(2, 2));
  EXPECT_EQ(base_->CellSpan(2, 2), Point(0, 0));
  TRect r = base_->MergedCellRect(2, 2);
  EXPECT_EQ(RectWidth(r), base_->ColWidths(2));
}

TEST_F(BaseGridTest, RowsInSameMergeNeedAVerticalBlockSharedInEveryColumn) {
  base_->MergeCells(1, 1, 1, 3);
  // Only column 1 has a block so far; columns without one do not speak against the answer.
  EXPECT_TRUE(base_->RowsInSameMerge(2, 3));
  EXPECT_FALSE(base_->RowsInSameMerge(3, 4));  // no block holds both
  base_->MergeCells(2, 1, 1, 2);
  // Column 2 now has one block on rows 1 and 2 and another on rows 3 and 4. Column 1 still joins
  // rows 2 and 3, but one column that parts them is enough for a no.
  base_->MergeCells(2, 3, 1, 2);
  EXPECT_TRUE(base_->RowsInSameMerge(1, 2));
  EXPECT_FALSE(base_->RowsInSameMerge(2, 3));  // column 2 puts them in different blocks
}

TEST_F(BaseGridTest, TheDisplayTextHookRunsOnlyBelowTheRowLimit) {
  int calls = 0;
  base_->OnGetDisplText = [&](TObject*, int, int, AnsiString& value) {
    ++calls;
    value = "<" + value + ">";
  };
  // No limit has been set yet, so the hook is assigned but not called.
  EXPECT_EQ(base_->GetCells(1, 1), "b1");
  EXPECT_EQ(calls, 0);
  // Row 1 is below the limit and goes through the hook; row 3 is past it and returns its stored
  // text.
  base_->SetDisplTextRowLimit(2);
  EXPECT_EQ(base_->GetCells(1, 1), "<b1>");
  EXPECT_EQ(base_->GetCells(1, 3), "b3");
}

TEST_F(BaseGridTest, TheUndoRecorderKeepsTheLastMaxLevelEdits) {
  TExtGridUndoRedo undo(nullptr);
  undo.MaxLevel = 2;
  base_->SetUndoRedo(&undo);
  EXPECT_EQ(undo.Grid(), base_);
  // The third edit pushes out the oldest, so "new2" moves to index 0.
  for (int i = 1; i <= 3; ++i) undo.RecordEdit(i, i, "old", "new" + IntToStr(i));
  ASSERT_EQ(undo.Items()->Count(), 2);
  EXPECT_EQ(static_cast<TUndoRedoItem*>(undo.Items()->Items(0))->Value, "new2");
  EXPECT_EQ(undo.Level(), 2);
  // Zero means no limit rather than no recording: the count goes from 2 to 3.
  undo.MaxLevel = 0;
  undo.RecordEdit(4, 4, "", "x");
  EXPECT_EQ(undo.Items()->Count(), 3);
  // The recorder is a local and dies before the grid, so the grid has to let go of it first.
  base_->SetUndoRedo(nullptr);
}

TEST_F(BaseGridTest, ABlockIsDrawnOncePerPaintAlsoWhenItsBaseCellIsScrolledAway) {
  base_->SetParent(form_.get());
  base_->MergeCells(1, 1, 2, 2);
  base_->Drawn.clear();
  RenderControl(base_);
  EXPECT_EQ(std::count(base_->Drawn.begin(), base_->Drawn.end(), Point(1, 1)), 1);
  // A covered cell never has its own content drawn; the block is drawn under its base cell's
  // coordinates.
  EXPECT_EQ(std::count(base_->Drawn.begin(), base_->Drawn.end(), Point(2, 2)), 0);
  base_->SetRowCount(40);
  base_->SetTopRow(2);  // the base row 1 is out of view, row 2 of the block is not
  base_->Drawn.clear();
  RenderControl(base_);
  // Drawn through the visible row 2, yet still reported as 1, 1, and only once although two of its
  // columns are in view.
  EXPECT_EQ(std::count(base_->Drawn.begin(), base_->Drawn.end(), Point(1, 1)), 1);
}

TEST_F(BaseGridTest, PropertiesOfCellsThatLeaveTheGridAreFreed) {
  // Asking for the properties creates them if the cell has none, whereas HasCellProperties only
  // looks.
  base_->CellProperties(4, 4)->FontSize = 12;
  base_->MergeCells(3, 3, 2, 2);
  // Shrinking to 3 by 3 removes rows and columns 3 and 4, and with them the whole block and the
  // cell with its own font size.
  base_->SetRowCount(3);
  base_->SetColCount(3);
  EXPECT_FALSE(base_->HasCellProperties(2, 2));  // the sanitizer build reports a leak otherwise
  base_->SetRowCount(5);
  EXPECT_FALSE(base_->HasCellProperties(4, 4));
}

}  // namespace
}  // namespace qz::gridtest
