// The grid's other ends of a text edit: a radio or button cell, a node's box, a column border, a sorting
// header click and a resize each commit the typed text first; a refused text stops them and keeps the
// editor open on its cell. A cell turned fixed under its edit ends that edit through the commit.
#include "tests/grid/GridTestSupport.h"

#include "platform/controls/StdCtrls.h"
#include "platform/gui/Beep.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace qz::gridtest {
namespace {

class EditExitsTest : public GridTest {
 protected:
  // Edits (2, 1) with the text typed; "abc" is refused by the grid's check.
  void StartEdit(const AnsiString& text) {
    ShowFocused();
    grid_->OnCellValidate = [](TObject*, int, int, AnsiString& v, bool& valid) { valid = v != "abc"; };
    const TRect r = grid_->CellRect(2, 1);
    Click(r.left + 10, r.top + 5);
    ASSERT_TRUE(grid_->InplaceEditor()->IsShown());
    Type(text);
  }
  // A press at p, the pointer moved by dx while held, the release.
  void Drag(TPoint p, int dx) {
    MouseAt(grid_->Handle(), p, MouseAction::Down);
    MouseAt(grid_->Handle(), Point(p.x + dx, p.y), MouseAction::Move);
    MouseAt(grid_->Handle(), Point(p.x + dx, p.y), MouseAction::Up);
  }
};

TEST_F(EditExitsTest, EveryOtherEndOfAnEditCommitsFirstAndARefusalStopsIt) {
  TStringList items;
  items.Add("ja");
  items.Add("nein");
  int buttonClicks = 0, sorts = 0;
  int firstWidth = 0;
  struct Case {
    const char* name;
    std::function<void()> prepare, act;
    std::function<bool()> happened;
    bool refusable;  // a resize happens also when the commit is refused
  } cases[] = {
      {"radio cell",
       [&] {
         grid_->RemoveCellGraphic(3, 4);
         grid_->SetRowHeights(4, 40);
         grid_->AddRadio(3, 4, false, &items);
       },
       [&] {
         const TRect r = grid_->CellRect(3, 4);
         ClickAt(grid_->Handle(), Point(r.left + 5, r.top + 3));
       },
       [&] { return grid_->Cells(3, 4) == "ja"; }, true},
      {"button cell",
       [&] {
         TCellGraphic* g = grid_->CreateCellGraphic(1, 3);
         g->CellType = ctButton;
         g->CellValue = 4 | 3 << 16;
         g->CellIndex = 30 | 14 << 16;
         grid_->OnButtonClick = [&](TObject*, int, int) { ++buttonClicks; };
       },
       [&] {
         const TRect r = grid_->CellRect(1, 3);
         ClickAt(grid_->Handle(), Point(r.left + 10, r.top + 8));
       },
       [&] { return buttonClicks == 1; }, true},
      {"node box", [&] { grid_->AddNode(3, 2); },
       [&] {
         const TRect r = grid_->CellRect(0, 3);
         ClickAt(grid_->Handle(), Point(r.left + 8, r.top + 8));
       },
       [&] { return grid_->IsNodeContracted(3); }, true},
      {"column border", [&] { firstWidth = grid_->ColWidths(0); },
       [&] {
         const TRect r = grid_->CellRect(0, 0);
         Drag(Point(r.right, r.top + 8), -40);
       },
       [&] { return grid_->ColWidths(0) != firstWidth; }, true},
      {"sorting header",
       [&] {
         grid_->SortSettings()->Show = true;
         grid_->OnClickSort = [&](TObject*, int) { ++sorts; };
       },
       [&] {
         const TRect r = grid_->CellRect(1, 0);
         ClickAt(grid_->Handle(), Point(r.left + 30, r.top + 8));
       },
       [&] { return sorts == 1; }, true},
      {"resize",
       [&] {
         grid_->ColumnSize()->SynchWithGrid = true;
         firstWidth = grid_->ColWidths(0);
       },
       [&] { grid_->SetWidth(grid_->Width() - 100); }, [&] { return grid_->ColWidths(0) != firstWidth; }, false},
  };
  for (const Case& c : cases) {
    for (const char* typed : {"25", "abc"}) {
      SCOPED_TRACE(AnsiString(c.name) + " " + typed);
      const bool valid = AnsiString(typed) == "25";
      SetUp();
      buttonClicks = sorts = 0;
      c.prepare();
      StartEdit(typed);
      c.act();
      EXPECT_EQ(c.happened(), valid || !c.refusable);
      if (valid) {  // the edited line, wherever a sort put it
        int row = 1;
        while (row < grid_->RowCount() - 1 && grid_->Cells(0, row) != "Fliesen") ++row;
        EXPECT_EQ(grid_->Cells(2, row), "25");
        continue;
      }
      EXPECT_EQ(grid_->Cells(2, 1), "");
      EXPECT_TRUE(grid_->InplaceEditor()->IsShown());
      EXPECT_EQ(grid_->InplaceEditor()->Text(), "");
      EXPECT_EQ(grid_->Col(), 2);
      EXPECT_EQ(grid_->Row(), 1);
    }
  }
}

// The editor that lost the focus to the grid (as a click on the scroll bar takes it) still holds the typed
// text; the focus leaving the grid commits it as the editor's own exit does: a valid text is stored, a
// refused one gives way to the old value with a beep, and the edit ends with OnEditingDone.
TEST_F(EditExitsTest, TheFocusLeavingTheGridCommitsTheTextItsEditorLeftPending) {
  int beeps = 0;
  MessageBeepHandler = [&](UINT) { ++beeps; };
  for (const char* typed : {"25", "abc"}) {
    SCOPED_TRACE(typed);
    const bool valid = AnsiString(typed) == "25";
    SetUp();
    auto* other = new TEdit(form_.get());
    other->SetBounds(0, 190, 60, 20);
    other->SetParent(form_.get());
    StartEdit(typed);
    grid_->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(grid_->TextEditing());
    ASSERT_EQ(grid_->Cells(2, 1), "");
    beeps = form_->EditingDone = 0;
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(grid_->Cells(2, 1), valid ? "25" : "");
    EXPECT_GE(form_->EditingDone, 1);
    EXPECT_FALSE(grid_->TextEditing());
    EXPECT_FALSE(grid_->EditInProgress());
    EXPECT_FALSE(grid_->InplaceEditor()->IsShown());
    EXPECT_EQ(beeps, valid ? 0 : 1);
  }
  MessageBeepHandler = nullptr;
}

// A value the check corrected stays corrected when the move goes on to a cell without an editor: nothing
// writes the typed text over it.
TEST_F(EditExitsTest, AValueTheCheckCorrectedStaysCorrectedOnEveryMove) {
  const struct {
    const char* name;
    std::function<void()> move;
  } moves[] = {
      {"PageDown", [] { PressKey(VK_NEXT); }},
      {"wheel",
       [this] {
         SimulateMouse(grid_->Handle(), Point(300, 60), MouseAction::Wheel, MouseButton::None, -120);
         Application->ProcessMessages();
       }},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    SetUp();
    ShowFocused();
    grid_->OnCanEditCell = [](TObject*, int row, int col, bool& canEdit) { canEdit = col == 2 && row == 1; };
    grid_->OnCellValidate = [](TObject*, int, int, AnsiString& value, bool&) { value += ",00"; };
    const TRect r = grid_->CellRect(2, 1);
    Click(r.left + 10, r.top + 5);
    Type("25");
    m.move();
    EXPECT_GT(grid_->Row(), 1);
    EXPECT_EQ(grid_->Cells(2, 1), "25,00");
  }
}

// A press the commit refused is ignored up to its release: no mouse-up event of the grid or of the tick.
TEST_F(EditExitsTest, TheReleaseOfARefusedPressRaisesNothing) {
  int tickUps = 0, ups = 0;
  StartEdit("abc");
  grid_->OnCheckBoxMouseUp = [&](TObject*, int, int, bool) { ++tickUps; };
  grid_->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
  const TRect r = grid_->CellRect(3, 2);
  Click(r.left + 8, r.top + 8);
  EXPECT_EQ(tickUps, 0);
  EXPECT_EQ(ups, 0);
  EXPECT_FALSE(Ticked(2));
  EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, 1));
}

// The mark of a refused press is that press's own: a refused right press released outside the grid leaves
// the next press its release, and a column sized by it takes its width.
TEST_F(EditExitsTest, ARefusedPressReleasedOutsideLeavesTheNextPressItsRelease) {
  StartEdit("abc");
  const TRect cell = grid_->CellRect(1, 3);
  MouseAt(grid_->Handle(), Point(cell.left + 10, cell.top + 5), MouseAction::Down, MouseButton::Right);
  MouseAt(grid_->Handle(), Point(cell.left + 10, grid_->Height() + 40), MouseAction::Up, MouseButton::Right);
  ASSERT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, 1));
  const int width = grid_->ColWidths(0);
  const TRect header = grid_->CellRect(0, 0);
  Drag(Point(header.right, header.top + 8), -40);
  EXPECT_LT(grid_->ColWidths(0), width);
  const int sized = grid_->ColWidths(0);
  MouseAt(grid_->Handle(), Point(header.right - 80, header.top + 8), MouseAction::Move);
  EXPECT_EQ(grid_->ColWidths(0), sized);
  EXPECT_EQ(grid_->GridState(), gsNormal);
}

// However the cell of an open edit turns fixed (a footer, a fixed row or column, a right fixed column) or goes
// with a smaller grid, the typed text goes through the commit as any hiding of the editor takes it: stored as
// the check leaves it, or refused with one bell. The selection then stands on a normal cell, or is hidden on row 0 while none is
// left, and F2 and a typed digit open no editor on a fixed cell.
TEST_F(EditExitsTest, AnEditOnACellTurnedFixedEndsThroughTheCommitAndLeavesIt) {
  const struct {
    const char* name;
    std::function<void()> before, change;
    TPoint edited, selected;  // a selected row 0: hidden
  } paths[] = {
      {"footers raised", [] {}, [this] { grid_->SetFixedFooters(1); }, {2, 4}, {2, 3}},
      {"fixed rows raised", [this] { grid_->SetFixedFooters(1); }, [this] { grid_->SetFixedRows(4); }, {2, 3}, {-1, 0}},
      {"row count lowered onto a footer", [this] { grid_->SetFixedFooters(1); }, [this] { grid_->SetRowCount(4); },
       {2, 3}, {2, 2}},
      {"row count lowered under the edit", [] {}, [this] { grid_->SetRowCount(4); }, {2, 4}, {2, 3}},
      {"column count lowered under the edit", [] {}, [this] { grid_->SetColCount(2); }, {2, 4}, {1, 4}},
      {"right fixed columns raised", [] {}, [this] { grid_->SetFixedRightCols(2); }, {2, 4}, {1, 4}},
      {"column count lowered onto a right fixed one", [this] { grid_->SetFixedRightCols(1); },
       [this] { grid_->SetColCount(3); }, {2, 4}, {1, 4}},
      {"fixed columns raised",  // onto (3, 1), a right fixed text cell
       [this] {
         grid_->SetFixedRightCols(1);
         grid_->RemoveCellGraphic(3, 1);
       },
       [this] { grid_->SetFixedCols(3); }, {2, 4}, {-1, 0}},
      {"every normal row gone, then one back",
       [] {},
       [this] {
         grid_->SetFixedFooters(4);
         grid_->SetFixedFooters(3);
       },
       {2, 4}, {2, 1}},
  };
  enum class Check { None, Accepts, Refuses };
  int beeps = 0;
  MessageBeepHandler = [&](UINT) { ++beeps; };
  auto normal = [this](int col, int row) {
    return col >= grid_->FixedCols() && col < grid_->ColCount() - grid_->FixedRightCols() &&
           row >= grid_->FixedRows() && row < grid_->RowCount() - grid_->FixedFooters();
  };
  for (const auto& path : paths)
    for (Check check : {Check::None, Check::Accepts, Check::Refuses}) {
      SCOPED_TRACE(testing::Message() << path.name << ", check " << static_cast<int>(check));
      SetUp();
      ShowFocused();
      path.before();
      if (check == Check::Accepts) grid_->OnCellValidate = [](TObject*, int, int, AnsiString& v, bool&) { v += ",00"; };
      if (check == Check::Refuses) grid_->OnCellValidate = [](TObject*, int, int, AnsiString&, bool& valid) { valid = false; };
      const TRect r = grid_->CellRect(path.edited.x, path.edited.y);
      Click(r.left + 10, r.top + 5);
      ASSERT_TRUE(grid_->InplaceEditor()->IsShown());
      Type("25");
      beeps = form_->EditingDone = 0;
      EXPECT_NO_THROW(path.change());
      Application->ProcessMessages();
      const AnsiString stored = check == Check::None ? "25" : check == Check::Accepts ? "25,00" : "";
      // A cell the grid dropped took the text before it went: the stored change was announced.
      const bool kept = path.edited.x < grid_->ColCount() && path.edited.y < grid_->RowCount();
      if (kept) {
        EXPECT_EQ(grid_->Cells(path.edited.x, path.edited.y), stored);
      }
      EXPECT_GE(form_->EditingDone, 1);
      EXPECT_EQ(beeps, check == Check::Refuses ? 1 : 0);
      EXPECT_FALSE(grid_->EditInProgress());
      EXPECT_FALSE(grid_->InplaceEditor()->IsShown());
      if (path.selected.y == 0) {
        EXPECT_EQ(grid_->Row(), 0);
      } else {
        EXPECT_EQ(Point(grid_->Col(), grid_->Row()), path.selected);
      }
      Key(VK_F2);
      Type("7");
      Application->ProcessMessages();
      if (kept) {
        EXPECT_EQ(grid_->Cells(path.edited.x, path.edited.y), stored);
      }
      EXPECT_TRUE(!grid_->InplaceEditor()->IsShown() || normal(grid_->Col(), grid_->Row()));
    }
  MessageBeepHandler = nullptr;
}

}  // namespace
}  // namespace qz::gridtest
