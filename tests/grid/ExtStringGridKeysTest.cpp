// Keys of the advanced grid: Tab walks, Home and End, skipping fixed cells, row insert and delete, the
// incremental search, the clipboard shortcuts, and keys handed back by the grid's own editors.
#include "grid/GridEditors.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/StrUtils.h"
#include "tests/grid/GridTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace qz::gridtest {
namespace {

class GridKeysTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ShowFocused();
  }
  void Goto(int col, int row) {
    grid_->SetCol(col);
    grid_->SetRow(row);
  }
  TPoint At() const { return Point(grid_->Col(), grid_->Row()); }
};

TEST_F(GridKeysTest, TabWalksTheCellsAndWrapsAtTheEnds) {
  grid_->SetOptions(grid_->Options() + TGridOptions{goTabs});
  grid_->OnCanEditCell = nullptr;
  struct TCase {
    TAdvanceDirection dir;
    bool backwards;
    TPoint from, to;
  };
  const TCase cases[] = {
      {adLeftRight, false, {0, 1}, {1, 1}}, {adLeftRight, false, {3, 1}, {0, 2}}, {adLeftRight, false, {3, 4}, {0, 1}},
      {adLeftRight, true, {1, 2}, {0, 2}},  {adLeftRight, true, {0, 2}, {3, 1}},  {adLeftRight, true, {0, 1}, {3, 4}},
      {adTopBottom, false, {1, 1}, {1, 2}}, {adTopBottom, false, {1, 4}, {2, 1}}, {adTopBottom, false, {3, 4}, {0, 1}},
      {adTopBottom, true, {1, 2}, {1, 1}},  {adTopBottom, true, {1, 1}, {0, 4}},  {adTopBottom, true, {0, 1}, {3, 4}},
  };
  for (const TCase& c : cases) {
    grid_->Navigation()->TabAdvanceDirection = c.dir;
    Goto(c.from.x, c.from.y);
    grid_->TabAdvance(c.backwards);
    EXPECT_EQ(At(), c.to) << c.dir << c.backwards << " " << c.from.x << "," << c.from.y;
  }
  // The key itself; a merged cell is passed over; a key handler that changes the key stops the walk.
  grid_->Navigation()->TabAdvanceDirection = adLeftRight;
  grid_->MergeCells(1, 2, 2, 1);
  Goto(1, 2);
  Key(VK_TAB);
  EXPECT_EQ(At(), Point(3, 2));
  grid_->OnKeyDown = [](TObject*, Word& key, TShiftState) { key = 0; };
  Key(VK_TAB);
  EXPECT_EQ(At(), Point(3, 2));
}

// Shift and Ctrl with Home and End move the same way.
TEST_F(GridKeysTest, HomeAndEndWithFirstLastRowStayAboveTheFooterRows) {
  grid_->Navigation()->HomeEndKey = heFirstLastRow;
  grid_->SetFixedFooters(1);
  for (UINT modifier : {0u, UINT{VK_SHIFT}, UINT{VK_CONTROL}}) {
    const auto press = [modifier](UINT vk) { modifier ? PressKeys(nullptr, vk, {modifier}) : PressKey(vk); };
    Goto(0, 2);
    press(VK_END);
    EXPECT_EQ(At(), Point(0, 3)) << modifier;
    press(VK_HOME);
    EXPECT_EQ(At(), Point(0, 1)) << modifier;
  }
}

// A letter typed into the grid is the grid's, also where it opens no editor: on a cell that cannot be
// edited, in a row-select grid and in the incremental search. Alt with it clicks the button.
TEST_F(GridKeysTest, TypedLettersStayInTheGridAndAltReachesTheFormsAccelerators) {
  auto* ok = new TButton(form_.get());
  ok->SetParent(form_.get());
  ok->SetCaption("&Ok");
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };
  AnsiString pressed;
  grid_->OnKeyPress = [&](TObject*, char& key) { pressed += key; };
  grid_->SetCells(0, 4, "Ofenrohr");
  grid_->SortSettings()->Show = true;
  grid_->SortSettings()->Column = 0;
  const std::function<void()> setups[] = {
      [] {},  // column 0 refuses editing
      [this] { grid_->SetOptions(grid_->Options() + TGridOptions{goRowSelect}); },
      [this] {
        grid_->SetOptions(grid_->Options() - TGridOptions{goRowSelect});
        grid_->Navigation()->AutoGotoWhenSorted = true;
      },
  };
  for (const auto& setup : setups) {
    setup();
    grid_->SetFocus();
    Goto(0, 1);
    pressed = "";
    Type("o");
    EXPECT_EQ(pressed, "o");
    EXPECT_EQ(clicks, 0);
  }
  EXPECT_EQ(At(), Point(0, 4));  // the search found the row
  PressKeys(nullptr, 'O', {VK_MENU}, "o");
  EXPECT_EQ(clicks, 1);
}

// Another control's typing reaches the accelerators of the controls after the grid, whether the grid is
// hidden or only not focused; typed into the grid's check-box editor, which wants no characters, it fires
// none.
TEST_F(GridKeysTest, OtherControlsTypingPassesTheGridUnlessItsEditorHasTheFocus) {
  auto* box = new TCheckBox(form_.get());
  box->SetParent(form_.get());
  box->SetBounds(0, 240, 80, 20);
  auto* ok = new TButton(form_.get());
  ok->SetParent(form_.get());
  ok->SetCaption("&Ok");
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };
  const auto typeInBox = [&] {
    box->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(box->Focused());
    Type("o");
  };
  grid_->SetVisible(false);
  typeInBox();
  EXPECT_EQ(clicks, 1);
  grid_->SetVisible(true);
  typeInBox();
  EXPECT_EQ(clicks, 2);

  grid_->OnGetEditorType = [](TObject*, int col, int, TEditorType& type) {
    if (col == 2) type = edCheckBox;
  };
  ShowFocused();
  const TRect r = grid_->CellRect(2, 2);
  Click(r.left + 10, r.top + 5);
  ASSERT_TRUE(grid_->CheckBoxEditor()->Focused());
  Type("o");
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(grid_->CheckBoxEditor()->Focused());
}

TEST_F(GridKeysTest, ArrowsSkipCellsThatReportThemselvesFixed) {
  grid_->OnCanEditCell = nullptr;
  grid_->OnIsFixedCell = [](TObject*, int row, int col, bool& fixed) { fixed = col == 1 || (col == 2 && row == 2); };
  Goto(0, 1);
  Key(VK_RIGHT);
  EXPECT_EQ(At(), Point(2, 1));
  Key(VK_DOWN);  // (2, 2) is fixed: on to (2, 3)
  EXPECT_EQ(At(), Point(2, 3));
  Key(VK_LEFT);
  EXPECT_EQ(At(), Point(0, 3));
  Goto(2, 4);
  grid_->OnIsFixedCell = [](TObject*, int row, int, bool& fixed) { fixed = row == 3 || row == 2 || row == 1; };
  Key(VK_UP);  // nothing but fixed cells above: the key is used up, the cell stays
  EXPECT_EQ(At(), Point(2, 4));
}

TEST_F(GridKeysTest, CtrlAAndTheDisjunctRowMarksFollowTheKeys) {
  grid_->OnCanEditCell = [](TObject*, int, int, bool& can) { can = false; };
  grid_->SetOptions(grid_->Options() + TGridOptions{goRowSelect});
  Goto(0, 2);
  SimulateKey(nullptr, VK_CONTROL, true);
  Key('A');
  SimulateKey(nullptr, VK_CONTROL, false);
  Application->ProcessMessages();
  const TGridRect all = grid_->Selection();
  EXPECT_EQ(all.Top, 1);
  EXPECT_EQ(all.Bottom, 4);
  EXPECT_EQ(all.Right, 3);

  grid_->MouseActions()->SetDisjunctRowSelect(true);
  Goto(0, 1);
  Key(VK_SPACE, " ");
  EXPECT_TRUE(grid_->RowSelect(1));
  Key(VK_DOWN);  // a plain arrow starts over
  EXPECT_FALSE(grid_->RowSelect(1));
  SimulateKey(nullptr, VK_SHIFT, true);
  Key(VK_DOWN);
  SimulateKey(nullptr, VK_SHIFT, false);
  Application->ProcessMessages();
  EXPECT_TRUE(grid_->RowSelect(2));
  EXPECT_TRUE(grid_->RowSelect(3));
  EXPECT_FALSE(grid_->RowSelect(4));
}

TEST_F(GridKeysTest, InsertAndDeleteKeysAskFirstAndKeepTheFooter) {
  grid_->Navigation()->AllowInsertRow = true;
  grid_->Navigation()->AllowDeleteRow = true;
  Goto(0, 2);
  bool allow = false;
  int inserted = -1, deleted = -1;
  grid_->OnCanInsertRow = [&](TObject*, int, bool& can) { can = allow; };
  grid_->OnCanDeleteRow = [&](TObject*, int, bool& can) { can = allow; };
  grid_->OnAutoInsertRow = [&](TObject*, int row) { inserted = row; };
  grid_->OnAutoDeleteRow = [&](TObject*, int row) { deleted = row; };
  Key(VK_INSERT);
  Key(VK_DELETE);
  EXPECT_EQ(grid_->RowCount(), 5);
  EXPECT_EQ(inserted, -1);
  allow = true;
  Key(VK_INSERT);
  EXPECT_EQ(grid_->RowCount(), 6);
  EXPECT_EQ(inserted, 2);
  EXPECT_EQ(grid_->Cells(0, 2), "");
  EXPECT_EQ(grid_->Cells(0, 3), "Silikon");
  EXPECT_EQ(At(), Point(0, 2));
  grid_->Navigation()->InsertPosition = pInsertAfter;
  Key(VK_INSERT);
  EXPECT_EQ(inserted, 3);
  EXPECT_EQ(At(), Point(0, 3));
  Key(VK_DELETE);
  Key(VK_DELETE);
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(grid_->RowCount(), 5);
  EXPECT_EQ(grid_->Cells(0, 3), "Fugenmasse");
  // The last normal row is only cleared; a grid without normal rows refuses quietly.
  grid_->SetRowCount(2);
  Goto(0, 1);
  Key(VK_DELETE);
  EXPECT_EQ(grid_->RowCount(), 2);
  EXPECT_EQ(grid_->Cells(0, 1), "");
  grid_->SetFixedFooters(1);
  deleted = -1;
  Key(VK_DELETE);
  EXPECT_EQ(deleted, -1);
}

// A descendant hooks the events through their raisers: here it refuses every insert and hears of every
// selection change.
class THookedGrid : public TExtStringGrid {
 public:
  using TExtStringGrid::TExtStringGrid;
  std::vector<AnsiString> Raised;

 protected:
  void SelectionChanged(int left, int top, int right, int bottom) override {
    Raised.push_back("selection " + IntToStr(left) + "," + IntToStr(top));
    TExtStringGrid::SelectionChanged(left, top, right, bottom);
  }
  void CanInsertRow(int row, bool& canInsert) override {
    Raised.push_back("insert " + IntToStr(row));
    canInsert = false;
  }
};

TEST_F(GridKeysTest, ADescendantHooksTheEventRaisers) {
  auto* hooked = new THookedGrid(form_.get());
  hooked->SetParent(form_.get());
  hooked->SetBounds(0, 0, 300, 150);
  hooked->SetRowCount(4);
  hooked->Navigation()->AllowInsertRow = true;
  hooked->BringToFront();
  hooked->SetFocus();
  Application->ProcessMessages();
  const TRect r = hooked->CellRect(2, 2);
  ClickAt(hooked->Handle(), Point(r.left + 5, r.top + 5));
  Key(VK_INSERT);
  EXPECT_EQ(hooked->Raised, (std::vector<AnsiString>{"selection 2,2", "insert 2"}));
  EXPECT_EQ(hooked->RowCount(), 4);
}

TEST_F(GridKeysTest, ClipboardShortCutsCopyCutAndPasteWhenTheirEventsAllow) {
  grid_->Navigation()->AllowClipboardAlways = true;
  grid_->Navigation()->AllowClipboardShortCuts = true;
  bool allow = true;
  AnsiString asked;
  grid_->OnClipboardCopy = [&](TObject*, bool& a) { asked += "copy "; a = allow; };
  grid_->OnClipboardCut = [&](TObject*, bool& a) { asked += "cut "; a = allow; };
  grid_->OnClipboardPaste = [&](TObject*, bool& a) { asked += "paste "; a = allow; };
  struct Case {
    UINT modifier, key;
    const char* event;
    const char* clipboard;  // after the key, with the current cell row 1 of column 0
    const char* cell;
  } cases[] = {
      {VK_CONTROL, 'C', "copy ", "Fliesen", "Fliesen"},   {VK_CONTROL, VK_INSERT, "copy ", "Fliesen", "Fliesen"},
      {VK_CONTROL, 'X', "cut ", "Fliesen", ""},           {VK_SHIFT, VK_DELETE, "cut ", "Fliesen", ""},
      {VK_CONTROL, 'V', "paste ", "neu", "neu"},          {VK_SHIFT, VK_INSERT, "paste ", "neu", "neu"},
  };
  for (bool allowed : {false, true}) {
    for (const Case& c : cases) {
      allow = allowed;
      asked = "";
      grid_->SetCells(0, 1, "Fliesen");
      Goto(0, 1);
      Clipboard()->SetAsText(c.event == AnsiString("paste ") ? "neu" : "leer");
      SimulateKey(nullptr, c.modifier, true);
      Key(c.key);
      SimulateKey(nullptr, c.modifier, false);
      Application->ProcessMessages();
      EXPECT_EQ(asked, c.event) << c.key;
      EXPECT_EQ(Clipboard()->AsText(), allowed || c.event == AnsiString("paste ") ? c.clipboard : "leer") << c.key;
      EXPECT_EQ(grid_->Cells(0, 1), allowed ? c.cell : "Fliesen") << c.key;
    }
  }
  // Without the navigation switch the keys do nothing of this.
  grid_->Navigation()->AllowClipboardShortCuts = false;
  asked = "";
  SimulateKey(nullptr, VK_CONTROL, true);
  Key('C');
  SimulateKey(nullptr, VK_CONTROL, false);
  EXPECT_EQ(asked, "");
}

TEST_F(GridKeysTest, IncrementalSearchFindsRowsByTheirFirstLetters) {
  grid_->SetOptions(grid_->Options() - TGridOptions{goEditing});
  grid_->OnCanEditCell = [](TObject*, int, int, bool& can) { can = false; };
  grid_->Navigation()->AutoGotoWhenSorted = true;
  grid_->Navigation()->AutoGotoIncremental = true;
  grid_->SortSettings()->Show = true;
  grid_->SortSettings()->Column = 0;
  grid_->SetCells(0, 4, "<B>fu\xDF</B>weg");
  EXPECT_EQ(grid_->SearchIncremental("FU"), 3);
  EXPECT_EQ(grid_->SearchIncremental("FU\xDF"), 4);  // markup removed, upper-cased by the locale
  EXPECT_EQ(grid_->SearchIncremental("X"), -1);
  Goto(0, 2);
  Type("fu");
  EXPECT_EQ(grid_->SearchText(), "fu");
  EXPECT_EQ(At(), Point(0, 3));
  Key(VK_BACK, "\b");
  EXPECT_EQ(At(), Point(0, 1));
  Type("x");  // no row: the current row stays
  EXPECT_EQ(At(), Point(0, 1));
  Key(VK_DOWN);
  EXPECT_EQ(grid_->SearchText(), "");
}

TEST_F(GridKeysTest, AKeyHandedBackByAnEditorEndsTheEditAndMoves) {
  // The percent column with a control editor, which shows nothing yet but counts as an edit in progress.
  grid_->OnGetEditorType = [](TObject*, int col, int, TEditorType& editor) {
    if (col == 2) editor = edSpinEdit;
  };
  TRect r = grid_->CellRect(2, 1);
  Click(r.left + 10, r.top + 5);
  ASSERT_TRUE(grid_->EditInProgress());
  const int done = form_->EditingDone;
  grid_->PassEditorKey(VK_DOWN, TShiftState{});
  EXPECT_FALSE(grid_->EditInProgress());
  EXPECT_EQ(form_->EditingDone, done + 1);
  EXPECT_EQ(At(), Point(2, 2));
  EXPECT_TRUE(grid_->Focused());
  grid_->PassEditorKey(VK_RETURN, TShiftState{});
  EXPECT_EQ(At(), Point(3, 2));
  EXPECT_FALSE(grid_->Navigation()->AlwaysEdit);
}

// With ranges selected instead of edits, a character on an editable cell opens its editor as a press
// would and lands in it; ticks and cells the grid may not edit take nothing.
TEST_F(GridKeysTest, ACharacterWithRangeSelectAndEditOpensTheEditorWithIt) {
  grid_->MouseActions()->RangeSelectAndEdit = true;
  std::vector<TPoint> clicked;
  grid_->OnClickCell = [&](TObject*, int row, int col) { clicked.push_back(Point(col, row)); };
  struct TCase {
    TPoint cell;
    bool edits;
  };
  for (const TCase& c : {TCase{{0, 1}, false}, TCase{{3, 2}, false}, TCase{{2, 3}, true}}) {
    grid_->SetOptions(grid_->Options() - TGridOptions{goEditing});
    Goto(c.cell.x, c.cell.y);
    clicked.clear();
    Type("7");
    Application->ProcessMessages();
    EXPECT_EQ(grid_->EditorMode(), c.edits) << c.cell.x;
    EXPECT_EQ(grid_->Options().Contains(goEditing), c.edits) << c.cell.x;
    EXPECT_EQ(clicked.size(), c.edits ? 1u : 0u) << c.cell.x;
    EXPECT_FALSE(Ticked(2));
  }
  EXPECT_EQ(grid_->InplaceEditor()->Text(), "7");
  EXPECT_EQ(At(), Point(2, 3));
  EXPECT_NE(GetCaptureControl(), grid_);  // the replayed press holds no mouse
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->Cells(2, 3), "7");
}

}  // namespace
}  // namespace qz::gridtest
