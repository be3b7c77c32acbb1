// The grid's window-level behaviour: the wheel, Ctrl-wheel zoom, the grid timer's blinking, columns that
// follow the grid's width, and the version.
#include "tests/grid/GridTestSupport.h"

#include <gtest/gtest.h>

namespace qz::gridtest {
namespace {

using ExtStringGridWindowTest = GridTest;

void Wheel(TExtStringGrid* grid, int notches, WPARAM keys = 0) {
  SendMessage(grid->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<Word>(-120 * notches)), 0);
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

TEST_F(ExtStringGridWindowTest, TheVersion) {
  EXPECT_EQ(grid_->VersionNumber(), 0x02050001);
  EXPECT_EQ(grid_->VersionText(), "2.5.0.1 June, 2003");
}

}  // namespace
}  // namespace qz::gridtest
