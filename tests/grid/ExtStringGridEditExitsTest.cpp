// The grid's other ends of a text edit: a radio or button cell, a node's box, a column border, a sorting
// header click and a resize each commit the typed text first; a refused text stops them and keeps the
// editor open on its cell.
#include "tests/grid/GridTestSupport.h"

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

}  // namespace
}  // namespace qz::gridtest
