// Structure of the advanced grid: inserting, removing and moving columns with their cells, widths and
// properties; moving rows under a floating footer; removing rows and the selected rows; the update counts.
#include "tests/grid/GridTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace qz::gridtest {
namespace {

class ExtStringGridColumnsTest : public GridTest {
 protected:
  // The colour drawn in the middle of a cell, and a colour in the same form.
  std::uint32_t DrawnColor(int col, int row) {
    const TRect r = grid_->CellRect(col, row);
    return RenderControl(grid_).at((r.left + r.right) / 2, (r.top + r.bottom) / 2) & 0xFFFFFF;
  }
  static std::uint32_t Rgb(TColor c) {
    const COLORREF v = ColorToRGB(c);
    return (GetRValue(v) << 16) | (GetGValue(v) << 8) | GetBValue(v);
  }
};

TEST_F(ExtStringGridColumnsTest, InsertedColumnsAreEmptyAndTheOthersMoveRightWithTheirCells) {
  grid_->CellProperties(2, 1)->SetBrushColor(clRed);
  grid_->SetCells(2, 1, "30");
  grid_->InsertCols(1, 2);
  EXPECT_EQ(grid_->ColCount(), 6);
  EXPECT_EQ(grid_->Cells(0, 1), "Fliesen");
  EXPECT_EQ(grid_->Cells(1, 1), "");
  EXPECT_EQ(grid_->Cells(2, 1), "");
  EXPECT_FALSE(grid_->HasCellProperties(1, 1));
  EXPECT_EQ(grid_->ColWidths(1), grid_->DefaultColWidth());
  EXPECT_EQ(grid_->Cells(3, 1), "100,00");
  EXPECT_EQ(grid_->ColWidths(3), 76);
  EXPECT_EQ(grid_->Cells(4, 1), "30");
  EXPECT_EQ(grid_->CellBrushColor(4, 1), clRed);
  EXPECT_EQ(grid_->GetCellType(5, 2), ctCheckBox);
  for (auto [col, count] : {std::pair{-1, 1}, {7, 1}, {1, 0}, {1, -3}}) {
    grid_->InsertCols(col, count);
    EXPECT_EQ(grid_->ColCount(), 6) << col << " " << count;
  }
}

TEST_F(ExtStringGridColumnsTest, RemovedColumnsFreeTheirCellsAndTheRestMovesLeft) {
  grid_->CellProperties(1, 2)->SetBrushColor(clRed);
  int changes = 0;
  grid_->OnCellsChanged = [&](TObject*, TRect) { ++changes; };
  grid_->RemoveCols(1, 2);
  EXPECT_EQ(grid_->ColCount(), 2);
  EXPECT_EQ(grid_->Cells(0, 1), "Fliesen");
  EXPECT_EQ(grid_->GetCellType(1, 1), ctCheckBox);
  EXPECT_EQ(grid_->ColWidths(1), 64);
  EXPECT_GE(changes, 1);
  grid_->RemoveCols(1, 10);  // cut at the grid's edge
  EXPECT_EQ(grid_->ColCount(), 1);
  grid_->RemoveCols(3, 1);
  grid_->RemoveCols(0, 0);
  EXPECT_EQ(grid_->ColCount(), 1);
  EXPECT_EQ(grid_->Cells(0, 4), "Anfahrt");
}

TEST_F(ExtStringGridColumnsTest, TheSortColumnFollowsAMovedColumn) {
  struct TCase {
    int from, to, sortColumn, expected;
  } cases[] = {{1, 3, 3, 2}, {3, 1, 1, 2}, {1, 3, 1, 3}, {0, 2, 3, 3}, {3, 0, 2, 3}};
  for (const TCase& c : cases) {
    grid_->SortSettings()->Column = c.sortColumn;
    grid_->MoveColumn(c.from, c.to);
    EXPECT_EQ(grid_->SortSettings()->Column, c.expected) << c.from << "->" << c.to;
    grid_->MoveColumn(c.to, c.from);
  }
  grid_->MoveColumn(0, 2);
  EXPECT_EQ(grid_->Cells(2, 1), "Fliesen");
  EXPECT_EQ(grid_->Cells(0, 1), "100,00");
}

TEST_F(ExtStringGridColumnsTest, TheFloatingFooterRowCannotBeReplacedByAMovedRow) {
  grid_->FloatingFooter()->SetVisible(true);
  grid_->MoveRow(1, 4);
  EXPECT_EQ(grid_->Cells(0, 1), "Fliesen");
  EXPECT_EQ(grid_->Cells(0, 4), "Anfahrt");
  grid_->MoveRow(1, 3);
  EXPECT_EQ(grid_->Cells(0, 3), "Fliesen");
  EXPECT_EQ(grid_->Cells(0, 1), "Silikon");
}

TEST_F(ExtStringGridColumnsTest, SelectedRowsAreRemovedAndTheMarksStayWithTheirRows) {
  grid_->MouseActions()->SetDisjunctRowSelect(true);
  grid_->SetRowSelect(1, true);
  grid_->SetRowSelect(3, true);
  grid_->InsertRows(1, 1);  // marks move down with their rows
  EXPECT_TRUE(grid_->RowSelect(2));
  EXPECT_TRUE(grid_->RowSelect(4));
  EXPECT_FALSE(grid_->RowSelect(1));
  grid_->RemoveSelectedRows();
  EXPECT_EQ(grid_->RowCount(), 4);
  EXPECT_EQ(grid_->Cells(0, 1), "");
  EXPECT_EQ(grid_->Cells(0, 2), "Silikon");
  EXPECT_EQ(grid_->Cells(0, 3), "Anfahrt");
  EXPECT_FALSE(grid_->RowSelect(2) || grid_->RowSelect(3));
}

TEST_F(ExtStringGridColumnsTest, RemovedRowsTakeTheirCellsAlongAndTheRestKeepTheirHeights) {
  grid_->SetRowHeights(3, 30);
  grid_->SetRow(4);
  grid_->RemoveRowsKeepHeights(1, 2);  // their check boxes leave with them
  EXPECT_EQ(grid_->RowCount(), 3);
  EXPECT_EQ(grid_->Cells(0, 1), "Fugenmasse");
  EXPECT_EQ(grid_->RowHeights(1), 30);
  EXPECT_EQ(grid_->RowHeights(2), 22);
  EXPECT_TRUE(grid_->HasCheckBox(3, 2));
  EXPECT_EQ(grid_->Row(), 2);  // the old current row is gone: the last normal row
  grid_->RemoveRowsKeepHeights(2, 10);  // more than there are: up to the last row
  EXPECT_EQ(grid_->RowCount(), 2);
  EXPECT_EQ(grid_->Cells(0, 1), "Fugenmasse");
}

// Once every normal row is gone nothing removed stays on screen: with FixedRowAlways only the fixed row is
// left, without it one empty row. The Delete key and the removal of the selected rows alike; Insert then
// brings back a row under a fixed header.
TEST_F(ExtStringGridColumnsTest, RemovingEveryNormalRowLeavesNoRemovedTextOnScreen) {
  struct Case {
    bool fixedRowAlways, byKey;
    int rowCount;
  };
  for (const Case& c : {Case{true, true, 1}, Case{true, false, 1}, Case{false, false, 2}}) {
    SCOPED_TRACE(testing::Message() << c.fixedRowAlways << " " << c.byKey);
    SetUp();
    grid_->FixedRowAlways = c.fixedRowAlways;
    grid_->Navigation()->AllowDeleteRow = true;
    grid_->Navigation()->AllowInsertRow = true;
    int deleted = -1;
    grid_->OnAutoDeleteRow = [&](TObject*, int row) { deleted = row; };
    grid_->SetRow(1);
    ShowFocused();
    if (c.byKey) {
      grid_->SetRowCount(2);  // Fliesen is the last normal row
      Key(VK_DELETE);
      EXPECT_EQ(deleted, 1);
      Key(VK_DELETE);  // nothing left to delete
    } else {
      grid_->SetSelection(TGridRect{0, 1, 3, 4});
      grid_->RemoveSelectedRows();
    }
    EXPECT_EQ(grid_->RowCount(), c.rowCount);
    if (c.rowCount > 1) {
      EXPECT_EQ(grid_->Cells(0, 1), "");
      EXPECT_FALSE(grid_->HasCheckBox(3, 1));
    }
    // The emptied row is current: its selection fill and focus frame are no removed ink.
    grid_->SetShowSelection(false);
    const PixelBuffer img = RenderControl(grid_);
    grid_->SetShowSelection(true);
    int ink = 0;  // inside the cells where row 1 stood, below the header's columns (20 pixels high)
    for (int col = 0; col < grid_->ColCount(); ++col) {
      const TRect header = grid_->CellRect(col, 0);
      for (int y = 24; y < 40; ++y)
        for (int x = header.left + 2; x < std::min<int>(header.right - 2, img.width - 3); ++x) {
          const std::uint32_t p = img.at(x, y);
          ink += ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
        }
    }
    EXPECT_EQ(ink, 0);
    if (!c.byKey) continue;
    Key(VK_INSERT);  // a new first row below the header, which stays fixed
    EXPECT_EQ(grid_->RowCount(), 2);
    EXPECT_EQ(grid_->TBaseGrid::FixedRows(), 1);
    EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(0, 1));
    EXPECT_EQ(grid_->TopRow(), 1);
  }
}

// Without FixedRowAlways the emptied row that stays becomes current, whichever path removes every normal
// row: the selected range, the disjunct rows (the two a move drag with OleRemoveRows takes) or RemoveRows
// from code. A row added later and clicked is drawn selected.
TEST_F(ExtStringGridColumnsTest, RemovingEveryNormalRowKeepsTheCurrentCellInTheGrid) {
  enum class Removal { SelectedRange, DisjunctRows, Code };
  for (Removal removal : {Removal::SelectedRange, Removal::DisjunctRows, Removal::Code}) {
    SCOPED_TRACE(static_cast<int>(removal));
    SetUp();
    ShowFocused();
    grid_->SetCol(1);
    grid_->SetRow(3);
    switch (removal) {
      case Removal::SelectedRange:
        grid_->SetSelection(TGridRect{1, 1, 1, 4});
        grid_->RemoveSelectedRows();
        break;
      case Removal::DisjunctRows:
        grid_->MouseActions()->SetDisjunctRowSelect(true);
        for (int row = 1; row < 5; ++row) grid_->SetRowSelect(row, true);
        grid_->RemoveSelectedRows();
        grid_->MouseActions()->SetDisjunctRowSelect(false);
        break;
      case Removal::Code: grid_->RemoveRows(1, 4); break;
    }
    ASSERT_EQ(grid_->RowCount(), 2);
    EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(1, 1));
    grid_->AddRow();
    ClickCell(0, 2);
    EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(0, 2));
    EXPECT_EQ(DrawnColor(0, 2), Rgb(clHighlight));
  }
}

// Where footer rows take the place of the emptied row, the selection is hidden on the first row, in the
// column it was in, until a row is inserted: no footer cell takes an edit meanwhile (F2, a digit, a click on
// the footer's percent cell). The new row is then current and a click on it draws it selected.
TEST_F(ExtStringGridColumnsTest, AFooterGridEmptiedOfNormalRowsSelectsAgainOnceARowIsInserted) {
  ShowFocused();
  grid_->SetFixedFooters(1);
  grid_->SetCol(2);
  grid_->RemoveRows(1, 3);
  ASSERT_EQ(grid_->RowCount(), 2);
  EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, 0));
  Key(VK_F2);
  Type("5");
  ClickCell(2, 1);
  Type("5");
  EXPECT_FALSE(grid_->EditInProgress());
  EXPECT_EQ(grid_->Cells(2, 1), "");
  EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, 0));
  EXPECT_NE(DrawnColor(2, 1), Rgb(clHighlight));
  grid_->InsertRows(1, 1);
  EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, 1));
  EXPECT_EQ(grid_->Cells(0, 2), "Anfahrt");  // the footer row
  ClickCell(0, 1);
  EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(0, 1));
  EXPECT_EQ(DrawnColor(0, 1), Rgb(clHighlight));
}

// However the normal rows come back (the row count, a CSV import, fewer footer or fixed rows), the hidden
// selection ends on the first of them, which a click and a digit then edit.
TEST_F(ExtStringGridColumnsTest, AFooterGridRefilledAnyWayTakesEditsAgain) {
  const auto csv = std::filesystem::temp_directory_path() / ("qz_refill_" + std::to_string(::getpid()) + ".csv");
  std::ofstream(csv, std::ios::binary) << "a;1;;\r\nb;2;;\r\nc;3;;\r\n";
  const struct {
    const char* name;
    std::function<void()> refill;
    int row;  // the first normal row
  } ways[] = {
      {"RowCount", [this] { grid_->SetRowCount(4); }, 1},
      {"import", [this, &csv] { grid_->LoadFromCSV(csv.string()); }, 1},
      {"FixedFooters lowered", [this] { grid_->SetFixedFooters(0); }, 1},
      {"FixedRows lowered", [this] { grid_->SetFixedRows(0); }, 0},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    SetUp();
    ShowFocused();
    grid_->SetFixedFooters(1);
    grid_->SetCol(2);
    grid_->RemoveRows(1, 3);
    ASSERT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, 0));
    w.refill();
    EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, w.row));
    ClickCell(2, w.row);
    Type("5");
    EXPECT_TRUE(grid_->EditInProgress());
    EXPECT_EQ(grid_->InplaceEditor()->Text(), "5");
  }
  std::filesystem::remove(csv);
}

// A grid that is only its kept fixed column hides its selection when it takes the focus; inserting rows
// leaves that hiding alone: the selection does not come back on the new row in a column the grid lacks.
TEST_F(ExtStringGridColumnsTest, InsertingRowsLeavesTheHiddenSelectionOfTheFixedColumnAlone) {
  grid_->FixedColAlways = true;
  grid_->SetColCount(1);
  ShowFocused();
  ASSERT_EQ(grid_->Col(), grid_->ColCount());  // hidden
  grid_->InsertRows(1, 1);
  EXPECT_NE(Point(grid_->Col(), grid_->Row()), Point(1, 1));  // not the new row's cell right of the grid
  Type("5");
  Key(VK_F2);
  EXPECT_FALSE(grid_->EditInProgress());
}

TEST_F(ExtStringGridColumnsTest, UpdatesNestAndAQuietUpdateIsResetWhole) {
  form_->Show();
  grid_->BeginUpdate();
  grid_->BeginUpdate();
  grid_->EndUpdate();
  EXPECT_EQ(grid_->UpdateCount(), 1);
  grid_->EndUpdate();
  EXPECT_EQ(grid_->UpdateCount(), 0);
  grid_->BeginQuietUpdate();
  grid_->BeginQuietUpdate();
  EXPECT_EQ(grid_->UpdateCount(), 2);
  grid_->ResetUpdate();
  EXPECT_EQ(grid_->UpdateCount(), 0);
}

}  // namespace
}  // namespace qz::gridtest
