// The grid model without window (counts, extents, options, current cell, stored extents) and on an
// off-screen form (geometry, hit tests, scroll range).
#include "datagrid/_sgrids.h"
#include "tests/datagrid/GridErrors.h"

#include "platform/classes/Filers.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"
#include "tests/support/SimulatedInput.h"

#include "tests/datagrid/GridWidths.h"

#include <gtest/gtest.h>

#include <utility>

namespace qz {
namespace {

using G = T_CustomGrid;

TOwned<T_StringGrid> NewGrid() { return TOwned<T_StringGrid>(new T_StringGrid(nullptr)); }

TEST(GridModel, CountsFixedCountsAndTheirErrors) {
  auto grid = NewGrid();
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(grid->Options(), G::DefaultOptions);
  grid->SetColCount(0);  // an order without columns; the fixed column goes with it
  EXPECT_EQ(grid->ColCount(), 0);
  EXPECT_EQ(grid->FixedCols(), 0);
  EXPECT_EQ(grid->LeftCol(), 0);  // column 0 is not scrolled away when columns come back
  grid->SetRowCount(1);  // no data row: the fixed row stays
  EXPECT_EQ(grid->FixedRows(), 1);
  grid->SetColCount(-4);
  EXPECT_EQ(grid->ColCount(), 0);
  grid->SetColCount(3);
  EXPECT_EQ(grid->FixedCols(), 1);  // cleared columns come back behind their fixed column
  EXPECT_EQ(grid->LeftCol(), 1);
  grid->SetRowCount(4);
  // Three of four is the most SetFixedRows takes, since it must stay below the row count. Two rows
  // then leave room for one fixed row, and growing back to four does not restore the three.
  grid->SetFixedRows(3);
  grid->SetRowCount(2);  // a fixed count cut by a count of 2 or more stays cut
  grid->SetRowCount(4);
  EXPECT_EQ(grid->FixedRows(), 1);
  // Two checks with different texts: -1 is no valid index at all, while 3 is refused because the
  // grid has just three columns and one must stay scrollable.
  EXPECT_EQ(GridErrorOf([&] { grid->SetFixedCols(-1); }), "Gitterindex außerhalb des zulässigen Bereichs"_a);
  EXPECT_EQ(GridErrorOf([&] { grid->SetFixedCols(3); }),
            "Die Anzahl fester Spalten muß kleiner sein als die Spaltenanzahl"_a);
  EXPECT_EQ(GridErrorOf([&] { grid->SetFixedRows(4); }),
            "Die Anzahl fester Zeilen muß kleiner sein als die Zeilenanzahl"_a);
  EXPECT_EQ(GridErrorOf([&] { grid->SetColWidths(3, 10); }), "Gitterindex außerhalb des zulässigen Bereichs"_a);
  EXPECT_EQ(GridErrorOf([&] { grid->SetRowHeights(-1, 10); }), "Gitterindex außerhalb des zulässigen Bereichs"_a);
  EXPECT_EQ(GridErrorOf([&] { grid->SetCurrentCell(false, 3, 1, true, true); }),
            "Gitterindex außerhalb des zulässigen Bereichs"_a);
}

TEST(GridModel, TheGridOwnsItsFiveEditorsAndIsDoubleBuffered) {
  auto grid = NewGrid();
  EXPECT_TRUE(grid->DoubleBuffered());
  ASSERT_EQ(grid->ComponentCount(), 5);
  EXPECT_EQ(grid->Components(0), grid->InplaceSecondEdit());
  EXPECT_EQ(grid->Components(1), grid->InplaceChoiceEdit());
  EXPECT_EQ(grid->Components(2), grid->InplaceFloatEdit());
  EXPECT_EQ(grid->Components(3), grid->InplaceGridEdit());
  EXPECT_EQ(grid->Components(4), grid->InplaceComboEdit());
}

TEST(GridModel, RowHeightsAreClampedAndTheSecondLineDoublesThem) {
  auto grid = NewGrid();
  int userHeights = 0;
  grid->OnUserHeigth = [&](TObject*) { ++userHeights; };
  // Heights stay within 24 and 300. The 10 becomes 24, the height the row already has, so nothing
  // is reported; the 500 becomes 300, a real change, which gives the single OnUserHeigth call
  // counted below.
  grid->SetRowHeights(2, 10);
  EXPECT_EQ(grid->GetRowHeights(2), 24);
  grid->SetRowHeights(2, 500);
  EXPECT_EQ(grid->GetRowHeights(2), 300);
  EXPECT_EQ(userHeights, 1);
  // Rows 1 to 4 go to 48, twice the default of 24, and row 2 loses its 300; the fixed row keeps
  // one line.
  grid->SetSecondLine(true);
  EXPECT_EQ(grid->GetRowHeights(0), 24);
  for (int r = 1; r < 5; ++r) EXPECT_EQ(grid->GetRowHeights(r), 48) << r;
  const int before = userHeights;
  grid->SetSecondLine(true);
  EXPECT_EQ(userHeights, before);
}

TEST(GridModel, OptionsAndReadOnly) {
  auto grid = NewGrid();
  // Row selection wins over the permanently shown editor: the second option is dropped on the way
  // in, and the selection reaches from column 1 to column 4 of the current row.
  grid->SetOptions({G::goRowSelect, G::goAlwaysShowEditor});
  EXPECT_EQ(grid->Options(), G::TGridOptions{G::goRowSelect});
  EXPECT_EQ(grid->GetSelection(), (TGridRect{1, 1, 4, 1}));

  const G::TGridOptions all = G::TGridOptions::FromMask(0x3FFF);
  grid->SetOptions(all);
  // Unlocking leaves row moving on, but moving columns and sizing columns or rows return only with
  // UnlockAddsColOptions set. The second SetGridReadOnly(false) shows that the setter works even
  // when the value is unchanged.
  grid->SetGridReadOnly(true);
  EXPECT_TRUE(grid->GridReadOnly());
  grid->SetGridReadOnly(false);
  EXPECT_TRUE(grid->Options().Contains(G::goRowMoving));
  for (auto o : {G::goColMoving, G::goColSizing, G::goRowSizing}) EXPECT_FALSE(grid->Options().Contains(o)) << o;
  grid->UnlockAddsColOptions = true;
  grid->SetGridReadOnly(false);
  for (auto o : {G::goColMoving, G::goColSizing, G::goRowSizing}) EXPECT_TRUE(grid->Options().Contains(o)) << o;
}

TEST(GridModel, CurrentCellHooks) {
  auto grid = NewGrid();
  std::vector<std::pair<int, int>> changed;
  // RowChanged gets the row before and the row reached, not the row asked for: the refused move to
  // row 4 arrives as {3, 3}. An index outside the grid throws before the hook runs, so two entries
  // are expected.
  grid->RowChanged = [&](TObject*, int from, int to) { changed.push_back({from, to}); };
  grid->SetCurrentCell(false, 2, 3, true, true);
  EXPECT_EQ(grid->Col(), 2);
  EXPECT_EQ(grid->Row(), 3);
  grid->OnSelectCell = [](TObject*, int, int, bool& can) { can = false; };
  grid->SetCurrentCell(false, 1, 4, true, true);  // refused, still told
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_THROW(grid->SetCurrentCell(false, 5, 1, true, true), EInvalidGridOperation);  // not told
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{1, 3}, {3, 3}}));
  grid->OnSelectCell = nullptr;
  grid->RowChanging = [](TObject*, int, int to) { return to != 4; };
  grid->SetRow(4);
  EXPECT_EQ(grid->Row(), 3);
}

// Rows and columns inserted or deleted in the middle keep the sizes of those behind them.
TEST(GridModel, ShiftLinesKeepsLaterExtentsAndTheCurrentRow) {
  auto grid = NewGrid();
  grid->SetRowCount(6);
  for (int r = 0; r < 6; ++r) grid->SetRowHeights(r, 30 + r);
  grid->SetCurrentCell(false, 1, 4, true, false);
  // The arguments are the index, the amount and true for rows. One row put in at 2 gets the
  // default 24 and pushes 32 to 35 down; the current row 4 lies behind it and becomes 5.
  grid->ShiftLines(2, 1, true);
  EXPECT_EQ(grid->RowCount(), 7);
  const int inserted[] = {30, 31, 24, 32, 33, 34, 35};
  for (int r = 0; r < 7; ++r) EXPECT_EQ(grid->GetRowHeights(r), inserted[r]) << r;
  EXPECT_EQ(grid->Row(), 5);
  // A negative amount deletes from the index on: rows 1 and 2, with 31 and 24, go, and the current
  // row 5 becomes 3.
  grid->ShiftLines(1, -2, true);
  const int deleted[] = {30, 32, 33, 34, 35};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(grid->GetRowHeights(r), deleted[r]) << r;
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_EQ(GridErrorOf([&] { grid->ShiftLines(4, -6, true); }), "Zu viele Zeilen oder Spalten gelöscht"_a);

  grid->SetColWidths(1, 11);
  grid->SetColWidths(2, 22);
  grid->ShiftLines(1, 1, false);
  EXPECT_EQ(grid->GetColWidths(1), 64);
  EXPECT_EQ(grid->GetColWidths(2), 11);
  EXPECT_EQ(grid->GetColWidths(3), 22);
}

TEST(GridModel, MovingColumnsAndRowsCarriesExtentsCellsAndTheCurrentCell) {
  auto grid = NewGrid();
  for (int c = 0; c < 5; ++c) {
    grid->SetColWidths(c, 10 + c);
    grid->SetCells(c, 1, AnsiString(1, static_cast<char>('a' + c)));
  }
  grid->SetCurrentCell(false, 3, 2, true, false);
  // Column 1 lands at index 3 and columns 2 and 3 step one to the left. The current cell stays
  // with its column, which goes from 3 to 2.
  grid->MoveColumn(1, 3);
  EXPECT_EQ(grid->GetColWidths(3), 11);
  EXPECT_EQ(grid->GetColWidths(2), 13);
  EXPECT_EQ(grid->GetRows(1)->CommaText(), "a,c,d,b,e");
  EXPECT_EQ(grid->Col(), 2);
  grid->SetCells(0, 4, "vier");
  // Moving row 4 up to 1 pushes rows 1 to 3 down by one, so the current row 2 becomes 3. Deleting
  // row 1 then takes "vier" away and brings the "a" back up.
  grid->MoveRow(4, 1);
  EXPECT_EQ(grid->GetCells(0, 1), "vier");
  EXPECT_EQ(grid->GetCells(0, 2), "a");
  EXPECT_EQ(grid->Row(), 3);
  grid->DeleteRow(1);
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(grid->GetCells(0, 1), "a");
}

TEST(GridModel, StoredExtentsRoundTripAndTakeOnlyTheirCount) {
  auto grid = NewGrid();
  grid->SetColWidths(2, 99);
  grid->SetRowHeights(3, 1000);
  TMemoryStream stream;
  {
    // DefineProperties writes the properties without an end mark, so WriteListEnd adds the one
    // ReadProperties stops at. The block destroys the writer, which flushes its buffer, before the
    // stream is rewound.
    TWriter writer(&stream, 4096);
    grid->DefineProperties(&writer);
    writer.WriteListEnd();
  }
  auto copy = NewGrid();
  copy->SetColCount(3);  // a longer list than the grid has columns: the rest is skipped
  stream.SetPosition(0);
  TReader reader(&stream, 4096);
  reader.ReadProperties(copy.get());
  EXPECT_EQ(copy->GetColWidths(2), 99);
  EXPECT_EQ(copy->GetRowHeights(3), 300);
  EXPECT_EQ(copy->GetRowHeights(4), 24);

  auto none = NewGrid();
  TMemoryStream empty;
  {
    // A grid with default extents stores nothing. No list end is written here, since its byte
    // would make the size differ from 0.
    TWriter writer(&empty, 4096);
    none->DefineProperties(&writer);
  }
  EXPECT_EQ(empty.Size(), 0);
}

// The form owns the grid, so grid_ is a plain pointer, valid as long as form_ holds the form.
// SetUp leaves the form hidden; tests that need scroll bars or mouse input show it themselves.
class GridOnForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitGui(); }
  void SetUp() override {
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBorderStyle(bsNone);
    form_->SetClientSize(400, 300);
    grid_ = new T_StringGrid(form_.get());
    grid_->SetBounds(0, 0, 300, 241);
    grid_->SetParent(form_.get());
  }
  TOwned<TForm> form_;
  T_StringGrid* grid_ = nullptr;
};

// Default extents: columns 64 + 1 line, rows 24 + 1 line, one fixed column and row.
TEST_F(GridOnForm, CellRectanglesAndHitTests) {
  grid_->SetRowCount(100);
  EXPECT_EQ(grid_->CellRect(0, 0), (TRect{0, 0, 64, 24}));
  // Two columns of 65 and three rows of 25 lie before it: 130 and 75, plus 64 by 24 for the cell
  // without its line.
  EXPECT_EQ(grid_->CellRect(2, 3), (TRect{130, 75, 194, 99}));
  EXPECT_EQ(grid_->CellAtPoint(140, 80), (TGridCoord{2, 3}));
  grid_->SetColCount(3);
  EXPECT_EQ(grid_->CellAtPoint(250, 80), (TGridCoord{-1, -1}));
  grid_->SetTopRow(10);
  EXPECT_EQ(grid_->CellRect(1, 5), TRect{});  // scrolled away
  EXPECT_EQ(grid_->CellRect(0, 0), (TRect{0, 0, 64, 24}));
  EXPECT_EQ(grid_->CellRect(1, 10), (TRect{65, 25, 129, 49}));
  EXPECT_EQ(grid_->CellAtPoint(70, 30), (TGridCoord{1, 10}));
  grid_->SetColWidths(1, -1);  // hidden
  EXPECT_EQ(grid_->CellAtPoint(70, 30), (TGridCoord{2, 10}));
}

TEST_F(GridOnForm, VerticalScrollRangeFollowsTheRowsAndTheUpdateLocks) {
  form_->Show();
  grid_->SetRowCount(100);
  HWND h = grid_->Handle();
  int minPos = -1, maxPos = -1;
  GetScrollRange(h, SB_VERT, &minPos, &maxPos);
  // While there are rows to scroll, the bar runs from 0 to 127 and the top row, less the one fixed
  // row, is scaled to it: top row 50 gives 49 of maxTop - 1 steps.
  EXPECT_EQ(maxPos, 127);
  const int maxTop = grid_->MaxTopLeft().Y;
  grid_->SetTopRow(50);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), MulDiv(49, 127, maxTop - 1));
  grid_->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(grid_->TopRow(), 51);
  grid_->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);  // no thumb tracking
  EXPECT_EQ(grid_->TopRow(), 51);
  grid_->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  EXPECT_EQ(grid_->TopRow(), 1);
  grid_->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(grid_->TopRow(), maxTop);

  grid_->Canvas()->Lock();
  grid_->Canvas()->Lock();
  grid_->SetRowCount(3);  // the range stays while the canvas holds two locks
  GetScrollRange(h, SB_VERT, &minPos, &maxPos);
  EXPECT_EQ(maxPos, 127);
  EXPECT_EQ(grid_->TopRow(), 1);  // pulled back all the same
  grid_->Canvas()->Unlock();
  grid_->Canvas()->Unlock();
  // The next count change after the unlocks brings the range up to date: four rows fit, so it is
  // 0.
  grid_->SetRowCount(4);
  GetScrollRange(h, SB_VERT, &minPos, &maxPos);
  EXPECT_EQ(maxPos, 0);
}

TEST_F(GridOnForm, LineStepsSkipHiddenColumns) {
  form_->Show();
  grid_->SetColCount(10);
  grid_->SetColWidths(2, -1);
  grid_->SetColWidths(3, -1);
  grid_->Perform(WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(grid_->LeftCol(), 4);
  grid_->Perform(WM_HSCROLL, SB_LINELEFT, 0);
  EXPECT_EQ(grid_->LeftCol(), 1);
}

TEST_F(GridOnForm, BorderStyleGivesAClientEdgeOrAPlainBorder) {
  form_->Show();
  auto edges = [&] {
    const bool client = GetWindowLong(grid_->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE;
    const bool border = GetWindowLong(grid_->Handle(), GWL_STYLE) & WS_BORDER;
    return std::pair{client, border};
  };
  EXPECT_EQ(edges(), std::pair(true, false));
  grid_->SetCtl3D(false);
  EXPECT_EQ(edges(), std::pair(false, true));
  grid_->SetBorderStyle(bsNone);
  EXPECT_EQ(edges(), std::pair(false, false));
}

// One column wider than the grid scrolls by pixels: by the width of "0", by a page, to the thumb, to either
// end (the left end is offset 0).
TEST_F(GridOnForm, AOneColumnGridScrollsByPixels) {
  form_->Show();
  grid_->SetColCount(1);
  grid_->SetFixedCols(0);
  grid_->SetColWidths(0, 1000);
  const int space = grid_->ClientWidth();
  // The canvas must have the grid's font before "0" is measured, or the line step would be
  // compared with another font's width.
  grid_->Canvas()->Font()->Assign(grid_->Font());
  const int zero = grid_->Canvas()->TextWidth("0");
  struct Step {
    int code;
    int offset;
  };
  // Each step starts at the offset the one before left: zero + space, less zero, gives space. The
  // right end is 1000 - space, and neither a page beyond it nor a line before 0 moves further.
  // Tracking the thumb at 50 does nothing; letting it go at 50 sets the offset.
  const Step steps[] = {{SB_LINERIGHT, zero},    {SB_PAGERIGHT, zero + space}, {SB_LINELEFT, space},
                        {SB_RIGHT, 1000 - space}, {SB_PAGERIGHT, 1000 - space}, {SB_LEFT, 0},
                        {SB_LINELEFT, 0},         {MAKEWPARAM(SB_THUMBTRACK, 50), 0},
                        {MAKEWPARAM(SB_THUMBPOSITION, 50), 50}};
  for (const Step& step : steps) {
    grid_->Perform(WM_HSCROLL, step.code, 0);
    EXPECT_EQ(grid_->ColOffset(), step.offset) << step.code;
  }
}

// What the columns take with their lines, plus the room left for a scroll bar that is not shown.
TEST_F(GridOnForm, FittingFillsTheClientWidthExactly) {
  form_->Show();
  grid_->SetColWidths(2, 33);
  grid_->SetColWidths(3, 101);
  grid_->FitColumnsToWidth(-1, false);  // nothing before column -1
  EXPECT_EQ(grid_->GetColWidths(2), 33);
  // The extra pixels change the sum to be spread, so rounding falls differently each time; no
  // pixel may be lost or left over. Columns 2 and 3 start from the widths the last round left.
  for (int extra : {0, 1, -1, 37}) {
    grid_->SetColWidths(4, 64 + extra);
    grid_->FitColumnsToWidth(-1, true);
    EXPECT_EQ(UsedWidth(*grid_), grid_->ClientWidth()) << extra;
    EXPECT_EQ(grid_->GetColWidths(1), 64) << extra;  // the first scrollable column is not scaled
    for (int c = 2; c < 5; ++c) EXPECT_GE(grid_->GetColWidths(c), 15) << c;
  }
  grid_->SetColWidths(1, 1000);  // alone wider than the grid: the others get the minimum
  grid_->FitColumnsToWidth(1, true);
  for (int c = 2; c < 5; ++c) EXPECT_EQ(grid_->GetColWidths(c), 15) << c;
  // Columns 2 to 4 cannot go below 15, so the total only fits because column 1 gives up its 1000.
  EXPECT_EQ(UsedWidth(*grid_), grid_->ClientWidth());
}

TEST_F(GridOnForm, DraggingAColumnBoundaryRefitsOrIsRefused) {
  grid_->SetOptions(grid_->Options() + G::TGridOptions{G::goColSizing});
  grid_->SetColCount(4);
  form_->Show();
  grid_->FitColumnsToWidth(-1, true);
  const HWND h = grid_->Handle();
  auto drag = [&](int from, int to) {
    MouseAt(h, {from, 10}, MouseAction::Down);
    MouseAt(h, {to, 10}, MouseAction::Move);
    MouseAt(h, {to, 10}, MouseAction::Up);
  };
  const int boundary = grid_->CellRect(1, 0).right;
  drag(boundary, boundary - 20);  // narrowing column 1
  // 64 less the 20 dragged; the columns behind take up the 20, so the sum is again the client
  // width.
  EXPECT_EQ(grid_->GetColWidths(1), 44);
  EXPECT_EQ(UsedWidth(*grid_), grid_->ClientWidth());
  // The columns behind are put at 10, below the 15 that fitting keeps, before column 1 is pulled
  // 30 wider; it stays at 44.
  grid_->SetColWidths(2, 10);
  grid_->SetColWidths(3, 10);
  drag(grid_->CellRect(1, 0).right, grid_->CellRect(1, 0).right + 30);  // widening: refused
  EXPECT_EQ(grid_->GetColWidths(1), 44);
}

}  // namespace
}  // namespace qz
