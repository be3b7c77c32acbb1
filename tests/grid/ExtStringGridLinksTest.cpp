// Presses on links of cells: cell links, the anchor event, CONTROL check boxes, buttons, edit and combo
// fields, and anchors that name executable files.
#include "tests/grid/GridTestSupport.h"
#include "grid/GridControlEdits.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qz::gridtest {
namespace {

// The helper hands a press straight to the grid's link handling with no mouse message, so tests
// that also need the focus, the capture or a real click use Click or MouseAt instead.
class ExtStringGridLinksTest : public GridTest {
 protected:
  // Presses 6 pixels right of and 9 below the cell's top left corner, where the leading link or
  // control of the text lies. The result is LinkPress's own: true when the point hits a link, even
  // one whose target is refused, and false on plain text.
  bool PressText(int col, int row) {
    const TRect r = grid_->CellRect(col, row);
    return grid_->LinkPress(col, row, r.left + 6, r.top + 9);
  }
};

TEST_F(ExtStringGridLinksTest, CellLinksMoveTheCurrentCellWhenTheyPointIntoTheGrid) {
  ShowFocused();
  // Rows now run from 0 to 29, so row 25 is a valid target that starts out of view.
  grid_->SetRowCount(30);
  grid_->SetCells(0, 1, "<a href=\"cell://r25c2\">go</a>");
  const TRect r = grid_->CellRect(0, 1);
  Click(r.left + 6, r.top + 9);
  EXPECT_EQ(grid_->Row(), 25);
  EXPECT_EQ(grid_->Col(), 2);
  EXPECT_GT(grid_->TopRow(), 1);  // scrolled into view
  grid_->SetCells(0, 1, "plain");
  EXPECT_FALSE(PressText(0, 1));
  // The scheme is matched in either case. r29c3 names the last cell, r30 and c4 lie one past the
  // end, and the others have a missing, negative or non-numeric part. Row and col of a refused
  // link are not compared.
  struct TCase {
    const char* link;
    bool moves;
    int row, col;
  } cases[] = {{"CELL://R3C1", true, 3, 1},  {"cell://r29c3", true, 29, 3}, {"cell://r30c1", false, 0, 0},
               {"cell://r2c4", false, 0, 0}, {"cell://x2c1", false, 0, 0},  {"cell://r", false, 0, 0},
               {"cell://rc", false, 0, 0},   {"cell://r-1c1", false, 0, 0}};
  for (const TCase& c : cases) {
    grid_->SetCells(0, 1, AnsiString("<a href=\"") + c.link + "\">go</a>");
    // An earlier case may have scrolled to row 29; row 1 has to be back in view before its
    // rectangle is taken for the press. Starting from (2, 2), which no link names, makes a move
    // tell apart from a refusal.
    grid_->SetTopRow(1);
    grid_->SetRow(2);
    grid_->SetCol(2);
    // A refused target still counts as a press on a link, so the result is true for each case.
    EXPECT_TRUE(PressText(0, 1));
    EXPECT_EQ(grid_->Row(), c.moves ? c.row : 2) << c.link;
    EXPECT_EQ(grid_->Col(), c.moves ? c.col : 2) << c.link;
  }

  std::vector<AnsiString> anchors;
  grid_->OnAnchorClick = [&](TObject*, int, int, const AnsiString& anchor, bool& autoHandle) {
    anchors.push_back(anchor);
    // The link names a cell inside the grid, so only this refusal keeps the current row at 2.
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
  // The event carries the value from before the toggle: the first press reports "maybe", the
  // second the "TRUE" that the first one wrote.
  grid_->OnControlClick = [&](TObject*, int, int, const AnsiString& id, const AnsiString&, const AnsiString& value) {
    EXPECT_EQ(id, "c1");
    oldValues.push_back(value);
  };
  // "maybe" is neither TRUE nor FALSE; the first press turns it into TRUE as if it had been
  // unticked.
  grid_->SetCells(0, 1, "<CONTROL TYPE=\"CHECK\" ID=\"c1\" VALUE=\"maybe\" WIDTH=\"16\"> <b>x</b>");
  PressText(0, 1);
  EXPECT_NE(grid_->Cells(0, 1).find("VALUE=\"TRUE\""), AnsiString::npos) << grid_->Cells(0, 1);
  PressText(0, 1);
  EXPECT_NE(grid_->Cells(0, 1).find("VALUE=\"FALSE\""), AnsiString::npos) << grid_->Cells(0, 1);
  EXPECT_EQ(oldValues, (std::vector<AnsiString>{"maybe", "TRUE"}));

  grid_->SetCells(0, 2, "<CONTROL TYPE=\"BUTTON\" ID=\"c1\" VALUE=\"OK\" WIDTH=\"40\"> <b>x</b>");
  const TRect r = grid_->CellRect(0, 2);
  // Press and release are sent apart because the button's state can only be seen between them.
  MouseAt(grid_->Handle(), Point(r.left + 6, r.top + 9), MouseAction::Down);
  EXPECT_TRUE(grid_->ControlButtonDown());
  EXPECT_EQ(grid_->PressedControlCell(), Point(0, 2));
  MouseAt(grid_->Handle(), Point(r.left + 6, r.top + 9), MouseAction::Up);
  EXPECT_FALSE(grid_->ControlButtonDown());
}

// The field's rectangle as the renderer reports it at the test's press point.
TRect FieldOf(TExtStringGrid* grid, int col, int row) {
  const TRect r = grid->CellRect(col, row);
  TMarkupParams p;
  // Uses the same offset as PressText, so the rectangle belongs to the control that a press there
  // would hit.
  EXPECT_TRUE(grid->HTMLCellHitTest(col, row, r.left + 6, r.top + 9, p));
  return p.ControlBounds;
}

// The box covers the field 3 pixels in from the left, 5 from the top, 4 pixels smaller; Enter writes the
// value into the tag and reports it once. A tag gone by then gets nothing, and the box still closes.
TEST_F(ExtStringGridLinksTest, ControlEditFieldsWriteTheirBoxIntoTheMarkupOnEnter) {
  ShowFocused();
  // The height has to be set before the rectangles are taken, since both depend on it.
  grid_->SetRowHeights(1, 34);
  std::vector<AnsiString> done;
  grid_->OnControlEditDone = [&](TObject*, int row, int col, const AnsiString& id, const AnsiString& type,
                                 const AnsiString& value) {
    done.push_back(IntToStr(col) + "," + IntToStr(row) + " " + id + " " + type + " " + value);
  };
  grid_->SetCells(0, 1, "<CONTROL TYPE=\"EDIT\" ID=\"e1\" VALUE=\"abc\" WIDTH=\"80\"> <b>x</b>");
  const TRect field = FieldOf(grid_, 0, 1), r = grid_->CellRect(0, 1);
  EXPECT_FALSE(grid_->ControlBoxUsed());
  Click(r.left + 6, r.top + 9);
  TControlEdit* box = grid_->ControlEdit();
  ASSERT_TRUE(box->Visible());
  EXPECT_TRUE(grid_->ControlBoxUsed());
  EXPECT_TRUE(box->Focused());
  EXPECT_EQ(box->Text(), "abc");
  // Shifting by 3 and narrowing by 4 puts the right edge at right - 1; shifting by 5 and lowering
  // the height by 4 puts the bottom at bottom + 1.
  EXPECT_EQ(box->BoundsRect(), (TRect{field.left + 3, field.top + 5, field.right - 1, field.bottom + 1}));
  box->SelectAll();
  Type("xyz");
  Key(VK_RETURN, "\r");
  EXPECT_FALSE(box->Visible());
  EXPECT_TRUE(grid_->Focused());
  EXPECT_NE(grid_->Cells(0, 1).find("VALUE=\"xyz\""), AnsiString::npos) << grid_->Cells(0, 1);
  EXPECT_EQ(done, (std::vector<AnsiString>{"0,1 e1 EDIT xyz"}));

  Click(r.left + 12, r.top + 9);  // apart from the last click: no double click
  ASSERT_TRUE(box->Visible());
  // The tag vanishes while the box is open. Losing the focus then closes the box and still reports
  // the id, type and text it was opened with, but leaves the new cell text alone.
  grid_->SetCells(0, 1, "<b>gone</b>");
  done.clear();
  grid_->SetFocus();
  Application->ProcessMessages();
  EXPECT_FALSE(box->Visible());
  EXPECT_EQ(grid_->Cells(0, 1), "<b>gone</b>");
  EXPECT_EQ(done, (std::vector<AnsiString>{"0,1 e1 EDIT xyz"}));
}

// OnControlComboList fills the list, makes it pick-only and sets the rows shown (at least one); the box is
// that many item heights high plus two, opens dropped down on the value, and a pick reaches the markup.
TEST_F(ExtStringGridLinksTest, ControlComboFieldsListTheirValuesAndWriteThePick) {
  ShowFocused();
  grid_->SetRowHeights(1, 34);
  int wanted = 8;
  grid_->OnControlComboList = [&](TObject*, int, int, const AnsiString& id, const AnsiString&, const AnsiString& value,
                                  TStrings* values, bool& edit, int& dropCount) {
    EXPECT_EQ(id, "c1");
    // The count comes in as 8 on each opening, also after an earlier case has set it to 0.
    EXPECT_EQ(dropCount, 8);
    values->Add("red");
    values->Add("green");
    // The third entry depends on the value passed in: with "green" from the tag the list is red,
    // green, blue, which puts the value at index 1.
    values->Add(value == "green" ? "blue" : "green");
    edit = false;
    dropCount = wanted;
  };
  const TRect r = grid_->CellRect(0, 1);
  struct TCase {
    int dropCount, rows;
  } cases[] = {{8, 10}, {0, 3}, {-2, 3}};
  int x = r.left + 6;
  for (const TCase& c : cases) {
    wanted = c.dropCount;
    // Each pass writes the tag anew, as the pass before left "red" in it.
    grid_->SetCells(0, 1, "<CONTROL TYPE=\"COMBO\" ID=\"c1\" VALUE=\"green\" WIDTH=\"80\"> <b>x</b>");
    const TRect field = FieldOf(grid_, 0, 1);
    Click(x += 5, r.top + 9);  // apart from the last click: no double click
    TControlCombo* combo = grid_->ControlCombo();
    ASSERT_TRUE(combo->Visible());
    EXPECT_EQ(combo->Style(), csDropDownList);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->DropDownCount(), std::max(c.dropCount, 1));
    EXPECT_EQ(combo->Left(), field.left + 3);
    EXPECT_EQ(combo->Top(), field.top + 5);
    EXPECT_EQ(combo->Width(), RectWidth(field) - 4);
    EXPECT_EQ(combo->Height(), combo->ItemHeight() * c.rows) << c.dropCount;
    EXPECT_TRUE(combo->DroppedDown());
    combo->SetDroppedDown(false);
    // Index 0 is "red". Setting it stands for the user's pick, and the loss of focus that follows
    // writes it into the tag and hides the box.
    combo->SetItemIndex(0);
    grid_->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(combo->Visible());
    EXPECT_NE(grid_->Cells(0, 1).find("VALUE=\"red\""), AnsiString::npos) << grid_->Cells(0, 1);
  }
}

TEST_F(ExtStringGridLinksTest, AnAnchorNamingAnExecutableIsNotStarted) {
  ShowFocused();
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("qz_link_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto script = dir / "run.sh", marker = dir / "ran";
  // If started, the script leaves the marker file behind. The stream is a temporary, so the file
  // is closed by the end of this statement, before it is made executable and pressed.
  std::ofstream(script) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // The bare path and the file URL are both tried, each in a cell of its own making.
  for (const std::string& link : {script.string(), "file://" + script.string()}) {
    grid_->SetCells(0, 1, "<a href=\"" + link + "\">run</a>");
    PressText(0, 1);
  }
  ::usleep(300000);
  // The pause before this gives a script that did get started time to create the marker, since it
  // would run in another process.
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qz::gridtest
