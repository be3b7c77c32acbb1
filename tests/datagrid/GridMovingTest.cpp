// Rows and columns moved with the mouse on a shown data grid, the drag images, and the row-data hover.
#include "datagrid/DataGrid.h"

#include "platform/controls/Forms.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysTime.h"
#include "tests/datagrid/DataGridOnForm.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

namespace qz {

using G = T_CustomGrid;

// Reaches the protected drag-image drawing.
class TDragImageGrid : public TDataGrid {
 public:
  using TDataGrid::DrawColDragImage;
  using TDataGrid::DrawRowDragImage;
  using TDataGrid::TDataGrid;
};

namespace {

class GridMoving : public ::testing::Test {
 public:
  static void SetUpTestSuite() { InitGui(); }
  void SetUp() override {
    grid_ = NewDataGridOnForm<TDragImageGrid>(form_, 500, 200, {"M", "Pos.", "Bezeichnung1", "C"});
    for (int c = 1; c < 4; ++c) grid_->Columns().GetItem(c)->SetWidth(100);
    grid_->Columns().GetItem(0)->SetWidth(20);
    grid_->SetRowCount(30);
    // Column 1 holds each row's own number, so after a move it tells where the row came from.
    for (int r = 1; r < 30; ++r) grid_->SetCells(1, r, IntToStr(r));
    grid_->SetOptions(grid_->Options() + G::TGridOptions{G::goRowMoving, G::goColMoving});
    form_->Show();
    // The keyboard focus must be on the grid, or the Esc of the cancel case would not reach it.
    grid_->SetFocus();
    Application->ProcessMessages();
  }
  // A point in the fixed column, where a press starts moving a row.
  TPoint RowHead(int row) {
    const TRect r = grid_->CellRect(0, row);
    return {r.left + 5, (r.top + r.bottom) / 2};
  }
  TPoint Title(int col) {
    const TRect r = grid_->CellRect(col, 0);
    return {(r.left + r.right) / 2, 5};
  }
  void Mouse(TPoint p, MouseAction action) { MouseAt(grid_->Handle(), p, action); }
  AnsiString Order(int first, int last) {
    AnsiString s;
    for (int r = first; r <= last; ++r) s += grid_->GetCells(1, r) + " ";
    return s;
  }
  TOwned<TForm> form_;
  TDragImageGrid* grid_ = nullptr;
};

TEST_F(GridMoving, RowsMoveToTheDropPositionOrStayWhereTheyAre) {
  enum End { Release, Escape };
  // The target is a function, not a point, because SetUp builds a new grid for each case and the
  // cell positions can be asked only then. It captures nothing, so it fits a plain function
  // pointer.
  struct Case {
    const char* what;
    int from;
    TPoint (*to)(GridMoving&);
    End end;
    const char* order;  // rows 1 to 5 afterwards
  } cases[] = {
      {"down", 1, [](GridMoving& t) { return t.RowHead(3); }, Release, "2 3 1 4 5 "},
      {"up", 4, [](GridMoving& t) { return t.RowHead(2); }, Release, "1 4 2 3 5 "},
      {"own position", 2, [](GridMoving& t) { return t.RowHead(2); }, Release, "1 2 3 4 5 "},
      {"outside the grid", 2, [](GridMoving& t) { return TPoint{-40, t.RowHead(4).y}; }, Release, "1 2 3 4 5 "},
      {"onto a title", 2, [](GridMoving& t) { return t.Title(1); }, Release, "1 2 3 4 5 "},
      {"cancelled by Esc", 1, [](GridMoving& t) { return t.RowHead(3); }, Escape, "1 2 3 4 5 "},
  };
  for (const Case& c : cases) {
    SetUp();
    Mouse(RowHead(c.from), MouseAction::Down);
    // The press alone starts the move: state 1 stands for a row, 2 for a column, 0 for none.
    EXPECT_EQ(grid_->MoveState(), 1) << c.what;
    EXPECT_EQ(grid_->Row(), c.from) << c.what;  // the pressed row became current
    Mouse(c.to(*this), MouseAction::Move);
    if (c.end == Escape) {
      EXPECT_TRUE(grid_->ArrowsShown()) << c.what;
      PressKey(VK_ESCAPE);
      EXPECT_EQ(grid_->MoveState(), 0) << c.what;
    }
    // The button goes up in the Esc case too: the move is already over, so the release must not
    // carry it out.
    Mouse(c.to(*this), MouseAction::Up);
    EXPECT_EQ(Order(1, 5), c.order) << c.what;
    EXPECT_EQ(grid_->MoveState(), 0) << c.what;
    EXPECT_FALSE(grid_->ArrowsShown()) << c.what;
    EXPECT_EQ(grid_->MoveIndex(), -1) << c.what;
  }
}

TEST_F(GridMoving, AScrolledRowMoveNeverDropsIntoTheTitleRow) {
  grid_->SetTopRow(5);
  grid_->SetCells(1, 0, "Titel");
  Mouse(RowHead(6), MouseAction::Down);
  Mouse(TPoint{-40, RowHead(6).y}, MouseAction::Move);  // no drop position
  // Back from outside onto the title, with rows 1 to 4 scrolled away: the title is no drop
  // position, so MovePos is -1 and the release leaves both the title and row 6 in place.
  Mouse(Title(1), MouseAction::Move);
  EXPECT_EQ(grid_->MovePos(), -1);
  Mouse(Title(1), MouseAction::Up);
  EXPECT_EQ(grid_->GetCells(1, 0), "Titel");
  EXPECT_EQ(grid_->GetCells(1, 6), "6");
}

TEST_F(GridMoving, ColumnsMoveWithTheirColumnObjects) {
  Mouse(Title(1), MouseAction::Down);
  EXPECT_EQ(grid_->MoveState(), 2);
  Mouse(Title(3), MouseAction::Move);
  EXPECT_TRUE(grid_->ArrowsShown());
  EXPECT_EQ(grid_->MovePos(), 3);
  Mouse(Title(3), MouseAction::Up);
  EXPECT_EQ(grid_->Columns().GetItem(3)->FieldName(), "Pos.");
  EXPECT_EQ(grid_->Columns().GetItem(1)->FieldName(), "Bezeichnung1");
  // The cells move with the column: the row numbers first in column 1 are now in column 3.
  EXPECT_EQ(grid_->GetCells(3, 7), "7");

  // A press on the fixed column's title or a grid without the option moves nothing.
  Mouse(Title(0), MouseAction::Down);
  EXPECT_EQ(grid_->MoveState(), 0);
  Mouse(Title(0), MouseAction::Up);
  grid_->SetOptions(grid_->Options() - G::TGridOptions{G::goColMoving});
  Mouse(Title(2), MouseAction::Down);
  EXPECT_EQ(grid_->MoveState(), 0);
  Mouse(Title(2), MouseAction::Up);
}

TEST_F(GridMoving, BelowTheLastRowTheGridScrollsOneRowPerMovement) {
  const TPoint below{5, grid_->ClientHeight() + 10};
  Mouse(RowHead(2), MouseAction::Down);
  Mouse(below, MouseAction::Move);
  const int lastFull = grid_->TopRow() + grid_->VisibleRowCount() - 1;
  // The first movement below the grid only puts the drop position on the last fully visible row;
  // each further one, even at the same point, scrolls one row and takes the position along.
  EXPECT_EQ(grid_->MovePos(), lastFull);
  EXPECT_EQ(grid_->TopRow(), 1);
  for (int i = 1; i <= 3; ++i) {
    Mouse(below, MouseAction::Move);
    EXPECT_EQ(grid_->TopRow(), 1 + i);
    EXPECT_EQ(grid_->MovePos(), lastFull + i);
  }
  // Forty movements are more than the 30 rows allow, so this runs into the end at row 29. Dropped
  // there, row 2 is last and row 3 has moved up to 2.
  for (int i = 0; i < 40; ++i) Mouse(below, MouseAction::Move);
  EXPECT_EQ(grid_->MovePos(), 29);  // up to the last row, no further
  Mouse(below, MouseAction::Up);
  EXPECT_EQ(grid_->GetCells(1, 29), "2");
  EXPECT_EQ(grid_->GetCells(1, 2), "3");
}

TEST_F(GridMoving, DragImagesShowTheRowsTextOrTheTitle) {
  TBitmap bitmap;
  bitmap.SetWidth(250);
  bitmap.SetHeight(17);
  // Counts the dark pixels from column "from" up to, but not including, "to". Comparing such
  // counts instead of exact pictures keeps the test independent of the font's shapes.
  auto inked = [&](int from, int to) {
    int dark = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = from; x < to; ++x) dark += GetRValue(bitmap.Canvas()->Pixels(x, y)) < 0x60;
    return dark;
  };
  // The text starts after four blanks; a row without position and name says "Verschieben..".
  grid_->SetCells(1, 4, "");
  grid_->DrawRowDragImage(bitmap.Canvas(), 4, 0, TRect{0, 0, 250, 17});
  const int verschieben = inked(0, 250);
  EXPECT_GT(verschieben, 0);
  EXPECT_EQ(inked(0, 12), 0);
  EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), ColorToRGB(grid_->FixedColor()));
  grid_->SetCells(2, 4, "Schrank aus Eiche mit zwei Türen");
  grid_->DrawRowDragImage(bitmap.Canvas(), 4, 0, TRect{0, 0, 250, 17});
  // Row 4 now has a name, so a different amount of ink shows that the default text gave way.
  EXPECT_NE(inked(0, 250), verschieben);

  // Wiped to white, so ink from the row image cannot count as a title.
  bitmap.Canvas()->Brush()->SetColor(clWhite);
  bitmap.Canvas()->FillRect(TRect{0, 0, 250, 17});
  grid_->DrawColDragImage(bitmap.Canvas(), 1, 0, TRect{0, 0, 0, 17}, 0);  // no width: nothing
  EXPECT_EQ(inked(0, 250), 0);
  grid_->Columns().GetItem(1)->Title()->SetCaption("Position");
  grid_->DrawColDragImage(bitmap.Canvas(), 1, 0, TRect{0, 0, 100, 17}, 0);
  EXPECT_GT(inked(0, 100), 0);
}

// A row data with data in every row, and a handler whose row-data area is 30 pixels wide.
class TFullRowData : public TCustomL2Data {
 public:
  using TCustomL2Data::TCustomL2Data;
  bool HasData() override { return true; }
};

class TIndentHandler : public TRowDataHandler {
 public:
  int Indent() override { return 30; }
};

TEST_F(GridMoving, RestingOnARowsRowDataAreaShowsItsHoverHintOnce) {
  std::vector<int> hints;
  grid_->RowDataClass = [](T_StringGrid* g) { return new TFullRowData(g); };
  grid_->HoverHintClass = [&](T_StringGrid* g, const TRect&, TLongTextObject2* longText) -> TObject* {
    hints.push_back(g->HoverRow);
    EXPECT_EQ(longText, g->GetLongTextObject(g->HoverRow));
    return new TObject;
  };
  grid_->SetRowHeights(2, 40);
  grid_->GetLongTextObject(2);
  const TRect area = grid_->SecondLineTextRect(2, true);
  const TPoint inArea{area.left + 5, area.top + 5};
  Mouse(inArea, MouseAction::Move);
  EXPECT_EQ(grid_->HoverRow, -1);  // without a handler nothing is hot
  grid_->RowDataHandler.reset(new TIndentHandler);
  // 60 pixels in is past the 30 that Indent gives, 5 is within them; the row becomes hot only in
  // the second case.
  Mouse(TPoint{area.left + 60, area.top + 5}, MouseAction::Move);
  EXPECT_EQ(grid_->HoverRow, -1);  // right of the area
  Mouse(inArea, MouseAction::Move);
  EXPECT_EQ(grid_->HoverRow, 2);
  // The hint may come only while messages are handled, so the loop pumps them for up to a second
  // and ends with the first hint. Comparing with a list of one then fails if none came or more
  // than one was recorded.
  const DWORD end = GetTickCount() + 1000;
  while (hints.empty() && GetTickCount() < end) {
    Application->ProcessMessages();
    Sleep(10);
  }
  EXPECT_EQ(hints, std::vector<int>{2});
  EXPECT_FALSE(grid_->HoverBusy);
}

}  // namespace
}  // namespace qz
