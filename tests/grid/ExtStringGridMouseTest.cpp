// The grid under the mouse: the reach of a fixed column's border and its sizing, the sizing hint and the
// permission to size, anchors entered and left, which cells count as selected, radio and button cells,
// double and right clicks, fixed-cell editing and the mouse-up events.
#include "tests/grid/GridTestSupport.h"
#include "grid/GridControlEdits.h"
#include "grid/GridDragDrop.h"
#include "platform/gui/Gdi.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// A sizing released beyond the grid's width (a column) or height (a row) ends without a new size; the
// grid goes on taking clicks.
TEST_F(ExtStringGridMouseTest, ASizingReleasedOutsideTheGridChangesNothing) {
  grid_->SetFixedCols(1);
  grid_->SetOptions(grid_->Options() + TGridOptions{goRowSizing});
  ShowFocused();
  const int width = grid_->ColWidths(1), height = grid_->RowHeights(2);
  const int border = grid_->CellRect(1, 0).right, bottom = grid_->CellRect(0, 2).bottom;
  struct TCase {
    TPoint press, release;
  } cases[] = {{{border - 1, 10}, {grid_->Width() + 40, 10}}, {{10, bottom - 1}, {10, grid_->Height() + 40}}};
  for (const TCase& c : cases) {
    MouseAt(grid_->Handle(), c.press, MouseAction::Down);
    MoveTo(grid_, c.release.x, c.release.y, MouseButton::Left);
    MouseAt(grid_->Handle(), c.release, MouseAction::Up);
    EXPECT_EQ(grid_->GridState(), gsNormal);
    EXPECT_EQ(grid_->ColWidths(1), width);
    EXPECT_EQ(grid_->RowHeights(2), height);
  }
  ClickCell(2, 3);
  EXPECT_EQ(TGridCoord(grid_->Col(), grid_->Row()), TGridCoord(2, 3));
}

// A click and a Shift+click report the selection they made, once each.
TEST_F(ExtStringGridMouseTest, ClicksReportTheNewSelection) {
  grid_->SetOptions(grid_->Options() - TGridOptions{goEditing});
  grid_->OnCanEditCell = [](TObject*, int, int, bool& can) { can = false; };
  ShowFocused();
  std::vector<TGridRect> changes;
  grid_->OnSelectionChanged = [&](TObject*, int l, int t, int r, int b) { changes.push_back(TGridRect{l, t, r, b}); };
  ClickCell(1, 2);
  SimulateKey(nullptr, VK_SHIFT, true);
  ClickCell(2, 4, 8);
  SimulateKey(nullptr, VK_SHIFT, false);
  Application->ProcessMessages();
  ClickCell(1, 2, -8);  // a plain click makes it one cell again
  EXPECT_EQ(changes, (std::vector<TGridRect>{{1, 2, 1, 2}, {1, 2, 2, 4}, {1, 2, 1, 2}}));
}

// Leaving the link gives back the grid's own cursor.
TEST_F(ExtStringGridMouseTest, AnchorsAreEnteredAndLeftWithTheHandCursor) {
  grid_->SetCursor(crCross);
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
  EXPECT_EQ(grid_->Cursor(), crCross);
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

void DoubleClickAt(TExtStringGrid* grid, TPoint p) {
  ClickAt(grid->Handle(), p);
  ClickAt(grid->Handle(), p);
}

// A cell's button: offset (4, 3) and size 30 × 14, packed as the cell graphic keeps them.
TCellGraphic* AddButton(TExtStringGrid* grid, int col, int row) {
  TCellGraphic* g = grid->CreateCellGraphic(col, row);
  g->CellType = ctButton;
  g->CellValue = 4 | 3 << 16;
  g->CellIndex = 30 | 14 << 16;
  return g;
}

TEST_F(ExtStringGridMouseTest, CellControlLookups) {
  TStringList items;
  items.Add("ja");
  items.Add("nein");
  grid_->AddRadio(2, 1, false, &items);
  TCellGraphic* button = AddButton(grid_, 1, 2);
  EXPECT_TRUE(grid_->HasRadio(2, 1));
  EXPECT_FALSE(grid_->HasRadio(3, 1));
  ASSERT_NE(grid_->GetRadioItems(2, 1), nullptr);
  EXPECT_EQ(grid_->GetRadioItems(2, 1)->Strings(1), "nein");
  EXPECT_EQ(grid_->GetRadioItems(1, 2), nullptr);
  EXPECT_TRUE(grid_->IsButton(1, 2));
  EXPECT_FALSE(grid_->IsButton(2, 1));
  const TRect cell = grid_->CellRect(1, 2);
  struct TCase {
    TCellVAlign v;
    TCellHAlign h;
    TRect rect;
  } cases[] = {
      {vaTop, haLeft, {cell.left + 4, cell.top + 3, cell.left + 34, cell.top + 17}},
      {vaFull, haLeft, {cell.left + 4, cell.top, cell.left + 34, cell.bottom}},
      {vaTop, haFull, {cell.left, cell.top + 3, cell.right, cell.top + 17}},
  };
  for (const TCase& c : cases) {
    button->CellVAlign = c.v;
    button->CellHAlign = c.h;
    TRect r{};
    ASSERT_TRUE(grid_->GetButtonRect(1, 2, r));
    EXPECT_EQ(r, c.rect) << c.v << " " << c.h;
  }
  TRect none{};
  EXPECT_FALSE(grid_->GetButtonRect(2, 1, none));
  grid_->SetCheckBoxStateAt(3, 2, true);
  EXPECT_TRUE(Ticked(2));
}

// Items are text width + 16 wide side by side, max(16, line height) high stacked; only a point strictly
// inside an item chooses it. A text-bound group writes the item's text, an indexed one its index.
TEST_F(ExtStringGridMouseTest, RadioClicksChooseTheItemUnderThePoint) {
  ShowFocused();
  grid_->SetRowHeights(1, 60);
  TStringList items;
  for (const char* item : {"ja", "nein", "vielleicht"}) items.Add(item);
  TCellGraphic* stacked = grid_->AddRadio(2, 1, false, &items);
  TCellGraphic* sideBySide = grid_->AddRadio(2, 2, true, &items);
  sideBySide->CellIndex = 0;
  std::vector<AnsiString> clicks;
  grid_->OnRadioClick = [&](TObject*, int col, int row, int index) {
    clicks.push_back(IntToStr(col) + "," + IntToStr(row) + " " + IntToStr(index));
  };
  const TRect r = grid_->CellRect(2, 1);
  MouseAt(grid_->Handle(), Point(r.left + 5, r.top + 3), MouseAction::Down);  // the first item, by the mouse
  MouseAt(grid_->Handle(), Point(r.left + 5, r.top + 3), MouseAction::Up);
  EXPECT_EQ(grid_->Cells(2, 1), "ja");
  EXPECT_EQ(grid_->Row(), 1);
  EXPECT_EQ(clicks, (std::vector<AnsiString>{"2,1 0"}));
  const int h = std::max(16, grid_->Canvas()->TextHeight("gh"));
  const int w0 = grid_->Canvas()->TextWidth("ja") + 16, w1 = grid_->Canvas()->TextWidth("nein") + 16;
  const int w2 = grid_->Canvas()->TextWidth("vielleicht") + 16;
  struct TCase {
    int row, offset, chosen;
  } cases[] = {
      {1, h + 1, 1},  {1, h, -1},      {1, 0, -1},          {1, 3 * h - 1, 2},
      {1, 3 * h, -1}, {1, 3 * h + 4, -1}, {2, w0 + 1, 1},  {2, w0, -1},
      {2, w0 + w1 + w2 - 1, 2}, {2, w0 + w1 + w2, -1},
  };
  for (const TCase& c : cases) {
    grid_->SetCells(2, 1, "ja");
    stacked->CellIndex = -1;
    sideBySide->CellIndex = 0;
    clicks.clear();
    grid_->ClickRadioItem(2, c.row, c.row == 1 ? c.offset : 5, c.row == 2 ? c.offset : 5);
    const AnsiString expected = c.chosen < 0 ? "" : "2," + IntToStr(c.row) + " " + IntToStr(c.chosen);
    EXPECT_EQ(clicks.empty() ? AnsiString() : clicks.front(), expected) << c.row << " at " << c.offset;
    if (c.row == 1) EXPECT_EQ(grid_->Cells(2, 1), c.chosen < 0 ? "ja" : items.Strings(c.chosen)) << c.offset;
    else EXPECT_EQ(sideBySide->CellIndex, c.chosen < 0 ? 0 : c.chosen) << c.offset;
  }
}

// A press on the button holds it and captures the mouse; the release clicks it (also outside, as the
// button was held) and lets go. A press beside the button only selects the cell.
TEST_F(ExtStringGridMouseTest, ButtonCellsClickAtTheRelease) {
  ShowFocused();
  AddButton(grid_, 1, 2);
  std::vector<AnsiString> events;
  grid_->OnButtonClick = [&](TObject*, int col, int row) { events.push_back("button " + IntToStr(col) + "," + IntToStr(row)); };
  grid_->OnClickCell = [&](TObject*, int row, int col) { events.push_back("cell " + IntToStr(col) + "," + IntToStr(row)); };
  const TRect r = grid_->CellRect(1, 2);
  struct TCase {
    TPoint press, release;
    std::vector<AnsiString> events;
  } cases[] = {
      {{r.left + 10, r.top + 8}, {r.left + 12, r.top + 8}, {"cell 1,2", "button 1,2"}},
      {{r.left + 20, r.top + 8}, {r.right + 40, r.top + 30}, {"cell 1,2", "button 1,2"}},
      {{r.left + 50, r.top + 8}, {r.left + 50, r.top + 8}, {"cell 1,2"}},
  };
  for (const TCase& c : cases) {
    events.clear();
    grid_->SetRow(1);
    MouseAt(grid_->Handle(), c.press, MouseAction::Down);
    const bool held = grid_->PressedButtonCell() == Point(1, 2);
    EXPECT_EQ(held, c.events.size() == 2) << c.press.x;
    if (held) {
      EXPECT_EQ(GetCaptureControl(), grid_);
    }
    EXPECT_EQ(grid_->Row(), 2);
    MouseAt(grid_->Handle(), c.release, MouseAction::Up);
    EXPECT_EQ(events, c.events) << c.press.x;
    EXPECT_EQ(grid_->PressedButtonCell(), Point(-1, -1));
    EXPECT_NE(GetCaptureControl(), grid_);
  }
}

// A double click on a header's column border fits the column left of it (when OnColumnSize allows) and
// reports the end; elsewhere it is a double click on the cell.
TEST_F(ExtStringGridMouseTest, DoubleClicksFitColumnsAtTheirBorder) {
  ShowFocused();
  grid_->SetCells(1, 3, "a much longer price text");
  std::vector<AnsiString> events;
  std::vector<int> asked;  // presses near a border ask too
  bool allow = true;
  grid_->OnColumnSize = [&](TObject*, int col, bool& a) {
    asked.push_back(col);
    a = allow;
  };
  grid_->OnEndColumnSize = [&](TObject*, int col) { events.push_back("end " + IntToStr(col)); };
  grid_->OnDblClickCell = [&](TObject*, int row, int col) { events.push_back("cell " + IntToStr(col) + "," + IntToStr(row)); };
  const int border = grid_->CellRect(1, 0).right;
  allow = false;
  DoubleClickAt(grid_, Point(border - 2, 8));
  EXPECT_EQ(grid_->ColWidths(1), 76);
  allow = true;
  DoubleClickAt(grid_, Point(border + 2, 12));  // the next column's left border
  EXPECT_GT(grid_->ColWidths(1), 76);
  EXPECT_EQ(grid_->ColWidths(2), 111);
  DoubleClickAt(grid_, Centre(grid_, 0, 2));
  EXPECT_EQ(events, (std::vector<AnsiString>{"end 1", "cell 0,2"}));
  EXPECT_EQ(std::count(asked.begin(), asked.end(), 1), static_cast<std::ptrdiff_t>(asked.size()));
}

TEST_F(ExtStringGridMouseTest, RightClicksReportTheCellAndEditURLs) {
  ShowFocused();
  grid_->SetCells(2, 2, "http://example.org");
  std::vector<AnsiString> clicks;
  grid_->OnRightClickCell = [&](TObject*, int row, int col) { clicks.push_back(IntToStr(col) + "," + IntToStr(row)); };
  struct TCase {
    bool urlEdit;
    TGridCoord cell;
    bool editing;
  } cases[] = {{false, {2, 2}, false}, {true, {1, 3}, false}, {true, {2, 2}, true}};
  for (const TCase& c : cases) {
    grid_->URLShow = true;
    grid_->URLEdit = c.urlEdit;
    grid_->SetEditorMode(false);
    grid_->SetCol(0);
    grid_->SetRow(1);
    clicks.clear();
    const TPoint at = Centre(grid_, c.cell.X, c.cell.Y);
    MouseAt(grid_->Handle(), at, MouseAction::Down, MouseButton::Right);
    MouseAt(grid_->Handle(), at, MouseAction::Up, MouseButton::Right);
    EXPECT_EQ(clicks, (std::vector<AnsiString>{IntToStr(c.cell.X) + "," + IntToStr(c.cell.Y)}));
    EXPECT_EQ(grid_->EditorMode(), c.editing) << c.urlEdit << " " << c.cell.X;
    if (c.editing) {
      EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, 2));
    }
  }
}

// fceDblClick opens the box over a fixed row's cell on a double click, fceLeftClick over a fixed column's
// cell on a left or right press; the box sits 1 pixel inside and writes its text back when left.
TEST_F(ExtStringGridMouseTest, FixedCellsEditInTheirOwnBox) {
  grid_->SetFixedCols(1);
  grid_->MouseActions()->FixedRowsEdit = fceDblClick;
  grid_->MouseActions()->FixedColsEdit = fceLeftClick;
  ShowFocused();
  TGridTransEdit* box = grid_->FixedCellEditor();
  struct TCase {
    TGridCoord cell;
    bool twice;
    MouseButton button;
    bool opens;
  } cases[] = {
      {{2, 0}, false, MouseButton::Left, false}, {{2, 0}, true, MouseButton::Left, true},
      {{0, 3}, false, MouseButton::Left, true},  {{0, 2}, false, MouseButton::Right, true},
      {{2, 2}, true, MouseButton::Left, false},
  };
  int dx = 0;
  for (const TCase& c : cases) {
    grid_->SetFocus();
    Application->ProcessMessages();
    const TRect r = grid_->CellRect(c.cell.X, c.cell.Y);
    const TPoint at = Point(r.left + 10 + (dx += 6), (r.top + r.bottom) / 2);  // apart: no double click between cases
    const AnsiString before = grid_->Cells(c.cell.X, c.cell.Y);
    for (int n = c.twice ? 2 : 1; n > 0; --n) {
      MouseAt(grid_->Handle(), at, MouseAction::Down, c.button);
      MouseAt(grid_->Handle(), at, MouseAction::Up, c.button);
    }
    EXPECT_EQ(box->Visible(), c.opens) << c.cell.X << "," << c.cell.Y;
    if (!c.opens) continue;
    EXPECT_EQ(box->BoundsRect(), (TRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}));
    EXPECT_EQ(box->Text(), before);
    EXPECT_TRUE(box->Focused());
    box->SetText("neu");
    grid_->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(box->Visible());
    EXPECT_EQ(grid_->Cells(c.cell.X, c.cell.Y), "neu");
  }
}

// Dragging a fixed column's right border sizes it to the pointer's x minus the columns before it, never
// below nothing; the press selects no cell.
TEST_F(ExtStringGridMouseTest, FixedColumnsSizeByDraggingTheirBorder) {
  grid_->SetFixedCols(2);
  grid_->SetColWidths(0, 30);
  grid_->SetColWidths(1, 60);
  grid_->MouseActions()->SizeFixedCol = true;
  ShowFocused();
  grid_->HintShowSizing = true;
  struct TCase {
    int col, to, width;
  } cases[] = {{1, 140, 110}, {0, 50, 50}, {1, -20, 0}};
  for (const TCase& c : cases) {
    int border = 0;
    for (int col = 0; col <= c.col; ++col) border += grid_->ColWidths(col) + 1;
    const TGridCoord current{grid_->Col(), grid_->Row()};
    MoveTo(grid_, border, 40);
    ASSERT_EQ(grid_->SizingFixedCol(), c.col);
    MouseAt(grid_->Handle(), Point(border, 40), MouseAction::Down);
    MoveTo(grid_, c.to, 40, MouseButton::Left);
    EXPECT_EQ(grid_->HintWindow()->Caption(), "cw=<b>" + IntToStr(c.to) + "</b>");  // the pointer's x
    MouseAt(grid_->Handle(), Point(c.to, 40), MouseAction::Up);
    EXPECT_EQ(grid_->ColWidths(c.col), c.width) << c.col << " to " << c.to;
    EXPECT_EQ(TGridCoord(grid_->Col(), grid_->Row()), current);
    EXPECT_FALSE(grid_->HintWindow()->HandleAllocated());
  }
}

TEST_F(ExtStringGridMouseTest, ReleasesOnTicksAndRadiosReportTheirState) {
  ShowFocused();
  TStringList items;
  items.Add("ja");
  items.Add("nein");
  grid_->AddRadio(2, 2, false, &items)->CellIndex = 1;
  std::vector<AnsiString> events;
  grid_->OnCheckBoxMouseUp = [&](TObject*, int col, int row, bool state) {
    events.push_back("check " + IntToStr(col) + "," + IntToStr(row) + (state ? " on" : " off"));
  };
  grid_->OnRadioMouseUp = [&](TObject*, int col, int row, int index) {
    events.push_back("radio " + IntToStr(col) + "," + IntToStr(row) + " " + IntToStr(index));
  };
  ClickCell(3, 1);
  const TRect r = grid_->CellRect(2, 2);
  Click(r.left + 5, r.top + 4);
  ClickCell(1, 3);
  EXPECT_EQ(events, (std::vector<AnsiString>{"check 3,1 on", "radio 2,2 0"}));
}

// A range pressed on the partly visible last row ends at once with NoAutoRangeScroll.
TEST_F(ExtStringGridMouseTest, NoAutoRangeScrollEndsARangeOnThePartlyVisibleRow) {
  grid_->SetRowCount(12);
  grid_->SetOptions(grid_->Options() - TGridOptions{goEditing});
  grid_->MouseActions()->DirectEdit = false;
  ShowFocused();
  grid_->SetHeight(grid_->CellRect(0, 5).bottom + 9);  // row 6 shows its top 8 pixels
  for (bool noScroll : {false, true}) {
    grid_->MouseActions()->NoAutoRangeScroll = noScroll;
    grid_->SetRow(1);
    grid_->SetTopRow(1);
    const int last = grid_->TopRow() + grid_->VisibleRowCount();
    const TPoint at = Point(20 + (noScroll ? 8 : 0), grid_->CellRect(0, last - 1).bottom + 4);
    ASSERT_EQ(grid_->MouseCoord(at.x, at.y).Y, last);
    MouseAt(grid_->Handle(), at, MouseAction::Down);
    EXPECT_EQ(grid_->GridState(), noScroll ? gsNormal : gsSelecting);
    MouseAt(grid_->Handle(), at, MouseAction::Up);
  }
}

// With KeepHorizScroll and row selection a press keeps the first visible column.
TEST_F(ExtStringGridMouseTest, KeepHorizScrollKeepsTheFirstColumnOnAClick) {
  grid_->SetColCount(10);
  for (int col = 0; col < 10; ++col) grid_->SetColWidths(col, 100);
  grid_->SetOptions(grid_->Options() - TGridOptions{goEditing} + TGridOptions{goRowSelect});
  ShowFocused();
  for (bool keep : {false, true}) {
    grid_->Navigation()->KeepHorizScroll = keep;
    grid_->SetLeftCol(2);
    grid_->SetRow(1);
    grid_->SetLeftCol(2);
    const TRect r = grid_->CellRect(grid_->LeftCol() + grid_->VisibleColCount() - 1, 3);
    const TPoint at = Point(r.right + 10 + (keep ? 8 : 0), r.top + 5);  // on the partly visible column
    MouseAt(grid_->Handle(), at, MouseAction::Down);
    EXPECT_EQ(grid_->LeftCol() == 2, keep) << keep;
    MouseAt(grid_->Handle(), at, MouseAction::Up);
    EXPECT_EQ(grid_->Row(), 3);
  }
}

// With FixedAsButtons a pressed fixed cell shows a sunken edge until the release.
TEST_F(ExtStringGridMouseTest, FixedAsButtonsSinksThePressedHeader) {
  grid_->FixedAsButtons = true;
  ShowFocused();
  const TRect r = grid_->CellRect(1, 0);
  HDC dc = GetDC(grid_->Handle());
  const COLORREF before = GetPixel(dc, r.left + 5, r.top);
  MouseAt(grid_->Handle(), Point(r.left + 20, r.top + 8), MouseAction::Down);
  const COLORREF pressed = GetPixel(dc, r.left + 5, r.top);
  MouseAt(grid_->Handle(), Point(r.left + 20, r.top + 8), MouseAction::Up);
  grid_->Update();
  const COLORREF after = GetPixel(dc, r.left + 5, r.top);
  ReleaseDC(grid_->Handle(), dc);
  EXPECT_EQ(pressed, ColorToRGB(cl3DDkShadow));
  EXPECT_NE(before, pressed);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace qz::gridtest

namespace qz::gridtest {
namespace {

// Dragging the resizer at the selection's bottom-right corner carries that corner to the pointer, reports
// the old and new selection at the release and pastes the copied cells into the new one (here continuing
// their series); an editing grid and a selecting one alike.
TEST_F(ExtStringGridMouseTest, TheSelectionResizerDragsTheSelectionAndFillsIt) {
  for (const bool editing : {true, false}) {
    SCOPED_TRACE(editing);
    SetUp();
    if (!editing) grid_->SetOptions(grid_->Options() - TGridOptions{goEditing});
    grid_->SelectionRectangle = grid_->SelectionResizer = true;
    grid_->Navigation()->AllowSmartClipboard = grid_->Navigation()->AllowClipboardAlways = true;
    grid_->SetCells(2, 1, "1");
    grid_->SetCells(2, 2, "2");
    std::vector<std::pair<TGridRect, TGridRect>> reported;
    grid_->OnSelectionResize = [&](TObject*, TGridRect from, TGridRect to) { reported.emplace_back(from, to); };
    ShowFocused();
    grid_->SetSelection(TGridRect{2, 1, 2, 2});
    const TRect corner = grid_->CellRect(2, 2), target = grid_->CellRect(2, 4);
    const TPoint handle = Point(corner.right - 2, corner.bottom - 2);
    const TPoint drop = Point((target.left + target.right) / 2, (target.top + target.bottom) / 2);
    MoveTo(grid_, handle.x, handle.y);
    MouseAt(grid_->Handle(), handle, MouseAction::Down);
    MoveTo(grid_, drop.x, drop.y, MouseButton::Left);
    EXPECT_EQ(grid_->Selection(), (TGridRect{2, 1, 2, 4}));  // followed while dragging
    MouseAt(grid_->Handle(), drop, MouseAction::Up);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, (TGridRect{2, 1, 2, 2}));
    EXPECT_EQ(reported[0].second, (TGridRect{2, 1, 2, 4}));
    EXPECT_EQ(grid_->Cells(2, 3), "3");
    EXPECT_EQ(grid_->Cells(2, 4), "4");
    EXPECT_FALSE(grid_->EditorMode());
    // A plain press afterwards is no resizer drag.
    ClickCell(1, 2);
    EXPECT_EQ(reported.size(), 1u);
    TearDown();
  }
}

}  // namespace
}  // namespace qz::gridtest
