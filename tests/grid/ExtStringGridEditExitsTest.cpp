// The grid's other ends of a text edit: a radio or button cell, a node's box, a column border, a sorting
// header click and a resize each commit the typed text first; a refused text stops them and keeps the
// editor open on its cell. A cell turned fixed under its edit, and any call that changes the rows or columns
// under it, ends that edit through the commit.
#include "tests/grid/GridTestSupport.h"

#include "platform/controls/StdCtrls.h"
#include "platform/gui/Beep.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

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
    EXPECT_EQ(form_->EditingDone, valid ? 2 : 1);  // a stored change's announcement, then the close's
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
      EXPECT_EQ(form_->EditingDone, check == Check::Refuses ? 2 : 3);  // the commit's, the close's, the focus's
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

// Every call that moves, hides, removes, inserts or re-fixes rows or columns under an open edit ends it through
// the commit first: the typed text lands in its own line's cell (as the check leaves it, or refused with one
// bell and the old value kept), no other cell changes, OnEditingDone follows as for any hiding of the editor, and
// no editor stays open. The next edit opens only where the grid lets a cell be edited, and its text lands there.
TEST_F(EditExitsTest, ACallThatChangesRowsOrColumnsEndsTheOpenEditFirst) {
  auto filterSilikon = [this] {
    TFilterData* f = grid_->Filter()->Add();
    f->Column = 0;
    f->Condition = "!Silikon";
  };
  auto none = [] {};
  const struct {
    const char* name;
    int edited;  // the row of the edit in column 2, after before()
    std::function<void()> before, change, showAll;
  } calls[] = {
      {"filter on", 4, filterSilikon, [this] { grid_->SetFilterActive(true); }, [this] { grid_->SetFilterActive(false); }},
      {"filter off", 3,
       [&] {
         filterSilikon();
         grid_->SetFilterActive(true);
       },
       [this] { grid_->SetFilterActive(false); }, none},
      {"the edited row hidden", 4, none, [this] { grid_->HideRows(3, 4); }, [this] { grid_->UnHideAllRows(); }},
      {"rows above hidden", 4, none, [this] { grid_->HideRows(2, 3); }, [this] { grid_->UnHideAllRows(); }},
      {"every node contracted", 4, [this] { grid_->AddNode(1, 3); }, [this] { grid_->ContractAll(); },
       [this] { grid_->ExpandAll(); }},
      {"every node expanded", 2,
       [this] {
         grid_->AddNode(1, 3);
         grid_->ContractNode(1);
       },
       [this] { grid_->ExpandAll(); }, none},
      {"a row removed above, a footer row below", 3,
       [this] {
         grid_->SetFixedFooters(1);
         grid_->SetCells(2, 4, "Summe");
       },
       [this] { grid_->RemoveRows(2, 1); }, none},
      {"a row removed below", 2, none, [this] { grid_->RemoveRows(3, 1); }, none},
      {"a row inserted above", 4, none, [this] { grid_->InsertRow(2); }, none},
      {"fixed rows up", 4, none, [this] { grid_->SetFixedRows(2); }, none},
      {"fixed rows down", 4, [this] { grid_->SetFixedRows(2); }, [this] { grid_->SetFixedRows(1); }, none},
      {"fixed columns up", 4, none, [this] { grid_->SetFixedCols(1); }, none},
      {"fixed columns down", 4, [this] { grid_->SetFixedCols(1); }, [this] { grid_->SetFixedCols(0); }, none},
      {"footers up", 3, none, [this] { grid_->SetFixedFooters(1); }, none},
      {"footers down", 3, [this] { grid_->SetFixedFooters(1); }, [this] { grid_->SetFixedFooters(0); }, none},
      {"right fixed columns up", 4, none, [this] { grid_->SetFixedRightCols(1); }, none},
      {"right fixed columns down", 4, [this] { grid_->SetFixedRightCols(1); }, [this] { grid_->SetFixedRightCols(0); },
       none},
      {"row count down", 2, none, [this] { grid_->SetRowCount(4); }, none},
      {"column count down", 2, none, [this] { grid_->SetColCount(3); }, none},
      {"the edited row moved", 4, none, [this] { grid_->MoveRow(4, 1); }, none},
      {"rows sorted", 4, [this] { grid_->SortSettings()->Column = 0; }, [this] { grid_->SortColumn(); }, none},
  };
  enum class Check { None, Rewrites, Refuses };
  int beeps = 0;
  AnsiString errors;
  MessageBeepHandler = [&](UINT) { ++beeps; };
  Application->OnException = [&](TObject*, const Exception& e) { errors += e.Message() + ";"; };
  for (const auto& call : calls)
    for (Check check : {Check::None, Check::Rewrites, Check::Refuses}) {
      SCOPED_TRACE(testing::Message() << call.name << ", check " << static_cast<int>(check));
      SetUp();
      ShowFocused();
      call.before();
      if (check == Check::Rewrites) grid_->OnCellValidate = [](TObject*, int, int, AnsiString& v, bool&) { v += ",00"; };
      if (check == Check::Refuses) grid_->OnCellValidate = [](TObject*, int, int, AnsiString&, bool& valid) { valid = false; };
      auto stored = [check](const AnsiString& typed, const AnsiString& old) {
        return check == Check::None ? typed : check == Check::Rewrites ? typed + ",00" : old;
      };
      std::map<AnsiString, AnsiString> want;  // column 2 by the article in column 0
      for (int row = 1; row < grid_->RowCount(); ++row) want[grid_->Cells(0, row)] = grid_->Cells(2, row);
      const AnsiString article = grid_->Cells(0, call.edited);
      want[article] = stored("25", want[article]);
      ClickCell(2, call.edited);
      ASSERT_TRUE(grid_->InplaceEditor()->IsShown());
      Type("25");
      beeps = form_->EditingDone = 0;
      errors.clear();
      EXPECT_NO_THROW(call.change());
      Application->ProcessMessages();
      EXPECT_EQ(beeps, check == Check::Refuses ? 1 : 0);
      EXPECT_EQ(form_->EditingDone, check == Check::Refuses ? 2 : 3);  // the commit's, the close's, the focus's
      EXPECT_FALSE(grid_->EditInProgress());
      EXPECT_FALSE(grid_->InplaceEditor()->IsShown());
      // The next edit: only on an editable normal cell, its text stored there.
      Key(VK_F2);
      Application->ProcessMessages();
      if (grid_->InplaceEditor()->IsShown()) {
        const int col = grid_->Col(), row = grid_->Row();
        EXPECT_EQ(col, 2);
        EXPECT_GE(row, grid_->FixedRows());
        EXPECT_LT(row, grid_->RowCount() - grid_->FixedFooters());
        const AnsiString next = stored(grid_->InplaceEditor()->Text() + "7", grid_->Cells(col, row));  // F2: after it
        Type("7");
        Key(VK_RETURN);
        Application->ProcessMessages();
        EXPECT_EQ(grid_->Cells(col, row), next);
        want[grid_->Cells(0, row)] = next;
      }
      EXPECT_EQ(errors, "");
      call.showAll();
      for (int row = 1; row < grid_->RowCount(); ++row)
        if (auto at = want.find(grid_->Cells(0, row)); at != want.end()) {
          EXPECT_EQ(grid_->Cells(2, row), at->second) << grid_->Cells(0, row);
        }
    }
  MessageBeepHandler = nullptr;
  Application->OnException = nullptr;
}

// A smaller import under a lower current row brings the current cell up into the grid; the text then typed there
// is stored in that cell, whether or not an edit was open before the import.
TEST_F(EditExitsTest, ATextTypedAfterASmallerImportLandsInTheCellItIsTypedInto) {
  const auto path = std::filesystem::temp_directory_path() / ("qz_import_" + std::to_string(::getpid()) + ".csv");
  std::ofstream(path, std::ios::binary) << "Artikel;Preis;Prozent\nFliese;12,50;5\nKleber;7,25;\n";
  AnsiString errors;
  Application->OnException = [&](TObject*, const Exception& e) { errors += e.Message() + ";"; };
  for (bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "an edit open" : "no edit open");
    SetUp();
    ShowFocused();
    if (editing) {
      ClickCell(2, 4);
      Type("25");
    } else {
      ClickCell(1, 4);
      Key(VK_RIGHT);
    }
    errors.clear();
    EXPECT_NO_THROW(grid_->LoadFromCSV(path.string()));
    EXPECT_EQ(grid_->RowCount(), 3);
    EXPECT_EQ(Point(grid_->Col(), grid_->Row()), Point(2, 2));
    Type("Q");
    Key(VK_RETURN);
    Application->ProcessMessages();
    EXPECT_EQ(errors, "");
    EXPECT_EQ(grid_->Cells(2, 2), "Q");
    EXPECT_EQ(grid_->Cells(2, 1), "5");
  }
  Application->OnException = nullptr;
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace qz::gridtest
