// The grid driven by window messages off screen, set up like the statement form's: clicks and Space on
// ticks, typing into the percent column, Enter walking the editable cells, Esc, Tab, a refused value.
#include "tests/grid/GridTestSupport.h"

#include "grid/ExtUtil.h"
#include "platform/controls/StdCtrls.h"

#include <gtest/gtest.h>

namespace qz::gridtest {
namespace {

class GridInputTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ShowFocused();
  }
};

TEST_F(GridInputTest, AClickAnywhereInATickCellTogglesItOnceAfterStoringTheState) {
  std::vector<bool> storedAtEvent;
  grid_->OnCheckBoxClick = [&](TObject*, int col, int row, bool state) {
    bool stored = false;
    grid_->GetCheckBoxState(col, row, stored);
    storedAtEvent.push_back(stored == state);
  };
  ClickCell(3, 2, 20);  // right of the box
  EXPECT_TRUE(Ticked(2));
  EXPECT_EQ(storedAtEvent, (std::vector<bool>{true}));
  EXPECT_EQ(grid_->Col(), 3);
  EXPECT_EQ(grid_->Row(), 2);
  EXPECT_FALSE(grid_->InplaceEditor() && grid_->InplaceEditor()->IsShown());
  ClickCell(3, 2);
  EXPECT_FALSE(Ticked(2));
  EXPECT_EQ(storedAtEvent.size(), 2u);
}

TEST_F(GridInputTest, SpaceTogglesTheCurrentTickAndARefusedColumnStaysAsItIs) {
  ClickCell(3, 1);
  ASSERT_TRUE(Ticked(1));
  Key(VK_SPACE, " ");
  EXPECT_FALSE(Ticked(1));
  EXPECT_EQ(form_->CheckClicks, 2);
  EXPECT_EQ(form_->ClickStates, (std::vector<bool>{true, false}));
  grid_->AddCheckBox(0, 1, false, false);  // a tick in a column the form refuses
  ClickCell(0, 1);
  bool state = true;
  grid_->GetCheckBoxState(0, 1, state);
  EXPECT_FALSE(state);
  EXPECT_EQ(form_->CheckClicks, 2);
}

TEST_F(GridInputTest, AClickInsideAPercentCellOpensTheEditorAndNearTheBorderOnlySelects) {
  TRect r = grid_->CellRect(2, 2);
  Click(r.left + 2, (r.top + r.bottom) / 2);
  EXPECT_EQ(grid_->Col(), 2);
  EXPECT_FALSE(grid_->InplaceEditor() && grid_->InplaceEditor()->IsShown());
  Click(r.left + 10, (r.top + r.bottom) / 2);
  ASSERT_TRUE(grid_->InplaceEditor());
  EXPECT_TRUE(grid_->InplaceEditor()->IsShown());
  EXPECT_TRUE(grid_->TextEditing());
}

TEST_F(GridInputTest, ATypedDigitOpensTheEditorWithItAndEnterWalksTheSection35aCells) {
  ClickCell(3, 1);  // tick line 1, so that the walk's click leaves it ticked
  ASSERT_TRUE(Ticked(1));
  TRect r = grid_->CellRect(2, 2);
  Click(r.left + 2, r.top + 5);  // select (2, 2) without editing
  Type("5");
  ASSERT_TRUE(grid_->InplaceEditor()->IsShown());
  EXPECT_EQ(grid_->InplaceEditor()->Text(), "5");
  Type("0");
  const int doneBefore = form_->EditingDone;
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->Cells(2, 2), "50");
  EXPECT_EQ(grid_->Col(), 3);  // on to the tick of the same row, which the walk ticks
  EXPECT_EQ(grid_->Row(), 2);
  EXPECT_TRUE(Ticked(2));
  EXPECT_EQ(form_->EditingDone - doneBefore, 3);  // the commit's announcement, then the close's raises
  Key(VK_RETURN, "\r");  // from the tick column past the refused columns to the next percent cell
  EXPECT_EQ(grid_->Col(), 2);
  EXPECT_EQ(grid_->Row(), 3);
  EXPECT_TRUE(Ticked(2));
  // An already ticked line stays ticked when the walk reaches it.
  grid_->SetRow(1);
  grid_->SetCol(2);
  Type("7");
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->Cells(2, 1), "7");
  EXPECT_EQ(grid_->Col(), 3);
  EXPECT_TRUE(Ticked(1));
  // From the last row the walk wraps to the first.
  grid_->SetRow(4);
  grid_->SetCol(3);
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->Col(), 2);
  EXPECT_EQ(grid_->Row(), 1);
}

TEST_F(GridInputTest, EscRestoresTheCellAndTheEditor) {
  grid_->SetCells(2, 3, "15");
  TRect r = grid_->CellRect(2, 3);
  Click(r.left + 10, r.top + 5);
  ASSERT_TRUE(grid_->InplaceEditor()->IsShown());
  Type("99");
  Key(VK_ESCAPE);
  EXPECT_EQ(grid_->InplaceEditor()->Text(), "15");
  EXPECT_EQ(grid_->Cells(2, 3), "15");
  grid_->SetEditorMode(false);
  EXPECT_EQ(grid_->Cells(2, 3), "15");
}

TEST_F(GridInputTest, ARefusedValueKeepsTheUserInTheCell) {
  int validations = 0;
  grid_->OnCellValidate = [&](TObject*, int, int, AnsiString& v, bool& valid) {
    ++validations;
    valid = v != "abc";
  };
  TRect r = grid_->CellRect(2, 1);
  Click(r.left + 10, r.top + 5);
  Type("abc");
  Key(VK_RETURN, "\r");
  EXPECT_EQ(validations, 1);
  EXPECT_EQ(grid_->Col(), 2);
  EXPECT_EQ(grid_->Row(), 1);
  EXPECT_EQ(grid_->Cells(2, 1), "");
  EXPECT_TRUE(grid_->InplaceEditor()->IsShown());
  grid_->InplaceEditor()->SelectAll();
  Type("12");
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->Cells(2, 1), "12");
  EXPECT_EQ(grid_->Col(), 3);
}

TEST_F(GridInputTest, TabLeavesTheGridCommittingAndEndingTheEditTwice) {
  auto* next = new TEdit(form_.get());
  next->SetParent(form_.get());
  next->SetBounds(0, 230, 100, 20);
  TRect r = grid_->CellRect(2, 4);
  Click(r.left + 10, r.top + 5);
  Type("25");
  const int before = form_->EditingDone;
  next->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(grid_->Cells(2, 4), "25");
  EXPECT_FALSE(grid_->TextEditing());
  EXPECT_FALSE(grid_->EditInProgress());
  EXPECT_EQ(form_->EditingDone - before, 3);  // the commit announces the stored change, the close raises it twice
}

TEST_F(GridInputTest, CharactersOnTickCellsAndOutOfRangeEventsDoNoHarm) {
  ClickCell(3, 3);
  const int clicks = form_->CheckClicks;
  Type("x");
  EXPECT_FALSE(grid_->InplaceEditor() && grid_->InplaceEditor()->IsShown());
  EXPECT_EQ(form_->CheckClicks, clicks);
  Click(560, 200);  // below the last row
  Click(-5, -5);
  SendMessage(grid_->Handle(), WM_CHAR, '5', 0);
  Application->ProcessMessages();
  EXPECT_EQ(grid_->RowCount(), 5);
}


// Hiding the form ends the open edit (the editor's loss of focus commits it); shown again, the grid has the
// focus and no editor, and a click into the cell starts an edit that Enter stores.
TEST_F(GridInputTest, HidingTheFormWithTheEditorOpenEndsTheEditAndTheNextEditIsStored) {
  TRect r = grid_->CellRect(2, 1);
  Click(r.left + 2, r.top + 5);  // select (2, 1) without editing
  Type("4");
  ASSERT_TRUE(grid_->InplaceEditor()->IsShown());
  form_->Hide();
  Application->ProcessMessages();
  EXPECT_EQ(grid_->Cells(2, 1), "4");
  EXPECT_FALSE(grid_->TextEditing());
  form_->Show();
  Application->ProcessMessages();
  ASSERT_TRUE(grid_->Focused());
  EXPECT_FALSE(grid_->InplaceEditor()->IsShown());
  Click(r.left + 30, r.top + 5);
  Type("7");
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->Cells(2, 1), "7");
  EXPECT_EQ(grid_->Col(), 3);
}

// Wide text: "Ω" lies outside the Windows code page and shows as "?" in the editor.
class WideCellTest : public GridInputTest {
 protected:
  void SetUp() override {
    GridInputTest::SetUp();
    grid_->SetWideCell(2, 1, u"aΩ\u00e9");
    stored_ = grid_->RawCells(2, 1);
    grid_->OnCellValidate = [&](TObject*, int, int, AnsiString&, bool&) { ++narrow_; };
    grid_->OnCellValidateWide = [&](TObject*, int, int, WideString& v, bool&) { wide_.push_back(v); };
  }
  // dx keeps a second click from making a double click.
  void OpenEditor(int row, int dx = 10) {
    TRect r = grid_->CellRect(2, row);
    Click(r.left + dx, r.top + 5);
    ASSERT_TRUE(grid_->InplaceEditor()->IsShown());
  }
  AnsiString stored_;
  int narrow_ = 0;
  std::vector<WideString> wide_;
};

TEST_F(WideCellTest, TheStoreKeepsTheUnitsHighByteFirstAndDropsAnOddLastByte) {
  EXPECT_EQ(stored_, AnsiString("|\\\x00" "a\x03\xA9\x00\xE9", 8));
  EXPECT_TRUE(grid_->IsWideCell(2, 1));
  EXPECT_EQ(grid_->GetWideCell(2, 1), u"aΩ\u00e9");
  grid_->SetCells(2, 2, AnsiString("x|\\", 3));
  EXPECT_FALSE(grid_->IsWideCell(2, 2));  // the marker counts at the start only
  grid_->SetCells(2, 2, "\xE9");
  EXPECT_EQ(grid_->GetWideCell(2, 2), u"\u00e9");  // from the Windows code page
  grid_->SetCells(2, 2, AnsiString("|\\\x00" "b\x00", 5));
  EXPECT_EQ(grid_->GetWideCell(2, 2), u"b");
}

TEST_F(WideCellTest, EnteringAndLeavingUntouchedKeepsTheBytesWithoutValidation) {
  OpenEditor(1);
  EXPECT_EQ(grid_->InplaceEditor()->Text(), "a?\xE9");
  Key(VK_DOWN);  // the key commit
  EXPECT_EQ(grid_->RawCells(2, 1), stored_);
  OpenEditor(1, 30);
  auto* next = new TEdit(form_.get());
  next->SetParent(form_.get());
  next->SetBounds(0, 230, 100, 20);
  next->SetFocus();  // leaves the grid: the focus-loss commit
  Application->ProcessMessages();
  EXPECT_EQ(grid_->RawCells(2, 1), stored_);
  EXPECT_EQ(narrow_, 0);
  EXPECT_TRUE(wide_.empty());
}

TEST_F(WideCellTest, ATypedChangeIsValidatedWideAndStoredWide) {
  OpenEditor(1);
  grid_->InplaceEditor()->SelectAll();
  Type("xy");
  Key(VK_RETURN, "\r");
  EXPECT_EQ(wide_, (std::vector<WideString>{u"xy"}));
  EXPECT_EQ(narrow_, 0);
  EXPECT_EQ(grid_->RawCells(2, 1), EncodeWideText(u"xy"));
}

// The wide commit has no checker step and no undo record: the text goes to OnCellValidateWide as typed,
// and the cell's text from before stays out of reach of an undo.
TEST_F(WideCellTest, AChangedWideTextIsNeitherCheckedNorUndoable) {
  struct TChecker : TExtStringGridCheck {
    using TExtStringGridCheck::TExtStringGridCheck;
    std::vector<AnsiString> seen;
    AnsiString CorrectCell(int, int, const AnsiString& v) override {
      seen.push_back("correct " + v);
      return v + "%";
    }
    AnsiString FlagCellError(int, int, const AnsiString& v) override {
      seen.push_back("mark " + v);
      return v;
    }
  } checker(nullptr);
  checker.AutoCorrect = checker.AutoMarkError = true;
  grid_->SetCellChecker(&checker);
  TExtGridUndoRedo undo(nullptr);
  grid_->SetUndoRedo(&undo);
  OpenEditor(1);
  grid_->InplaceEditor()->SelectAll();
  Type("xy");
  Key(VK_RETURN, "\r");
  EXPECT_TRUE(checker.seen.empty());
  EXPECT_EQ(wide_, (std::vector<WideString>{u"xy"}));
  EXPECT_EQ(grid_->GetWideCell(2, 1), u"xy");
  EXPECT_EQ(undo.Items()->Count(), 0);
  // A plain cell beside it takes both.
  OpenEditor(2, 30);
  grid_->InplaceEditor()->SelectAll();
  Type("p");
  Key(VK_RETURN, "\r");
  EXPECT_EQ(checker.seen, (std::vector<AnsiString>{"correct p", "mark p%"}));
  EXPECT_EQ(undo.Items()->Count(), 1);
  grid_->SetCellChecker(nullptr);
  grid_->SetUndoRedo(nullptr);
}

TEST_F(WideCellTest, ARefusedWideValueKeepsTheStoredBytes) {
  grid_->OnCellValidateWide = [&](TObject*, int, int, WideString&, bool& valid) { valid = false; };
  OpenEditor(1);
  Type("z");
  Key(VK_RETURN, "\r");
  EXPECT_EQ(grid_->RawCells(2, 1), stored_);
  EXPECT_EQ(grid_->Row(), 1);
  EXPECT_TRUE(grid_->InplaceEditor()->IsShown());
}

TEST_F(WideCellTest, AMoveWhileTheEditorIsNotFocusedTakesTheWidePath) {
  OpenEditor(1);
  grid_->SetFocus();  // the editor loses the focus to the grid: no commit yet
  Application->ProcessMessages();
  ASSERT_TRUE(grid_->TextEditing());
  grid_->SetWideCell(2, 1, u"Ωz");  // what a control wrote meanwhile
  grid_->SetRow(3);
  EXPECT_EQ(grid_->Row(), 3);
  EXPECT_EQ(wide_, (std::vector<WideString>{u"Ωz"}));
  EXPECT_EQ(narrow_, 0);
  EXPECT_EQ(grid_->GetWideCell(2, 1), u"Ωz");
}

}  // namespace
}  // namespace qz::gridtest
