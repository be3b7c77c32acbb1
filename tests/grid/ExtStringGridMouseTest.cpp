// The grid under a moving mouse: the reach of a fixed column's border, the sizing hint and the permission
// to size, anchors entered and left, and which cells count as selected.
#include "tests/grid/GridTestSupport.h"
#include "grid/GridDragDrop.h"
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

TPoint Centre(TExtStringGrid* grid, int col, int row) {
  const TRect r = grid->CellRect(col, row);
  return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Pressing a header with its selecting hover zone and dragging spans whole columns or rows, never into the
// fixed ones; every change is reported.
TEST_F(ExtStringGridMouseTest, HeaderDragsSpanWholeColumnsOrRows) {
  grid_->SetFixedCols(1);
  grid_->SetColCount(5);
  grid_->MouseActions()->ColSelect = true;
  grid_->MouseActions()->RowSelect = true;
  std::vector<TGridRect> reported;
  grid_->OnSelectionChanged = [&](TObject*, int l, int t, int r, int b) { reported.push_back(TGridRect{l, t, r, b}); };
  ShowFocused();
  struct TCase {
    TGridCoord press, to;
    TGridRect selection;
  } cases[] = {
      {{2, 0}, {4, 2}, {2, 1, 4, 4}},  // columns to the right
      {{3, 0}, {0, 3}, {1, 1, 3, 4}},  // leftwards stops at the fixed column
      {{0, 2}, {2, 4}, {1, 2, 4, 4}},  // rows downwards
      {{0, 3}, {3, 0}, {1, 1, 4, 3}},  // upwards stops at the fixed row
  };
  for (const TCase& c : cases) {
    const TPoint press = Centre(grid_, c.press.X, c.press.Y), to = Centre(grid_, c.to.X, c.to.Y);
    MoveTo(grid_, press.x, press.y);
    MouseAt(grid_->Handle(), press, MouseAction::Down);
    reported.clear();
    MoveTo(grid_, to.x, to.y, MouseButton::Left);
    const TGridRect s = grid_->Selection();
    MouseAt(grid_->Handle(), to, MouseAction::Up);
    EXPECT_EQ(s, c.selection) << c.press.X << "," << c.press.Y;
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), c.selection);
  }
}

template <class T>
std::vector<T*> VisibleOwned(TComponent* owner) {
  std::vector<T*> found;
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<T*>(owner->Components(i)); c && c->Visible()) found.push_back(c);
  return found;
}

// A moved column or row floats as a button under the pointer, two arrows mark the edge it would land at,
// the owner is asked on every step and may refuse; the release drops it and hides the indicators.
TEST_F(ExtStringGridMouseTest, EnhancedMovesShowTheirButtonAndArrows) {
  grid_->SetFixedCols(1);
  for (int col = 0; col < 4; ++col) grid_->SetCells(col, 0, AnsiString(1, static_cast<char>('A' + col)));
  grid_->SetOptions(grid_->Options() + TGridOptions{goColMoving, goRowMoving} - TGridOptions{goColSizing});
  std::vector<AnsiString> asked;
  bool allow = true;
  grid_->OnColumnMove = [&](TObject*, int col, bool& a) {
    asked.push_back("col " + IntToStr(col));
    a = allow;
  };
  grid_->OnRowMove = [&](TObject*, int row, bool& a) {
    asked.push_back("row " + IntToStr(row));
    a = allow;
  };
  ShowFocused();
  struct TCase {
    bool allow;
    TGridCoord press, to;
    AnsiString caption;
    int arrowKinds[2];
    bool atStart;  // the arrows sit at the left or top edge of the target
    AnsiString header;  // row 0 after the release
    AnsiString column0;  // column 0 after the release
  } cases[] = {
      {true, {1, 0}, {3, 2}, "B", {0, 1}, false, "ACDB", "Fliesen Silikon Fugenmasse Anfahrt"},
      {false, {1, 0}, {3, 2}, "", {}, false, "ACDB", "Fliesen Silikon Fugenmasse Anfahrt"},
      {true, {0, 3}, {2, 1}, "Fugenmasse", {2, 3}, true, "ACDB", "Fugenmasse Fliesen Silikon Anfahrt"},
  };
  for (const TCase& c : cases) {
    allow = c.allow;
    asked.clear();
    const TPoint press = Centre(grid_, c.press.X, c.press.Y), to = Centre(grid_, c.to.X, c.to.Y);
    MouseAt(grid_->Handle(), press, MouseAction::Down);
    MoveTo(grid_, to.x, to.y, MouseButton::Left);
    const auto buttons = VisibleOwned<TPopupButton>(grid_);
    const auto arrows = VisibleOwned<TGridArrowWindow>(grid_);
    const bool columns = c.press.Y == 0;
    if (c.allow) {
      ASSERT_EQ(buttons.size(), 1u);
      EXPECT_EQ(buttons[0]->Caption(), c.caption);
      const TRect source = grid_->CellRect(c.press.X, c.press.Y);
      const TPoint at = grid_->ClientToScreen(Point(to.x - (press.x - source.left), to.y - (press.y - source.top)));
      EXPECT_EQ(Point(buttons[0]->Left(), buttons[0]->Top()), at);
      EXPECT_EQ(buttons[0]->Width(), columns ? grid_->ColWidths(c.press.X) : grid_->ColWidths(0));
      EXPECT_EQ(Screen->Cursor(), crDrag);
      ASSERT_EQ(arrows.size(), 2u);
      const TRect target = grid_->CellRect(columns ? c.to.X : 0, columns ? 0 : c.to.Y);
      for (TGridArrowWindow* arrow : arrows) {
        EXPECT_TRUE(arrow->Kind() == c.arrowKinds[0] || arrow->Kind() == c.arrowKinds[1]) << arrow->Kind();
        const TPoint mid = grid_->ScreenToClient(
            Point(arrow->Left() + arrow->Width() / 2, arrow->Top() + arrow->Height() / 2));
        if (columns) EXPECT_EQ(mid.x, c.atStart ? target.left : target.right);
        else EXPECT_EQ(mid.y, c.atStart ? target.top : target.bottom);
      }
      EXPECT_EQ(asked.front(), (columns ? "col " : "row ") + IntToStr(columns ? c.press.X : c.press.Y));
    } else {
      EXPECT_TRUE(buttons.empty());
      EXPECT_TRUE(arrows.empty());
      EXPECT_EQ(asked.size(), 1u);
    }
    MouseAt(grid_->Handle(), to, MouseAction::Up);
    EXPECT_TRUE(VisibleOwned<TPopupButton>(grid_).empty());
    EXPECT_TRUE(VisibleOwned<TGridArrowWindow>(grid_).empty());
    EXPECT_NE(Screen->Cursor(), crDrag);
    AnsiString header, column0;
    for (int col = 0; col < 4; ++col) header += grid_->Cells(col, 0);
    for (int row = 1; row < 5; ++row) column0 += (row > 1 ? " " : "") + grid_->Cells(0, row);
    EXPECT_EQ(header, c.header) << c.caption;
    EXPECT_EQ(column0, c.column0) << c.caption;
  }
}

}  // namespace
}  // namespace qz::gridtest
