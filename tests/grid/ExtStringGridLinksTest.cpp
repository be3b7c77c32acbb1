// Presses on links of cells: cell links, the anchor event, CONTROL check boxes and buttons, and anchors
// that name executable files.
#include "tests/grid/GridTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qz::gridtest {
namespace {

class ExtStringGridLinksTest : public GridTest {
 protected:
  bool PressText(int col, int row) {
    const TRect r = grid_->CellRect(col, row);
    return grid_->LinkPress(col, row, r.left + 6, r.top + 9);
  }
};

TEST_F(ExtStringGridLinksTest, CellLinksMoveTheCurrentCellWhenTheyPointIntoTheGrid) {
  ShowFocused();
  grid_->SetRowCount(30);
  grid_->SetCells(0, 1, "<a href=\"cell://r25c2\">go</a>");
  const TRect r = grid_->CellRect(0, 1);
  Click(r.left + 6, r.top + 9);
  EXPECT_EQ(grid_->Row(), 25);
  EXPECT_EQ(grid_->Col(), 2);
  EXPECT_GT(grid_->TopRow(), 1);  // scrolled into view
  grid_->SetCells(0, 1, "plain");
  EXPECT_FALSE(PressText(0, 1));
  struct TCase {
    const char* link;
    bool moves;
    int row, col;
  } cases[] = {{"CELL://R3C1", true, 3, 1},  {"cell://r29c3", true, 29, 3}, {"cell://r30c1", false, 0, 0},
               {"cell://r2c4", false, 0, 0}, {"cell://x2c1", false, 0, 0},  {"cell://r", false, 0, 0},
               {"cell://rc", false, 0, 0},   {"cell://r-1c1", false, 0, 0}};
  for (const TCase& c : cases) {
    grid_->SetCells(0, 1, AnsiString("<a href=\"") + c.link + "\">go</a>");
    grid_->SetTopRow(1);
    grid_->SetRow(2);
    grid_->SetCol(2);
    EXPECT_TRUE(PressText(0, 1));
    EXPECT_EQ(grid_->Row(), c.moves ? c.row : 2) << c.link;
    EXPECT_EQ(grid_->Col(), c.moves ? c.col : 2) << c.link;
  }

  std::vector<AnsiString> anchors;
  grid_->OnAnchorClick = [&](TObject*, int, int, const AnsiString& anchor, bool& autoHandle) {
    anchors.push_back(anchor);
    autoHandle = false;
  };
  grid_->SetCells(0, 1, "<a href=\"cell://r5c1\">go</a>");
  grid_->SetRow(2);
  PressText(0, 1);
  EXPECT_EQ(grid_->Row(), 2);
  EXPECT_EQ(anchors, (std::vector<AnsiString>{"cell://r5c1"}));
}

TEST_F(ExtStringGridLinksTest, ControlCheckBoxesToggleAndButtonsHoldUntilRelease) {
  ShowFocused();
  std::vector<AnsiString> oldValues;
  grid_->OnControlClick = [&](TObject*, int, int, const AnsiString& id, const AnsiString&, const AnsiString& value) {
    EXPECT_EQ(id, "c1");
    oldValues.push_back(value);
  };
  grid_->SetCells(0, 1, "<CONTROL TYPE=\"CHECK\" ID=\"c1\" VALUE=\"maybe\" WIDTH=\"16\"> <b>x</b>");
  PressText(0, 1);
  EXPECT_NE(grid_->Cells(0, 1).find("VALUE=\"TRUE\""), AnsiString::npos) << grid_->Cells(0, 1);
  PressText(0, 1);
  EXPECT_NE(grid_->Cells(0, 1).find("VALUE=\"FALSE\""), AnsiString::npos) << grid_->Cells(0, 1);
  EXPECT_EQ(oldValues, (std::vector<AnsiString>{"maybe", "TRUE"}));

  grid_->SetCells(0, 2, "<CONTROL TYPE=\"BUTTON\" ID=\"c1\" VALUE=\"OK\" WIDTH=\"40\"> <b>x</b>");
  const TRect r = grid_->CellRect(0, 2);
  MouseAt(grid_->Handle(), Point(r.left + 6, r.top + 9), MouseAction::Down);
  EXPECT_TRUE(grid_->ControlButtonDown());
  EXPECT_EQ(grid_->PressedControlCell(), Point(0, 2));
  MouseAt(grid_->Handle(), Point(r.left + 6, r.top + 9), MouseAction::Up);
  EXPECT_FALSE(grid_->ControlButtonDown());
}

TEST_F(ExtStringGridLinksTest, AnAnchorNamingAnExecutableIsNotStarted) {
  ShowFocused();
  const auto dir = std::filesystem::temp_directory_path() / ("qz_link_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto script = dir / "run.sh", marker = dir / "ran";
  std::ofstream(script) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  for (const std::string& link : {script.string(), "file://" + script.string()}) {
    grid_->SetCells(0, 1, "<a href=\"" + link + "\">run</a>");
    PressText(0, 1);
  }
  ::usleep(300000);
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qz::gridtest
