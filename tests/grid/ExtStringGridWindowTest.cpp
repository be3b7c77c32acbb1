// The grid's window-level behaviour: the wheel, Ctrl-wheel zoom, the grid timer's blinking, panning with the
// middle button, the hover cursors, columns that follow the grid's width, and the version.
#include "tests/grid/GridTestSupport.h"
#include "platform/controls/StdCtrls.h"

#include <gtest/gtest.h>

namespace qz::gridtest {
namespace {

using ExtStringGridWindowTest = GridTest;

void Wheel(TExtStringGrid* grid, int notches, WPARAM keys = 0) {
  SendMessage(grid->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<Word>(-120 * notches)), 0);
}

// With ScrollSynch the thumb drag moves the left column or top row before the release; with everything
// visible it stays put.
TEST_F(ExtStringGridWindowTest, ScrollSynchFollowsTheThumb) {
  grid_->SetParent(form_.get());
  const auto thumb = [&](UINT msg, int position) {
    SendMessage(grid_->Handle(), msg, MAKEWPARAM(SB_THUMBTRACK, position), 0);
  };
  thumb(WM_HSCROLL, 127);
  EXPECT_EQ(grid_->LeftCol(), 0);  // every column visible
  grid_->SetColCount(20);
  grid_->SetRowCount(40);
  thumb(WM_HSCROLL, 127);
  EXPECT_EQ(grid_->LeftCol(), 0);  // off: only the release scrolls
  grid_->ScrollSynch = true;
  thumb(WM_HSCROLL, 127);
  EXPECT_EQ(grid_->LeftCol(), 20 - grid_->VisibleColCount());
  thumb(WM_VSCROLL, 64);
  EXPECT_EQ(grid_->TopRow(), MulDiv(64, 40 - grid_->VisibleRowCount() - 1, 127) + 1);
  thumb(WM_HSCROLL, 0);
  EXPECT_EQ(grid_->LeftCol(), 0);
}

TEST_F(ExtStringGridWindowTest, TheWheelMovesTheCurrentRowByTheWheelLines) {
  grid_->SetRowCount(12);
  grid_->SetRow(1);
  const int lines = grid_->WheelLines();
  ASSERT_GT(lines, 0);
  struct TCase {
    int notches, expected;
  } cases[] = {{1, std::min(1 + lines, 11)}, {100, 11}, {-1, 11 - lines}, {-100, 1}};
  for (const TCase& c : cases) {
    const int notches = c.notches > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(c.notches) && i < 12; ++i) Wheel(grid_, notches);
    EXPECT_EQ(grid_->Row(), c.expected) << c.notches;
  }
  grid_->SetFixedFooters(2);
  Wheel(grid_, 1);
  Wheel(grid_, 1);
  Wheel(grid_, 1);
  Wheel(grid_, 1);
  EXPECT_EQ(grid_->Row(), 9);  // the footers stay out

  Wheel(grid_, 1, MK_CONTROL);
  EXPECT_EQ(grid_->ZoomLevel(), std::min(lines, 10));
  grid_->EnableWheel = false;
  grid_->IntelliZoom = false;
  Wheel(grid_, -1, MK_CONTROL);
  Wheel(grid_, -1);
  EXPECT_EQ(grid_->ZoomLevel(), std::min(lines, 10));
}

TEST_F(ExtStringGridWindowTest, BlinkingFlipsOnTheGridTimerAndColumnsFollowTheWidth) {
  grid_->EnableBlink = true;
  const bool phase = grid_->BlinkPhase();
  SendMessage(grid_->Handle(), WM_TIMER, TExtStringGrid::kGridTimer, 0);
  EXPECT_NE(grid_->BlinkPhase(), phase);
  grid_->EnableBlink = false;
  SendMessage(grid_->Handle(), WM_TIMER, TExtStringGrid::kGridTimer, 0);
  EXPECT_NE(grid_->BlinkPhase(), phase);

  grid_->ColumnSize()->SynchWithGrid = true;
  grid_->SetWidth(0);  // to and from a width of 0 nothing is scaled
  EXPECT_EQ(grid_->ColWidths(0), 292);
  grid_->SetWidth(287);
  EXPECT_EQ(grid_->ColWidths(0), 146);
  EXPECT_EQ(grid_->ColWidths(1), 38);
  grid_->SetWidth(574);
  EXPECT_EQ(grid_->ColWidths(0), 292);
}

HCURSOR GridCursor(int id) { return LoadCursor(HInstance, MAKEINTRESOURCE(id)); }

// Each pan tick moves the current cell one step towards the pointer's side of the press point (5 pixels of
// play), along the axes IntelliPan allows, and shows the cursor of that direction.
TEST_F(ExtStringGridWindowTest, PanningStepsTheCurrentCellTowardsThePointer) {
  for (int id : {8000, 8001, 8002, 8003, 8004, 8005, 8006, 8007, 8008, 8010, 8011, 8012})
    EXPECT_TRUE(GridCursor(id)) << id;
  grid_->SetRowCount(12);
  struct TCase {
    TIntelliPan pan;
    int dx, dy, cols, rows, cursor;
  } cases[] = {
      {ipVertical, 20, 20, 0, 1, 8001},   {ipHorizontal, 20, 20, 1, 0, 8003}, {ipBoth, -20, -20, -1, -1, 8006},
      {ipBoth, 20, -20, 1, -1, 8005},     {ipBoth, -20, 20, -1, 1, 8008},    {ipBoth, 5, -5, 0, 0, 8000},
      {ipBoth, 0, -6, 0, -1, 8004},       {ipBoth, -6, 0, -1, 0, 8002},      {ipBoth, 9, 9, 1, 1, 8007},
  };
  ShowFocused();
  TPoint origin = Point(100, 60);
  for (const TCase& c : cases) {
    origin.x += 10;  // no double click
    grid_->IntelliPan = c.pan;
    grid_->SetCol(1);
    grid_->SetRow(5);
    MouseAt(grid_->Handle(), origin, MouseAction::Down, MouseButton::Middle);
    MouseAt(grid_->Handle(), origin, MouseAction::Up, MouseButton::Middle);
    ASSERT_TRUE(grid_->Panning());
    EXPECT_EQ(GetCursor(), GridCursor(8000));
    const TPoint at = grid_->ClientToScreen(Point(origin.x + c.dx, origin.y + c.dy));
    SetCursorPos(at.x, at.y);
    SendMessage(grid_->Handle(), WM_TIMER, 999, 0);
    EXPECT_EQ(grid_->Canvas()->Pixels(origin.x + 15, origin.y + 15), clBlack);  // the mark's centre
    EXPECT_EQ(grid_->Col(), 1 + c.cols) << c.pan << " " << c.dx << " " << c.dy;
    EXPECT_EQ(grid_->Row(), 5 + c.rows) << c.pan << " " << c.dx << " " << c.dy;
    EXPECT_EQ(GetCursor(), GridCursor(c.cursor)) << c.pan << " " << c.dx << " " << c.dy;
    Key(VK_SHIFT);  // a key ends panning
    EXPECT_FALSE(grid_->Panning());
    EXPECT_NE(GetCursor(), GridCursor(c.cursor == 8000 ? 8001 : c.cursor));
  }
  // Held towards the bottom, the row stops at the last one.
  grid_->IntelliPan = ipVertical;
  origin.x += 10;
  MouseAt(grid_->Handle(), origin, MouseAction::Down, MouseButton::Middle);
  const TPoint below = grid_->ClientToScreen(Point(origin.x, origin.y + 50));
  SetCursorPos(below.x, below.y);
  for (int i = 0; i < 20; ++i) SendMessage(grid_->Handle(), WM_TIMER, 999, 0);
  EXPECT_EQ(grid_->Row(), 11);
  MouseAt(grid_->Handle(), origin, MouseAction::Down, MouseButton::Left);  // a press ends it too
  EXPECT_FALSE(grid_->Panning());
  grid_->IntelliPan = ipNone;
  origin.x += 10;
  MouseAt(grid_->Handle(), origin, MouseAction::Down, MouseButton::Middle);
  EXPECT_FALSE(grid_->Panning());
}

// The pointer over a header cell, a row header or the top-left cell sets the hover zone, whose cursor
// WM_SETCURSOR shows; near a sizing border the zone is 0.
TEST_F(ExtStringGridWindowTest, HoverZonesShowTheirCursors) {
  grid_->SetFixedCols(1);
  grid_->MouseActions()->ColSelect = true;
  grid_->MouseActions()->RowSelect = true;
  grid_->MouseActions()->AllSelect = true;
  ShowFocused();
  const TRect header = grid_->CellRect(2, 0), rowHeader = grid_->CellRect(0, 2), corner = grid_->CellRect(0, 0);
  struct TCase {
    TPoint at;
    int zone, cursor;
  } cases[] = {
      {Point(header.left + 20, 10), 1, 8011},
      {Point(header.right - 2, 10), 0, 0},  // on the column border: sizing
      {Point(rowHeader.left + 30, rowHeader.top + 10), 2, 8010},
      {Point(corner.left + 30, 10), 3, 8012},
      {Point(header.left + 20, rowHeader.top + 10), 0, 0},
  };
  for (const TCase& c : cases) {
    MouseAt(grid_->Handle(), c.at, MouseAction::Move, MouseButton::None);
    EXPECT_EQ(grid_->HoverZone(), c.zone) << c.at.x << "," << c.at.y;
    SendMessage(grid_->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(grid_->Handle()), HTCLIENT);
    if (c.cursor) EXPECT_EQ(GetCursor(), GridCursor(c.cursor)) << c.cursor;
    else EXPECT_FALSE(GetCursor() == GridCursor(8010) || GetCursor() == GridCursor(8011) || GetCursor() == GridCursor(8012));
  }
  // The owner's cursor ends a hover zone; the grid's own hand cursor over a link does not.
  grid_->SetCells(2, 0, "<A href=\"x\">Verweis</A>");
  MouseAt(grid_->Handle(), Point(header.left + 8, 10), MouseAction::Move, MouseButton::None);
  EXPECT_EQ(grid_->Cursor(), crHandPoint);
  EXPECT_EQ(grid_->HoverZone(), 1);
  grid_->SetCursor(crCross);
  EXPECT_EQ(grid_->HoverZone(), 0);
  SendMessage(grid_->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(grid_->Handle()), HTCLIENT);
  EXPECT_NE(GetCursor(), GridCursor(8011));
}

// A button release brings the proportional scroll bars up to date with heights changed meanwhile.
TEST_F(ExtStringGridWindowTest, AReleaseRefreshesTheProportionalScrollBars) {
  grid_->SetScrollBars(ssBoth);
  grid_->SetRowCount(30);
  ShowFocused();
  const auto range = [this] {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(grid_->Handle(), SB_VERT, &info);
    return info.nMax;
  };
  const int before = range();
  for (int row = 10; row < 30; ++row) grid_->SetRowHeights(row, 60);
  ASSERT_EQ(range(), before);
  ClickCell(1, 2);
  EXPECT_GT(range(), before);
}

// With Navigation.AlwaysEdit the focus coming from another control opens the editor of a plain cell, not
// of a tick cell; without it nothing opens. A grid of only its kept fixed row hides its selection then.
TEST_F(ExtStringGridWindowTest, FocusFromElsewhereOpensTheEditorWithAlwaysEdit) {
  auto* other = new TEdit(form_.get());
  other->SetParent(form_.get());
  other->SetBounds(0, 230, 100, 20);
  ShowFocused();
  const auto focusFromOther = [&] {
    other->SetFocus();
    Application->ProcessMessages();
    grid_->SetFocus();
    Application->ProcessMessages();
    return grid_->InplaceEditor() && grid_->InplaceEditor()->IsShown();
  };
  struct TCase {
    bool alwaysEdit;
    int col;
    bool opens;
  } cases[] = {{true, 2, true}, {true, 3, false}, {false, 2, false}};
  for (const TCase& c : cases) {
    grid_->Navigation()->AlwaysEdit = c.alwaysEdit;
    grid_->SetRow(2);
    grid_->SetCol(c.col);
    EXPECT_EQ(focusFromOther(), c.opens) << c.alwaysEdit << " " << c.col;
  }
  grid_->Navigation()->AlwaysEdit = false;
  grid_->FixedRowAlways = true;
  grid_->SetRowCount(1);
  focusFromOther();
  EXPECT_EQ(grid_->Selection(), (TGridRect{grid_->ColCount(), 1, grid_->ColCount(), 1}));
}

TEST_F(ExtStringGridWindowTest, TheVersion) {
  EXPECT_EQ(grid_->VersionNumber(), 0x02050001);
  EXPECT_EQ(grid_->VersionText(), "2.5.0.1 June, 2003");
}

}  // namespace
}  // namespace qz::gridtest
