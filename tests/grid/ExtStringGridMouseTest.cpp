// The grid under a moving mouse: the reach of a fixed column's border, the sizing hint and the permission
// to size, anchors entered and left, and which cells count as selected.
#include "tests/grid/GridTestSupport.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

namespace qz::gridtest {
namespace {

using ExtStringGridMouseTest = GridTest;

void MoveTo(TExtStringGrid* grid, int x, int y, MouseButton button = MouseButton::None) {
  MouseAt(grid->Handle(), Point(x, y), MouseAction::Move, button);
}

TEST_F(ExtStringGridMouseTest, AFixedColumnsBorderIsInReachTwoPixelsAway) {
  grid_->SetFixedCols(1);
  grid_->SetColWidths(0, 60);
  ShowFocused();
  const int border = 61;  // the summed widths and one pixel per column
  struct TCase {
    int dx, col;
  } cases[] = {{-3, -1}, {-2, 0}, {0, 0}, {2, 0}, {3, -1}};
  for (const TCase& c : cases) {
    MoveTo(grid_, border + c.dx, 40);
    EXPECT_EQ(grid_->SizingFixedCol(), c.col) << c.dx;
  }
}

// Dragging a column border shows "cw=<b>width</b>" at the cell; OnColumnSize may refuse the sizing.
TEST_F(ExtStringGridMouseTest, ColumnSizingShowsItsWidthAndAsksFirst) {
  grid_->HintShowSizing = true;
  std::vector<int> asked;
  bool allow = true;
  grid_->OnColumnSize = [&](TObject*, int col, bool& a) {
    asked.push_back(col);
    a = allow;
  };
  ShowFocused();
  const int border = grid_->CellRect(1, 0).right;
  MouseAt(grid_->Handle(), Point(border - 1, 10), MouseAction::Down);
  MoveTo(grid_, border + 19, 10, MouseButton::Left);
  const AnsiString hint = grid_->HintWindow()->Caption();
  MouseAt(grid_->Handle(), Point(border + 19, 10), MouseAction::Up);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), 1);
  EXPECT_EQ(hint, "cw=<b>" + IntToStr(grid_->ColWidths(1)) + "</b>");
  EXPECT_EQ(grid_->ColWidths(1), 96);

  allow = false;
  MouseAt(grid_->Handle(), Point(border + 19, 10), MouseAction::Down);
  MoveTo(grid_, border + 60, 10, MouseButton::Left);
  MouseAt(grid_->Handle(), Point(border + 60, 10), MouseAction::Up);
  EXPECT_EQ(grid_->ColWidths(1), 96);
}

TEST_F(ExtStringGridMouseTest, AnchorsAreEnteredAndLeftWithTheHandCursor) {
  std::vector<AnsiString> events;
  grid_->OnAnchorEnter = [&](TObject*, int row, int col, const AnsiString& a) {
    events.push_back("enter " + IntToStr(col) + "," + IntToStr(row) + " " + a);
  };
  grid_->OnAnchorExit = [&](TObject*, int row, int col, const AnsiString& a) {
    events.push_back("exit " + IntToStr(col) + "," + IntToStr(row) + " " + a);
  };
  grid_->SetCells(0, 2, "<a href=\"x\">link text</a>");
  ShowFocused();
  const TRect r = grid_->CellRect(0, 2);
  const int y = (r.top + r.bottom) / 2;
  MoveTo(grid_, r.left + 8, y);
  EXPECT_EQ(grid_->Cursor(), crHandPoint);
  MoveTo(grid_, r.left + 12, y);  // the same anchor: nothing new
  MoveTo(grid_, r.right - 20, y);  // past the text
  EXPECT_EQ(grid_->Cursor(), crDefault);
  EXPECT_EQ(events, (std::vector<AnsiString>{"enter 0,2 x", "exit 0,2 "}));
}

TEST_F(ExtStringGridMouseTest, SelectedCellsByKindOfSelection) {
  grid_->SetFixedCols(1);
  grid_->SetSelection(TGridRect{1, 1, 2, 3});
  struct TCase {
    int col, row;
    bool selected;
  } cases[] = {{1, 1, true}, {2, 3, true}, {3, 2, false}, {0, 2, false}, {1, 0, false}};
  for (const TCase& c : cases) EXPECT_EQ(grid_->IsCellSelected(c.col, c.row), c.selected) << c.col << "," << c.row;
  grid_->MouseActions()->SetDisjunctRowSelect(true);
  grid_->SetRowSelect(4, true);
  EXPECT_TRUE(grid_->IsCellSelected(3, 4));
  EXPECT_FALSE(grid_->IsCellSelected(1, 1));
}

}  // namespace
}  // namespace qz::gridtest
