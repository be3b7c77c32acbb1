// Cell selection over merged cells, the hit tests of the mouse, and borders dropped at a new place.
#include "TableFixture.h"

#include <tuple>
#include <vector>

namespace qz::test {
namespace {

// Exercises a table's cell selection, hit tests and border dragging against the geometry of its
// last layout. A table is laid out directly at width 200, then either selected and read back as
// bounds, or probed at pixels taken from its FormattingInfo. Those pixels and widths describe the
// last layout only, so Format has to run again after a change of width, text or padding and before
// new positions are read. The mouse fixture further down builds on the same helpers: it hands
// press, move and release to the table itself and reads the outcome through the same bounds and
// widths.
class TableSelection : public TableFixture {
 protected:
  TRFTableItemInfo* Laid(int rows, int cols) {
    TRFTableItemInfo* table = InsertTable(rows, cols);
    Format(table);
    return table;
  }
  static void Format(TRFTableItemInfo* table) {
    table->FormatTable(200, table->FormattingInfo.get(), nullptr, true, false);
  }
  using Bounds = std::tuple<int, int, int, int>;  // top row, left column, column count, row count
  // The corners as selected, not widened by merged cells. The bounds start at -1 so that a failed
  // call can't pass for a selection at (0, 0); EXPECT is used because ASSERT can't stand in a
  // function that returns a value. The false means that an edited cell does not answer in place of
  // a selection.
  static Bounds Corners(TRFTableItemInfo* table) {
    Bounds b{-1, -1, -1, -1};
    EXPECT_TRUE(table->GetSelectionBounds(false, std::get<0>(b), std::get<1>(b), std::get<2>(b), std::get<3>(b)));
    return b;
  }
  // Same order of values as Corners, but stretched to take in merged cells that reach over the
  // edge of the selection.
  static Bounds Full(TRFTableItemInfo* table) {
    Bounds b{-1, -1, -1, -1};
    EXPECT_TRUE(table->GetFullSelectionBounds(false, std::get<0>(b), std::get<1>(b), std::get<2>(b), std::get<3>(b)));
    return b;
  }
  // The widths asked for, not those laid out. Every slot of the row is dereferenced, so the row
  // must hold no slot covered by a merged cell.
  static std::vector<int> BestWidths(TRFTableItemInfo* table, int row) {
    std::vector<int> widths;
    for (int c = 0; c < table->ColCount(); ++c) widths.push_back(table->Cells(row, c)->BestWidth);
    return widths;
  }
  // The widths the last layout gave the columns; a changed BestWidth shows here only after another
  // Format.
  static std::vector<Integer> ColWidths(TRFTableItemInfo* table) {
    std::vector<Integer> widths;
    for (int c = 0; c < table->ColCount(); ++c) widths.push_back(table->FormattingInfo->ColWidths[c]);
    return widths;
  }
};

TEST_F(TableSelection, RowsOverAMergedCellAndTheTwoKindsOfBounds) {
  TRFTableItemInfo* table = Laid(4, 3);
  table->MergeCells(1, 1, 1, 2, false);  // (1, 1) spans rows 1 and 2
  table->SelectRows(2, 1);
  EXPECT_TRUE(table->StateFlags.Contains(rftsCellsSelected));
  EXPECT_TRUE(table->IsCellSelected(2, 0));
  EXPECT_TRUE(table->IsCellSelected(1, 1)) << "the merged cell reaches into the row";
  EXPECT_TRUE(table->Cells(1, 1)->State[dsWholeSelected]);
  EXPECT_FALSE(table->IsCellSelected(1, 0));
  EXPECT_FALSE(table->Cells(1, 0)->State[dsWholeSelected]);
  EXPECT_EQ(Corners(table), (Bounds{2, 0, 3, 1})) << "the corners span only row 2";
  EXPECT_EQ(Full(table), (Bounds{1, 0, 3, 2})) << "the edge's merged cell widens it";
  table->ClearCellSelection();
  EXPECT_FALSE(table->IsCellSelected(2, 0));
  EXPECT_FALSE(table->Cells(1, 1)->State[dsWholeSelected]);
  int top = 0, left = 0, cols = 0, rows = 0;
  EXPECT_FALSE(table->GetSelectionBounds(false, top, left, cols, rows));
}

// SelectCells takes a start cell and signed distances in rows and columns: (3, 2) with -3 and -2
// ends at (0, 0), and the bounds still come out as top left corner plus counts.
TEST_F(TableSelection, ColumnsAndBackwardDragsAreNormalised) {
  TRFTableItemInfo* table = Laid(4, 3);
  table->SelectCols(1, 2);
  EXPECT_EQ(Corners(table), (Bounds{0, 1, 2, 4}));
  table->SelectCells(3, 2, -3, -2);  // from the bottom-right cell to the top-left one
  EXPECT_EQ(Corners(table), (Bounds{0, 0, 3, 4}));
  EXPECT_EQ(Full(table), (Bounds{0, 0, 3, 4}));
  // 3 + 1 is row 4, one past the last row of the four, which is refused with an exception.
  EXPECT_THROW(table->SelectCells(3, 2, 1, 0), ERichFlowError);
}

TEST_F(TableSelection, StartingASelection) {
  TRFTableItemInfo* table = Laid(2, 2);
  SetText(table->Cells(0, 0), "start");
  SetText(table->Cells(1, 1), "other");
  Format(table);
  // Both cells get a text selection first, so that the press below can show which one keeps it and
  // which one loses it.
  for (TRFTableCellData* cell : {table->Cells(0, 0), table->Cells(1, 1)}) {
    cell->SelectAll();
    ASSERT_TRUE(cell->SelectionExists(false));
  }
  ASSERT_TRUE(table->StartCellSelection(0, 0, false));
  EXPECT_TRUE(table->MouseSelecting);
  EXPECT_FALSE(table->StateFlags.Contains(rftsCellsSelected)) << "a mouse press only prepares";
  EXPECT_TRUE(table->Cells(0, 0)->SelectionExists(false)) << "the start cell keeps its text selection";
  EXPECT_FALSE(table->Cells(1, 1)->SelectionExists(false));
  // With true the cell is selected at once and no mouse drag is pending, the reverse of the press
  // above.
  ASSERT_TRUE(table->StartCellSelection(1, 0, true));
  EXPECT_TRUE(table->IsCellSelected(1, 0));
  EXPECT_FALSE(table->MouseSelecting);
  table->Options.Include(rftoNoCellSelect);
  EXPECT_FALSE(table->StartCellSelection(0, 0, false));
  // A selection whose start went away is dropped when asked for.
  table->Options.Exclude(rftoNoCellSelect);
  table->SelStartRow = -1;
  int top = 0, left = 0, cols = 0, rows = 0;
  EXPECT_FALSE(table->GetSelectionBounds(false, top, left, cols, rows));
  EXPECT_FALSE(table->StateFlags.Contains(rftsCellsSelected));
  // Without a selection the edited cell answers for it when asked to.
  table->Cells(1, 1)->EditorData = Data();
  // The true lets the cell with EditorData stand in as a 1 x 1 selection. The document is only
  // lent to the cell as its editor and is taken back at the end of the test.
  EXPECT_TRUE(table->GetSelectionBounds(true, top, left, cols, rows));
  EXPECT_EQ((Bounds{top, left, cols, rows}), (Bounds{1, 1, 1, 1}));
  table->Cells(1, 1)->EditorData = nullptr;
}

TEST_F(TableSelection, StructureChangesLeaveNoSelectionOutsideTheGrid) {
  TRFTableItemInfo* table = Laid(4, 2);
  table->SelectRows(3, 1);
  // Row 3 is selected and row 2 deleted, so the selected row itself survives, yet the selection
  // goes.
  table->DeleteRows(2, 1, false);
  EXPECT_FALSE(table->StateFlags.Contains(rftsCellsSelected)) << "deleting clears the selection";
  // Three rows are left, so the two new ones become rows 3 and 4. Undo takes both away again, and
  // with them row 4, on which the selection stands.
  table->InsertRows(3, 2, -1);
  table->SelectRows(4, 1);
  ed_->Undo();
  ASSERT_EQ(table->RowCount(), 3);
  EXPECT_FALSE(table->IsCellSelected(2, 0)) << "the corners went with the undone rows";
  EXPECT_FALSE(table->StateFlags.Contains(rftsCellsSelected));
}

TEST_F(TableSelection, HitTests) {
  TRFTableItemInfo* table = Laid(2, 2);  // no borders, spacing 2, padding 1
  const TRFTableItemFormattingInfo& info = *table->FormattingInfo;
  const TRFTableCellData* cell = table->Cells(1, 1);
  int row = -1, col = -1;
  // This hit also leaves (1, 1) as the cached cell, which the next call, nearer the cell's edge,
  // relies on.
  EXPECT_TRUE(table->GetCellAt(cell->Left + 3, cell->Top + 3, row, col));
  EXPECT_EQ(std::pair(row, col), std::pair(1, 1));
  EXPECT_TRUE(table->GetCellAt(cell->Left + 1, cell->Top + 1, row, col)) << "the cached cell, its edge pixel";
  EXPECT_FALSE(table->GetCellAt(cell->Left - 1, cell->Top + 3, row, col)) << "the spacing";
  EXPECT_FALSE(table->IsOnCellContent(cell, cell->Left, cell->Top + 3)) << "the padding";
  EXPECT_TRUE(table->IsOnCellContent(cell, cell->Left + 1, cell->Top + 3));
  // The spacing of 2 lies just before the start of column 1, so the border's line is taken one
  // pixel before that start.
  const Integer middle = info.ColStarts[1] - 1, w = info.TableWidth;
  struct BorderCase {
    Integer X;
    int Border;
    Integer PrevStart, BorderX;
  };
  // A border is hit up to 2 pixels from its line: middle + 2 hits, middle + 3 misses. The left
  // outer line is at 1, so 0 and 3 hit, and the right one at w - 1. Points outside the table miss
  // even within that reach, as -1 and w + 1 do, both 2 pixels from an outer line. The left border
  // has no column before it and reports -1 as the previous start.
  const std::vector<BorderCase> cases = {
      {middle - 2, 1, info.ColStarts[0], middle}, {middle + 2, 1, info.ColStarts[0], middle},
      {middle + 3, -1, 0, 0}, {0, 0, -1, 1}, {3, 0, -1, 1}, {w - 1, 2, info.ColStarts[1], w - 1}, {w + 1, -1, 0, 0},
      {-1, -1, 0, 0}};
  for (const BorderCase& c : cases) {
    SCOPED_TRACE(c.X);
    Integer prev = 0, x = 0;
    const int border = table->GetColBorderAt(c.X, prev, x);
    EXPECT_EQ(border, c.Border);
    // The two positions are compared only for a hit; the zeros in the cases that miss are fillers.
    if (border >= 0) {
      EXPECT_EQ(std::pair(prev, x), std::pair(c.PrevStart, c.BorderX));
    }
  }
  Integer prev = 0, y = 0;
  EXPECT_EQ(table->GetRowBorderAt(info.RowStarts[1] - 1, prev, y), 1);
  EXPECT_EQ(table->GetColAt(info.ColStarts[1]), 1);
  EXPECT_EQ(table->GetColAt(info.ColStarts[1] - 1), -1);
  // The pixel at start plus height still counts as the row, so the lower end of the range is
  // inclusive.
  EXPECT_EQ(table->GetRowAt(info.RowStarts[0] + info.RowHeights[0]), 0);
}

TEST_F(TableSelection, DroppingAColumnBorderMovesOnlyIt) {
  for (const bool keepTotal : {true, false}) {
    SCOPED_TRACE(keepTotal);
    TRFTableItemInfo* table = InsertTable(1, 3);
    for (int c = 0; c < 3; ++c) table->Cells(0, c)->BestWidth = 50;
    Format(table);
    const Integer width = table->FormattingInfo->TableWidth;
    Integer prev = 0, borderX = 0;
    ASSERT_EQ(table->GetColBorderAt(table->FormattingInfo->ColStarts[1] - 1, prev, borderX), 1);
    // borderX - prev is the border's present distance from the start of column 0, so adding 10
    // asks for a column 10 pixels wider: 50 becomes 60.
    table->ResizeColumn(0, borderX - prev + 10, keepTotal);
    Format(table);
    if (keepTotal) {
      // The neighbour pays for the gain, 50 - 10 = 40, and the sum stays 150; without keepTotal
      // the neighbour keeps 50 and the table grows by 10.
      EXPECT_EQ(ColWidths(table), (std::vector<Integer>{60, 40, 50}));
      EXPECT_EQ(table->FormattingInfo->TableWidth, width);
    } else {
      EXPECT_EQ(ColWidths(table), (std::vector<Integer>{60, 50, 50}));
      EXPECT_EQ(table->FormattingInfo->TableWidth, width + 10);
    }
    ed_->Undo();
    EXPECT_EQ(BestWidths(table, 0), (std::vector<int>{50, 50, 50})) << "one undo step";
    Data()->Clear();
  }
}

TEST_F(TableSelection, ResizedCellsOverMergesPercentsAndMinimums) {
  TRFTableItemInfo* table = Laid(2, 3);
  table->MergeCells(0, 0, 2, 1, false);  // (0, 0) spans columns 0 and 1
  // Negative widths are percentages: -30 asks for 30 %.
  table->Cells(1, 1)->BestWidth = -30;
  Format(table);
  ASSERT_TRUE(table->Rows->IsPercentCol(1));
  table->ResizeColumn(1, 1, true);
  EXPECT_EQ(table->Cells(1, 1)->BestWidth, -1) << "a percentage, never 0 %";
  EXPECT_EQ(table->Cells(0, 0)->BestWidth, 0) << "the column has unspanned cells";
  // Laid out no more since: the shared width is unknown (0) and the widths stay.
  table->ResizeColumn(1, 80, true);
  EXPECT_EQ(table->Cells(1, 1)->BestWidth, -1);
  // A column dragged narrower than its content keeps its content minimum.
  SetText(table->Cells(1, 2), "WWWWWWWW");
  Format(table);
  const Integer minimum = table->Rows->GetMinColWidth(2, nullptr);
  table->ResizeColumn(2, 3, true);
  // The cell stores the narrow width as asked; it is the layout after it that holds the column at
  // its content minimum.
  EXPECT_EQ(table->Cells(1, 2)->BestWidth, 1);
  Format(table);
  EXPECT_GE(table->FormattingInfo->ColWidths[2], minimum);
  // Rows: the unspanned cells of the row take the height.
  table->ResizeRow(0, 40);
  // (0, 0) spans columns but not rows, so it takes the height like (0, 2). Both store 37 of the 40
  // given, and the row is laid out at 37.
  EXPECT_EQ(table->Cells(0, 0)->BestHeight, 40 - 2 - (1 + 0));
  EXPECT_EQ(table->Cells(0, 2)->BestHeight, 37);
  Format(table);
  EXPECT_EQ(table->FormattingInfo->RowHeights[0], 37);
}

// Hands mouse events to the table's own handlers in table coordinates, bypassing the window. Its
// Laid hides the inherited one to remember the table, and has to run before the other helpers,
// which dereference table_.
class TableMouse : public TableSelection {
 protected:
  TRFTableItemInfo* Laid(int rows, int cols) {
    table_ = TableSelection::Laid(rows, cols);
    return table_;
  }
  // The middle of a row (column) in table coordinates.
  Integer RowMiddle(int row) const { return table_->FormattingInfo->RowStarts[row] + 3; }
  // Three pixels into the column is enough: the border's line lies one pixel before the start, so
  // this point is 4 away and beyond the 2 pixel reach of a border hit.
  Integer ColMiddle(int col) const { return table_->FormattingInfo->ColStarts[col] + 3; }
  void Down(Integer x, Integer y, TMouseButton button = mbLeft, TShiftState shift = {ssLeft}) {
    table_->ItemMouseDownAt(button, shift, x, y, 1, Data());
  }
  // The left button counts as held unless told otherwise, which makes a move a drag; tests of
  // plain hovering pass an empty shift state.
  void Move(Integer x, Integer y, TShiftState shift = {ssLeft}) { table_->ItemMouseMoveAt(shift, x, y, 1, Data()); }
  void Up(Integer x, Integer y, TMouseButton button = mbLeft) { table_->ItemMouseUpAt(button, {}, x, y, 1, Data()); }
  TRFTableItemInfo* table_ = nullptr;
};

TEST_F(TableMouse, OuterBordersSelectRowsAndColumns) {
  Laid(3, 3);
  Down(1, RowMiddle(1));
  EXPECT_EQ(Corners(table_), (Bounds{1, 0, 3, 1}));
  Down(ColMiddle(2), 1);
  EXPECT_EQ(Corners(table_), (Bounds{0, 2, 1, 3}));
  // The earlier selection has to go first, or its flag would still be set when the press without
  // rftoColSelect is checked.
  table_->ClearCellSelection();
  table_->Options.Exclude(rftoColSelect);
  Down(ColMiddle(2), 1);
  EXPECT_FALSE(table_->StateFlags.Contains(rftsCellsSelected));
}

TEST_F(TableMouse, CursorsOverBordersOnlyResizeInAnEditor) {
  Laid(2, 2);
  const Integer inner = table_->FormattingInfo->ColStarts[1] - 1;
  const std::vector<std::tuple<Integer, Integer, TCursor>> cases = {
      {inner, RowMiddle(0), crHSplit}, {ColMiddle(0), table_->FormattingInfo->RowStarts[1] - 1, crVSplit},
      {1, RowMiddle(1), crRFSelectRow}, {ColMiddle(1), 1, crRFSelectCol}};
  for (auto [x, y, cursor] : cases) {
    Move(x, y, {});
    EXPECT_EQ(ed_->Cursor(), cursor) << x << "," << y;
  }
  ed_->SetReadOnly(true);
  Move(inner, RowMiddle(0), {});
  EXPECT_EQ(ed_->Cursor(), crArrow) << "no sizing in a read-only editor";
}

// Without Shift the neighbouring column gives up what the dragged one gains; with Shift it keeps
// its width and the table grows.
TEST_F(TableMouse, DraggingABorderResizesOnRelease) {
  for (const bool shift : {false, true}) {
    SCOPED_TRACE(shift);
    Laid(1, 2);
    for (int c = 0; c < 2; ++c) table_->Cells(0, c)->BestWidth = 50;
    Format(table_);
    const Integer width = table_->FormattingInfo->TableWidth, inner = table_->FormattingInfo->ColStarts[1] - 1;
    // The press is one pixel right of the border's line and the release 11 right of it, so the
    // column gains 10: the offset of the grip is not added to the width.
    Down(inner + 1, RowMiddle(0), mbLeft, shift ? TShiftState{ssLeft, ssShift} : TShiftState{ssLeft});
    EXPECT_TRUE(Data()->HasMouseCapture(
        TCustomRFFormattedData::TRFMouseCaptureHandler(table_, &TRFTableItemInfo::DrawResizeLine)));
    EXPECT_FALSE(table_->ItemMouseMoveAt({ssLeft}, inner + 5, RowMiddle(0), 1, Data())) << "the capture draws";
    Up(inner + 11, RowMiddle(0));
    EXPECT_FALSE(Data()->HasMouseCapture(
        TCustomRFFormattedData::TRFMouseCaptureHandler(table_, &TRFTableItemInfo::DrawResizeLine)));
    Format(table_);
    EXPECT_EQ(ColWidths(table_), (std::vector<Integer>{60, shift ? 50 : 40}));
    EXPECT_EQ(table_->FormattingInfo->TableWidth, shift ? width + 10 : width);
    // Dropped where it was picked up: nothing changes.
    ed_->ClearUndo();
    Down(inner, RowMiddle(0));
    Up(inner, RowMiddle(0));
    EXPECT_EQ(ed_->EditData()->UndoList->Count(), 0);
    Data()->Clear();
  }
}

// The drag selects the rectangle from the start cell to the cell under the mouse. Release ends the
// drag state, which is separate from the flag for selected cells.
TEST_F(TableMouse, DraggingOverCellsSelectsThem) {
  Laid(2, 2);
  const TRFTableCellData* last = table_->Cells(1, 1);
  Down(ColMiddle(0), RowMiddle(0));
  EXPECT_TRUE(table_->MouseSelecting);
  EXPECT_EQ(std::pair(table_->ActiveRow, table_->ActiveCol), std::pair(0, 0));
  Move(last->Left + 3, last->Top + 3);
  EXPECT_EQ(Corners(table_), (Bounds{0, 0, 2, 2}));
  Move(ColMiddle(0), RowMiddle(0));
  EXPECT_FALSE(table_->StateFlags.Contains(rftsCellsSelected)) << "back on the start cell";
  Up(ColMiddle(0), RowMiddle(0));
  EXPECT_FALSE(table_->MouseSelecting);
}

TEST_F(TableMouse, OnlyTheContentReachesTheCellDocument) {
  Laid(1, 2);
  table_->Options.Exclude(rftoEditing);  // a click on an editable table's cell opens its editor instead
  // With a padding of 5, Left + 2 is on the cell but beside its content and Left + 6 is on the
  // content. The layout has to follow before the cell's position is read.
  table_->CellHPadding = 5;
  Format(table_);
  TRFTableCellData* cell = table_->Cells(0, 1);
  const Integer y = cell->Top + 3;
  Down(cell->Left + 2, y);  // on the cell, in its padding
  // A press in the padding still makes the cell the active one, though its document starts no
  // selection.
  EXPECT_EQ(std::pair(table_->ActiveRow, table_->ActiveCol), std::pair(0, 1));
  EXPECT_FALSE(cell->State[dsMakingSelection]);
  Up(cell->Left + 2, y);
  Down(cell->Left + 6, y);
  EXPECT_TRUE(cell->State[dsMakingSelection]);
  Up(cell->Left + 6, y);
}

TEST_F(TableMouse, RightClickCollapsesTheDocumentsSelectionOntoTheTable) {
  Laid(1, 2);
  ed_->Options |= rfoRClickDeselects;
  // Selects the first three characters of item 0, a range that lies wholly outside the table.
  Data()->SetSelectionBounds(0, 1, 0, 4);
  Up(ColMiddle(1), RowMiddle(0), mbRight);
  int startNo = 0, startOffs = 0, endNo = 0, endOffs = 0;
  Data()->GetItemSelectionBounds(startNo, startOffs, endNo, endOffs);
  // Start and end coincide on item 1, so the selection is empty. Bounds serves here only as a
  // tuple of four numbers, not as rows and columns.
  EXPECT_EQ((Bounds{startNo, startOffs, endNo, endOffs}), (Bounds{1, 1, 1, 1}));
}

}  // namespace
}  // namespace qz::test
