// The grids off screen: geometry and hit tests, keyboard and scroll-bar scrolling of a 1000-row string grid,
// mouse range selection, column sizing and moving, the in-place editor, painting, the cell store and the
// errors, and reading a grid from a form description.
#include "platform/controls/FormReader.h"
#include "platform/controls/Grids.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/StrUtils.h"
#include "tests/platform_controls/ControlsTestSupport.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qz::ctltest {
namespace {

// Default extents: columns 64 + 1 line = 65 pixels, rows 24 + 1 = 25 pixels, one fixed column and row.
TPoint CellCenter(int col, int row, int leftCol = 1, int topRow = 1) {
  int x = col == 0 ? 32 : 65 + (col - leftCol) * 65 + 32;
  int y = row == 0 ? 12 : 25 + (row - topRow) * 25 + 12;
  return Point(x, y);
}

class GridsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBorderStyle(bsNone);
    form_->SetClientSize(400, 300);
    grid_ = new TStringGrid(form_.get());
    grid_->SetBorderStyle(bsNone);
    grid_->SetColCount(5);
    grid_->SetRowCount(1000);
    grid_->SetBounds(0, 0, 400, 300);
    grid_->SetParent(form_.get());
    for (int r = 0; r < grid_->RowCount(); ++r)
      for (int c = 0; c < grid_->ColCount(); ++c) grid_->SetCells(c, r, "R" + IntToStr(r) + "C" + IntToStr(c));
    grid_->OnClick = [this](TObject*) { ++clicks_; };
  }
  void TearDown() override {
    form_.reset();
    ControlsTest::TearDown();
  }
  void ShowFocused() {
    form_->Show();
    grid_->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(grid_->Focused());
  }
  void Key(UINT vk, const AnsiString& text = AnsiString()) { PressKey(vk, text); }
  void Type(const AnsiString& text) { TypeText(text); }
  void Mouse(TPoint p, MouseAction action, MouseButton button = MouseButton::Left) {
    MouseAt(grid_->Handle(), p, action, button);
  }
  void Click(TPoint p) { ClickAt(grid_->Handle(), p); }

  TOwned<TForm> form_;
  TStringGrid* grid_ = nullptr;
  int clicks_ = 0;
};

TEST_F(GridsTest, GeometryFollowsExtentsLinesAndTheFirstVisibleCell) {
  grid_->SetScrollBars(ssNone);
  form_->Show();
  EXPECT_EQ(grid_->VisibleRowCount(), 11);  // rows 1..11 whole in 300 pixels, row 12 partly
  EXPECT_EQ(grid_->VisibleColCount(), 4);
  EXPECT_EQ(grid_->CellRect(0, 0), Rect(0, 0, 64, 24));
  EXPECT_EQ(grid_->CellRect(2, 3), Rect(130, 75, 194, 99));
  EXPECT_EQ(grid_->CellRect(2, 11), Rect(130, 275, 194, 299));
  EXPECT_EQ(grid_->CellRect(2, 12), TRect{});  // starts at the bottom edge
  grid_->SetColWidths(1, 100);
  grid_->SetTopRow(500);
  struct Case {
    int x, y, col, row;
  } cases[] = {
      {10, 10, 0, 0},    {64, 10, 0, 0},    {65, 10, 1, 0},    {165, 30, 1, 500}, {166, 30, 2, 500},
      {10, 49, 0, 500},  {10, 50, 0, 501},  {359, 299, 4, 510}, {361, 30, -1, -1}, {-1, 10, -1, -1},
  };
  for (const Case& c : cases) {
    TGridCoord hit = grid_->MouseCoord(c.x, c.y);
    EXPECT_EQ(hit, (TGridCoord{c.col, c.row})) << c.x << "," << c.y;
  }
  grid_->SetColCount(3);  // everything right of column 2 is empty client area
  EXPECT_EQ(grid_->MouseCoord(390, 30), (TGridCoord{-1, -1}));
  EXPECT_EQ(grid_->CellRect(1, 500), Rect(65, 25, 165, 49));
  EXPECT_EQ(grid_->CellRect(1, 3), TRect{});   // scrolled away
  EXPECT_EQ(grid_->CellRect(1, 0), Rect(65, 0, 165, 24));  // fixed rows stay
}

TEST_F(GridsTest, RowCellsMoveInOneStepAndLeaveTheirRowEmpty) {
  TObject marker;
  grid_->SetObjects(2, 5, &marker);
  grid_->MoveRowCells(5, 7);
  EXPECT_EQ(grid_->Cells(0, 7), "R5C0");
  EXPECT_EQ(grid_->Cells(4, 7), "R5C4");
  EXPECT_EQ(grid_->Objects(2, 7), &marker);
  EXPECT_EQ(grid_->Cells(0, 5), "");
  EXPECT_EQ(grid_->Objects(2, 5), nullptr);
  grid_->MoveRowCells(3, 3);
  EXPECT_EQ(grid_->Cells(1, 3), "R3C1");
  grid_->SetRowCount(1200);
  grid_->MoveRowCells(1100, 1);  // a row never written moves as an empty one
  EXPECT_EQ(grid_->Cells(0, 1), "");
  EXPECT_THROW(grid_->MoveRowCells(1, 1200), EInvalidGridOperation);
  EXPECT_THROW(grid_->MoveRowCells(-1, 2), EInvalidGridOperation);
  grid_->SetObjects(2, 7, nullptr);
}

TEST_F(GridsTest, RowCellsAreTakenOutAndPutBackWhole) {
  TObject marker;
  grid_->SetObjects(4, 2, &marker);
  TStringGrid::TCellRow cells = grid_->TakeRowCells(2);
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[1].Text, "R2C1");
  EXPECT_EQ(cells[4].Object, &marker);
  EXPECT_EQ(grid_->Cells(1, 2), "");
  EXPECT_EQ(grid_->Objects(4, 2), nullptr);
  grid_->PutRowCells(6, std::move(cells));
  EXPECT_EQ(grid_->Cells(1, 6), "R2C1");
  EXPECT_EQ(grid_->Objects(4, 6), &marker);
  grid_->SetRowCount(1200);
  EXPECT_TRUE(grid_->TakeRowCells(1100).empty());  // never written
  grid_->PutRowCells(1150, grid_->TakeRowCells(6));
  EXPECT_EQ(grid_->Cells(0, 1150), "R2C0");  // the target's own cells are replaced
  EXPECT_EQ(grid_->Objects(4, 1150), &marker);
  EXPECT_THROW(grid_->TakeRowCells(1200), EInvalidGridOperation);
  EXPECT_THROW(grid_->PutRowCells(-1, {}), EInvalidGridOperation);
  grid_->SetObjects(4, 1150, nullptr);
}

TEST_F(GridsTest, KeysMoveTheCurrentCellAndScrollAThousandRows) {
  ShowFocused();
  HWND h = grid_->Handle();
  int minPos = -1, maxPos = -1;
  ASSERT_TRUE(GetScrollRange(h, SB_VERT, &minPos, &maxPos));
  EXPECT_EQ(maxPos, 127);
  EXPECT_FALSE(GetWindowLong(h, GWL_STYLE) & WS_HSCROLL);  // five columns fit beside the vertical bar

  struct Step {
    UINT vk;
    bool ctrl;
    int col, row, topRow;
  } steps[] = {
      {VK_DOWN, false, 1, 2, 1},    {VK_NEXT, false, 1, 12, 11},  {VK_RIGHT, false, 2, 12, 11},
      {VK_END, false, 4, 12, 11},   {VK_END, true, 4, 999, 989},  {VK_UP, false, 4, 998, 989},
      {VK_PRIOR, false, 4, 988, 979}, {VK_HOME, false, 1, 988, 979}, {VK_HOME, true, 1, 1, 1},
  };
  for (const Step& s : steps) {
    if (s.ctrl) SimulateKey(nullptr, VK_CONTROL, true);
    Key(s.vk);
    if (s.ctrl) SimulateKey(nullptr, VK_CONTROL, false);
    EXPECT_EQ(grid_->Col(), s.col) << s.vk;
    EXPECT_EQ(grid_->Row(), s.row) << s.vk;
    EXPECT_EQ(grid_->TopRow(), s.topRow) << s.vk;
    EXPECT_EQ(GetScrollPos(h, SB_VERT), MulDiv(s.topRow - 1, 127, 988)) << s.vk;
  }
  EXPECT_EQ(clicks_, 9);  // every move of the current cell raises OnClick

  // Shift extends the selection from the anchor; without goRangeSelect it only moves.
  SimulateKey(nullptr, VK_SHIFT, true);
  Key(VK_DOWN);
  Key(VK_RIGHT);
  SimulateKey(nullptr, VK_SHIFT, false);
  EXPECT_EQ(grid_->Selection(), (TGridRect{1, 1, 2, 2}));
  Key(VK_DOWN);
  EXPECT_EQ(grid_->Selection(), (TGridRect{2, 3, 2, 3}));

  // Tab walks the cells only with goTabs; it wraps to the next row.
  grid_->SetOptions(grid_->Options() + TGridOptions{goTabs});
  grid_->SetCol(4);
  Key(VK_TAB);
  EXPECT_EQ(grid_->Col(), 1);
  EXPECT_EQ(grid_->Row(), 4);
}

TEST_F(GridsTest, ScrollBarMessagesMoveTheFirstRowOverTheRange0To127) {
  ShowFocused();
  HWND h = grid_->Handle();
  auto scroll = [&](int code, int pos = 0) { SendMessage(h, WM_VSCROLL, MAKEWPARAM(code, pos), 0); };
  struct Step {
    int code, pos, topRow, scrollPos;
  } steps[] = {
      {SB_LINEDOWN, 0, 2, 0},        {SB_PAGEDOWN, 0, 12, 1},        {SB_PAGEUP, 0, 2, 0},
      {SB_THUMBPOSITION, 127, 989, 127}, {SB_THUMBPOSITION, 64, 499, 64}, {SB_THUMBTRACK, 0, 499, 64},
      {SB_TOP, 0, 1, 0},             {SB_LINEUP, 0, 1, 0},           {SB_BOTTOM, 0, 989, 127},
      {SB_LINEDOWN, 0, 989, 127},
  };
  for (const Step& s : steps) {
    scroll(s.code, s.pos);
    EXPECT_EQ(grid_->TopRow(), s.topRow) << s.code << " " << s.pos;
    EXPECT_EQ(GetScrollPos(h, SB_VERT), s.scrollPos) << s.code << " " << s.pos;
  }
  EXPECT_EQ(grid_->Row(), 1);  // scrolling leaves the current cell alone
  grid_->SetOptions(grid_->Options() + TGridOptions{goThumbTracking});
  scroll(SB_THUMBTRACK, 0);
  EXPECT_EQ(grid_->TopRow(), 1);

  // The wheel moves the current row; a grid whose rows all fit loses its bar and its scrolled first row.
  SimulateMouse(h, CellCenter(2, 1), MouseAction::Wheel, MouseButton::None, -2 * WHEEL_DELTA);
  Application->ProcessMessages();
  EXPECT_EQ(grid_->Row(), 3);
  grid_->SetTopRow(5);
  grid_->SetRowCount(8);
  EXPECT_EQ(grid_->TopRow(), 1);
  EXPECT_FALSE(GetWindowLong(h, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(GridsTest, DraggingTheMouseSelectsARangeAndShiftClickExtendsIt) {
  ShowFocused();
  std::vector<TGridCoord> asked;
  grid_->OnSelectCell = [&](TObject*, int c, int r, bool& can) {
    asked.push_back(TGridCoord{c, r});
    can = r != 7;
  };
  Mouse(CellCenter(1, 2), MouseAction::Down);
  Mouse(CellCenter(2, 4), MouseAction::Move, MouseButton::None);
  Mouse(CellCenter(3, 5), MouseAction::Move, MouseButton::None);
  Mouse(CellCenter(3, 5), MouseAction::Up);
  EXPECT_EQ(grid_->Selection(), (TGridRect{1, 2, 3, 5}));
  EXPECT_EQ(grid_->Col(), 1);
  EXPECT_EQ(grid_->Row(), 2);
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(asked, (std::vector<TGridCoord>{{1, 2}}));  // only the pressed cell becomes current

  SimulateKey(nullptr, VK_SHIFT, true);
  Click(CellCenter(4, 6));
  SimulateKey(nullptr, VK_SHIFT, false);
  EXPECT_EQ(grid_->Selection(), (TGridRect{1, 2, 4, 6}));
  Click(CellCenter(2, 7));  // refused by OnSelectCell
  EXPECT_EQ(grid_->Selection(), (TGridRect{1, 2, 4, 6}));
  Click(CellCenter(2, 8));
  EXPECT_EQ(grid_->Selection(), (TGridRect{2, 8, 2, 8}));

  // Without goRangeSelect a drag only moves the current cell.
  grid_->SetOptions(grid_->Options() - TGridOptions{goRangeSelect});
  Mouse(CellCenter(1, 2), MouseAction::Down);
  Mouse(CellCenter(3, 4), MouseAction::Move, MouseButton::None);
  Mouse(CellCenter(3, 4), MouseAction::Up);
  EXPECT_EQ(grid_->Selection(), (TGridRect{3, 4, 3, 4}));
}

TEST_F(GridsTest, ColumnsAreSizedAndMovedWithTheMouseInTheFixedRow) {
  grid_->SetOptions(grid_->Options() + TGridOptions{goColSizing, goColMoving, goRowSizing});
  ShowFocused();
  // The line after column 1 lies at x = 129; a press within 3 pixels of it starts sizing.
  Mouse(Point(130, 10), MouseAction::Down);
  EXPECT_EQ(grid_->GridState(), gsColSizing);
  Mouse(Point(160, 10), MouseAction::Move, MouseButton::None);
  Mouse(Point(160, 10), MouseAction::Up);
  EXPECT_EQ(grid_->GridState(), gsNormal);
  EXPECT_EQ(grid_->ColWidths(1), 94);
  EXPECT_EQ(grid_->CellRect(2, 1).left, 160);
  EXPECT_EQ(grid_->Selection(), (TGridRect{1, 1, 1, 1}));
  // Rows are sized in the fixed column: the line after row 2 lies at y = 74.
  Mouse(Point(20, 73), MouseAction::Down);
  Mouse(Point(20, 60), MouseAction::Move, MouseButton::None);
  Mouse(Point(20, 60), MouseAction::Up);
  EXPECT_EQ(grid_->RowHeights(2), 11);

  std::vector<std::pair<int, int>> moved;
  grid_->OnColumnMoved = [&](TObject*, int from, int to) { moved.emplace_back(from, to); };
  Mouse(Point(120, 10), MouseAction::Down);  // the header of column 1, away from its lines
  EXPECT_EQ(grid_->GridState(), gsColMoving);
  Mouse(Point(250, 10), MouseAction::Move, MouseButton::None);  // over column 3
  Mouse(Point(250, 10), MouseAction::Up);
  EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{1, 3}}));
  EXPECT_EQ(grid_->Cells(3, 5), "R5C1");
  EXPECT_EQ(grid_->Cells(1, 5), "R5C2");
  EXPECT_EQ(grid_->ColWidths(3), 94);  // the width travels with the column
  EXPECT_EQ(grid_->Col(), 3);          // and so does the current cell
}

TEST_F(GridsTest, TheInplaceEditorEditsACellAndWritesItBack) {
  grid_->SetOptions(grid_->Options() + TGridOptions{goEditing});
  std::vector<AnsiString> written;
  grid_->OnSetEditText = [&](TObject*, int c, int r, const AnsiString& v) {
    written.push_back(IntToStr(c) + "," + IntToStr(r) + "=" + v);
  };
  ShowFocused();
  Click(CellCenter(2, 3));
  EXPECT_EQ(grid_->Col(), 2);
  EXPECT_EQ(grid_->Row(), 3);
  EXPECT_FALSE(grid_->EditorMode());

  Type("x");  // a typed character opens the editor over the cell and replaces its text
  TInplaceEdit* editor = grid_->InplaceEditor();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(grid_->EditorMode());
  EXPECT_TRUE(editor->IsShown());
  EXPECT_TRUE(editor->Focused());
  EXPECT_EQ(form_->ActiveControl(), grid_);  // the grid stays the form's focused control
  EXPECT_EQ(editor->BoundsRect(), grid_->CellRect(2, 3));
  Type("yz");
  EXPECT_EQ(editor->Text(), "xyz");
  Key(VK_RETURN, "\r");  // Enter closes the editor and writes the text
  EXPECT_FALSE(editor->IsShown());
  EXPECT_TRUE(grid_->Focused());
  EXPECT_EQ(grid_->Cells(2, 3), "xyz");

  Key(VK_F2);  // F2 opens it with the cell's text, the caret at the end
  EXPECT_TRUE(editor->IsShown());
  Type("q");
  EXPECT_EQ(editor->Text(), "xyzq");
  Key(VK_DOWN);  // arrows go to the grid: the edit is written and the editor closes
  EXPECT_EQ(grid_->Row(), 4);
  EXPECT_FALSE(editor->IsShown());
  EXPECT_EQ(grid_->Cells(2, 3), "xyzq");
  EXPECT_EQ(written, (std::vector<AnsiString>{"2,3=xyz", "2,3=xyzq"}));

  // With goAlwaysShowEditor the editor follows the current cell; a program write reloads it.
  grid_->SetOptions(grid_->Options() + TGridOptions{goAlwaysShowEditor});
  EXPECT_TRUE(editor->IsShown());
  EXPECT_EQ(editor->Text(), "R4C2");
  grid_->SetCells(2, 4, "neu");
  EXPECT_EQ(editor->Text(), "neu");
  Key(VK_DOWN);
  EXPECT_TRUE(editor->IsShown());
  EXPECT_EQ(editor->Text(), "R5C2");
  EXPECT_EQ(editor->BoundsRect(), grid_->CellRect(2, 5));
}

// A grid that notes every text that comes from its editor, then stores it as the plain grid does.
class TNotingGrid : public TStringGrid {
 public:
  using TStringGrid::TStringGrid;
  std::vector<AnsiString> stored;

 protected:
  void StoreEditorText(int col, int row, const AnsiString& text) override {
    stored.push_back(IntToStr(col) + "," + IntToStr(row) + "=" + text);
    TStringGrid::StoreEditorText(col, row, text);
  }
};

// Every way the editor closes hands its text to StoreEditorText once, and a plain grid stores it there.
TEST_F(GridsTest, EveryEndOfAnEditStoresTheTextThroughOneRoutine) {
  grid_->SetVisible(false);
  auto* grid = new TNotingGrid(form_.get());
  grid->SetBorderStyle(bsNone);
  grid->SetColCount(5);
  grid->SetRowCount(20);
  grid->SetBounds(0, 0, 400, 280);
  grid->SetParent(form_.get());
  grid->SetOptions(grid->Options() + TGridOptions{goEditing});
  auto* other = new TEdit(form_.get());
  other->SetBounds(0, 280, 100, 20);
  other->SetParent(form_.get());
  grid_ = grid;
  const struct {
    const char* name;
    std::function<void()> close;
  } exits[] = {
      {"Enter", [this] { Key(VK_RETURN, "\r"); }},
      {"Down", [this] { Key(VK_DOWN); }},
      {"a click on another cell", [this] { Click(CellCenter(3, 4)); }},
      {"the focus leaving the grid", [other] { other->SetFocus(); }},
      {"SetEditorMode(false)", [grid] { grid->SetEditorMode(false); }},
      {"SetFixedRows", [grid] { grid->SetFixedRows(2); }},
  };
  for (const auto& e : exits) {
    SCOPED_TRACE(e.name);
    grid->SetEditorMode(false);
    grid->SetFixedRows(1);
    grid->SetFixedCols(1);
    grid->SetTopRow(1);
    grid->SetLeftCol(1);
    grid->SetCells(2, 3, "");
    ShowFocused();
    Click(CellCenter(2, 3));
    Type("xyz");
    ASSERT_TRUE(grid->InplaceEditor()->IsShown());
    grid->stored.clear();
    e.close();
    Application->ProcessMessages();
    EXPECT_EQ(grid->Cells(2, 3), "xyz");
    EXPECT_EQ(grid->stored, std::vector<AnsiString>{"2,3=xyz"});
  }
}

// Every public call that moves, removes, inserts or reloads rows or columns stores an open edit's text before it
// changes anything, on the line it was typed on (line R3 in column C2); an editor the call shows again on the
// moved line stores the same text there when it closes.
TEST_F(GridsTest, EveryRowOrColumnChangeStoresAnOpenEditOnItsOwnLineFirst) {
  grid_->SetVisible(false);
  auto* grid = new TNotingGrid(form_.get());
  grid->SetBorderStyle(bsNone);
  grid->SetBounds(0, 0, 400, 280);
  grid->SetParent(form_.get());
  grid->SetOptions(grid->Options() + TGridOptions{goEditing});
  grid_ = grid;
  TStringList list;
  list.SetCommaText("a,b,c,d,e,f");
  const struct {
    const char* name;
    std::function<void()> change;
  } calls[] = {
      {"SetRowCount down", [grid] { grid->SetRowCount(3); }},
      {"SetRowCount up", [grid] { grid->SetRowCount(9); }},
      {"SetColCount down", [grid] { grid->SetColCount(2); }},
      {"SetColCount up", [grid] { grid->SetColCount(7); }},
      {"SetFixedRows", [grid] { grid->SetFixedRows(2); }},
      {"SetFixedCols", [grid] { grid->SetFixedCols(2); }},
      {"MoveRow", [grid] { grid->MoveRow(3, 1); }},
      {"MoveColumn", [grid] { grid->MoveColumn(2, 4); }},
      {"DeleteRow, the edited one", [grid] { grid->DeleteRow(3); }},
      {"DeleteColumn", [grid] { grid->DeleteColumn(1); }},
      {"SetRows", [&] { grid->SetRows(1, &list); }},
      {"SetCols", [&] { grid->SetCols(4, &list); }},
      {"MoveRowCells", [grid] { grid->MoveRowCells(3, 1); }},
      {"TakeRowCells, PutRowCells", [grid] { grid->PutRowCells(1, grid->TakeRowCells(3)); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    grid->SetEditorMode(false);
    grid->SetColCount(5);
    grid->SetRowCount(6);
    grid->SetFixedRows(1);
    grid->SetFixedCols(1);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 5; ++c) grid->SetCells(c, r, "R" + IntToStr(r) + "C" + IntToStr(c));
    ShowFocused();
    grid->SetCol(2);
    grid->SetRow(3);
    Type("xyz");
    ASSERT_TRUE(grid->InplaceEditor()->IsShown());
    std::vector<AnsiString> lines;  // the line each store of the typed text stands on
    grid->OnSetEditText = [&](TObject*, int c, int r, const AnsiString& v) {
      if (v == "xyz") lines.push_back(grid->Cells(0, r) + " " + grid->Cells(c, 0));
    };
    EXPECT_NO_THROW(call.change());
    grid->SetEditorMode(false);
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(lines, std::vector<AnsiString>(lines.size(), "R3C0 R0C2"));
    grid->OnSetEditText = nullptr;
  }
}

TEST_F(GridsTest, PaintingShowsFixedCellsLinesSelectionAndText) {
  grid_->SetScrollBars(ssNone);
  grid_->SetRowCount(4);
  grid_->SetSelection(TGridRect{1, 1, 2, 1});
  grid_->SetCells(3, 2, "WWWW");
  PixelBuffer img = RenderControl(form_.get());
  const auto window = Rgb(ColorToRGB(clWindow)), face = Rgb(ColorToRGB(clBtnFace));
  const auto highlight = Rgb(ColorToRGB(clHighlight)), silver = Rgb(ColorToRGB(clSilver));
  EXPECT_EQ(Rgb(img, 32, 12), face);            // fixed cell
  EXPECT_EQ(Rgb(img, 64, 12), 0u);              // the black line between fixed cells
  EXPECT_EQ(Rgb(img, 129, 40), silver);         // the line between scrolling cells
  EXPECT_EQ(Rgb(img, 80, 40), highlight);       // the selection (the grid has no focus)
  EXPECT_EQ(Rgb(img, 180, 40), highlight);
  EXPECT_EQ(Rgb(img, 240, 40), window);
  EXPECT_GT(CountOther(img, Rect(197, 52, 258, 73), window), 20);  // the text of cell (3, 2)
  EXPECT_EQ(CountOther(img, Rect(0, 100, 400, 300), window), 0);   // below the last row

  // Without default drawing the cells are left to OnDrawCell, with their draw states.
  TOwned<TDrawGrid> draw(new TDrawGrid(form_.get()));
  draw->SetBounds(0, 0, 200, 100);
  draw->SetDefaultDrawing(false);
  draw->SetParent(form_.get());
  std::vector<std::pair<TGridCoord, TGridDrawState>> drawn;
  draw->OnDrawCell = [&](TObject*, int c, int r, TRect, TGridDrawState s) { drawn.emplace_back(TGridCoord{c, r}, s); };
  grid_->SetVisible(false);
  RenderControl(form_.get());
  ASSERT_FALSE(drawn.empty());
  for (const auto& [cell, state] : drawn) {
    bool fixed = cell.X == 0 || cell.Y == 0;
    EXPECT_EQ(state.Contains(gdFixed), fixed);
    EXPECT_EQ(state.Contains(gdSelected), cell == (TGridCoord{1, 1}));
  }
}

// Right to left the columns run from the right edge: column c's pixels 65c..65c+63 lie at 336-65c..399-65c.
TEST_F(GridsTest, RightToLeftMirrorsHitTestsPaintingTheEditorAndSizing) {
  grid_->SetScrollBars(ssNone);
  grid_->SetRowCount(4);
  grid_->SetOptions(grid_->Options() + TGridOptions{goEditing, goColSizing});
  grid_->SetBiDiMode(bdRightToLeft);
  grid_->SetCells(3, 2, "WWWW");
  EXPECT_EQ(grid_->CellRect(4, 1), Rect(76, 25, 140, 49));
  EXPECT_EQ(grid_->CellRect(0, 0), Rect(336, 0, 400, 24));
  EXPECT_EQ(grid_->MouseCoord(76, 30), (TGridCoord{4, 1}));
  EXPECT_EQ(grid_->MouseCoord(399, 30), (TGridCoord{0, 1}));
  EXPECT_EQ(grid_->MouseCoord(74, 30), (TGridCoord{-1, -1}));

  PixelBuffer img = RenderControl(form_.get());
  const auto window = Rgb(ColorToRGB(clWindow)), face = Rgb(ColorToRGB(clBtnFace));
  const auto silver = Rgb(ColorToRGB(clSilver));
  EXPECT_EQ(Rgb(img, 367, 12), face);     // the fixed column at the right
  EXPECT_EQ(Rgb(img, 335, 12), 0u);       // the black line left of it
  EXPECT_EQ(Rgb(img, 270, 40), silver);   // the line between columns 1 and 2
  EXPECT_GT(CountOther(img, Rect(170, 52, 204, 73), window), 20);  // "WWWW" ends at the right of its cell
  EXPECT_EQ(CountOther(img, Rect(142, 52, 150, 73), window), 0);
  EXPECT_EQ(CountOther(img, Rect(0, 0, 75, 300), window), 0);    // left of the last column

  ShowFocused();
  Click(Point(100, 60));  // the visually leftmost cell
  EXPECT_EQ(grid_->Col(), 4);
  EXPECT_EQ(grid_->Row(), 2);
  Type("x");
  TInplaceEdit* editor = grid_->InplaceEditor();
  ASSERT_TRUE(editor && editor->IsShown());
  EXPECT_EQ(editor->BoundsRect(), Rect(76, 50, 140, 74));
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->Cells(4, 2), "x");
  Key(VK_RIGHT);  // toward column 0, which lies at the right
  EXPECT_EQ(grid_->Col(), 3);

  // The line after column 1 lies at x = 270: a press within 3 pixels sizes it, dragging left widens it.
  Mouse(Point(269, 10), MouseAction::Down);
  EXPECT_EQ(grid_->GridState(), gsColSizing);
  Mouse(Point(239, 10), MouseAction::Move, MouseButton::None);
  Mouse(Point(239, 10), MouseAction::Up);
  EXPECT_EQ(grid_->ColWidths(1), 94);
  EXPECT_EQ(grid_->CellRect(2, 1).right, 240);

  // The horizontal bar runs the other way: its right end shows the first columns.
  grid_->SetColCount(20);
  grid_->SetScrollBars(ssBoth);
  HWND h = grid_->Handle();
  EXPECT_EQ(GetScrollPos(h, SB_HORZ), 127);
  SendMessage(h, WM_HSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
  EXPECT_EQ(grid_->LeftCol(), 2);
  SendMessage(h, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  EXPECT_EQ(GetScrollPos(h, SB_HORZ), 0);
  const int last = grid_->LeftCol();
  EXPECT_GT(last, 10);
  SendMessage(h, WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  EXPECT_EQ(grid_->LeftCol(), last - 1);
}

TEST_F(GridsTest, CellStoreRowsColumnsAndStructuralChanges) {
  TStrings* row = grid_->Rows(2);
  EXPECT_EQ(row->Count(), 5);
  EXPECT_EQ(row->CommaText(), "R2C0,R2C1,R2C2,R2C3,R2C4");
  grid_->Cols(1)->Clear();
  EXPECT_EQ(grid_->Cells(1, 7), "");
  EXPECT_EQ(grid_->Cells(2, 7), "R7C2");
  EXPECT_EQ(grid_->Cols(1)->Add("a"), 0);
  EXPECT_EQ(grid_->Cols(1)->Add(""), 1);  // an empty line takes its cell as a blank
  EXPECT_EQ(grid_->Cells(1, 1), " ");
  TStringList source;
  source.SetCommaText("x,y");
  grid_->SetRows(3, &source);
  EXPECT_EQ(grid_->Rows(3)->CommaText(), "x,y,R3C2,R3C3,R3C4");
  TObject marker;
  grid_->SetObjects(4, 4, &marker);
  EXPECT_EQ(grid_->Rows(4)->Objects(4), &marker);

  std::vector<std::pair<int, int>> moved;
  grid_->OnRowMoved = [&](TObject*, int from, int to) { moved.emplace_back(from, to); };
  grid_->SetRowHeights(4, 40);
  grid_->MoveRow(4, 2);
  EXPECT_EQ(grid_->Cells(0, 2), "R4C0");
  EXPECT_EQ(grid_->Objects(4, 2), &marker);
  EXPECT_EQ(grid_->RowHeights(2), 40);
  EXPECT_EQ(grid_->Cells(0, 3), "R2C0");
  EXPECT_EQ(grid_->Cells(0, 4), "x");
  grid_->SetRowCount(10);
  grid_->DeleteRow(5);
  EXPECT_EQ(grid_->RowCount(), 9);
  EXPECT_EQ(grid_->Cells(0, 5), "R6C0");
  EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{4, 2}, {5, 9}}));
  grid_->SetRowCount(10);  // the deleted row does not come back
  EXPECT_EQ(grid_->Cells(0, 9), "");
  grid_->SetColCount(2);
  grid_->SetColCount(5);
  EXPECT_EQ(grid_->Cells(2, 2), "");
}

TEST_F(GridsTest, InvalidIndexesAndCountsRaiseTheGridErrors) {
  auto message = [](auto f) {
    try {
      f();
    } catch (const EInvalidGridOperation& e) {
      return e.Message();
    }
    return AnsiString("none");
  };
  const AnsiString range = "Gitterindex außerhalb des zulässigen Bereichs"_a;
  EXPECT_EQ(message([&] { grid_->SetFixedCols(5); }),
            "Die Anzahl fester Spalten muß kleiner sein als die Spaltenanzahl"_a);
  EXPECT_EQ(message([&] { grid_->SetFixedRows(1000); }), "Die Anzahl fester Zeilen muß kleiner sein als die Zeilenanzahl"_a);
  EXPECT_EQ(message([&] { grid_->SetFixedRows(-1); }), range);
  EXPECT_EQ(message([&] { grid_->SetCells(5, 0, "x"); }), range);
  EXPECT_EQ(message([&] { grid_->SetColWidths(5, 10); }), range);
  EXPECT_EQ(message([&] { grid_->SetCol(9); }), range);
  EXPECT_EQ(message([&] { grid_->Rows(0)->Insert(0, "x"); }),
            "Zeilen können nicht in ein Gitter eingefügt oder daraus gelöscht werden"_a);
  EXPECT_EQ(grid_->Cells(7, 2000), "");  // reading outside the grid gives nothing
  grid_->SetColCount(0);
  EXPECT_EQ(grid_->ColCount(), 1);
  EXPECT_EQ(grid_->FixedCols(), 0);
}

TEST_F(GridsTest, FormDescriptionsSetOptionsAndColumnWidths) {
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  TFormReader reader(form.get());
  reader.Read(R"(object F: TForm
  object G: TStringGrid
    Left = 4
    Top = 4
    Width = 300
    Height = 120
    ColCount = 4
    FixedCols = 0
    RowCount = 3
    DefaultRowHeight = 22
    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goColSizing, goEditing]
    ScrollBars = ssVertical
    ColWidths = (
      292
      76
      111
      64)
  end
end)");
  reader.Finish();
  auto* g = dynamic_cast<TStringGrid*>(form->FindComponent("G"));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->ColCount(), 4);
  EXPECT_EQ(g->FixedCols(), 0);
  EXPECT_EQ(g->RowHeights(1), 22);
  EXPECT_TRUE(g->Options().Contains(goEditing));
  EXPECT_FALSE(g->Options().Contains(goRowSelect));
  EXPECT_EQ(g->ScrollBars(), ssVertical);
  EXPECT_EQ((std::vector<int>{g->ColWidths(0), g->ColWidths(1), g->ColWidths(2), g->ColWidths(3)}),
            (std::vector<int>{292, 76, 111, 64}));
}

}  // namespace
}  // namespace qz::ctltest
