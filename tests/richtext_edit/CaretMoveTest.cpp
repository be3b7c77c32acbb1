// Caret movement: by positions across draw items and lines, the document's edges, Home and End, and
// Page Up and Page Down, also in a window too low for half a page.
#include "EditFixture.h"

namespace qz::test {
namespace {

class CaretMoveTest : public EditFixture {
 protected:
  std::pair<int, int> Caret() const { return {ed_->GetCurItemNo(), ed_->GetOffsetInCurItem()}; }
};

TEST_F(CaretMoveTest, LeftAndRightWalkEveryPositionAndStopAtTheEdges) {
  FillWords();
  Data()->CaretHome(true);
  EXPECT_TRUE(Data()->CaretLeft(false, false));
  EXPECT_EQ(std::make_pair(0, 1), Caret());
  int steps = 0;
  while (!Data()->CaretRight(false, false)) ++steps;
  // "one two" 8 positions, "three four five" 16, "six" 4: 28 positions, 27 steps.
  EXPECT_EQ(27, steps);
  EXPECT_EQ(std::make_pair(4, 4), Caret());
  EXPECT_TRUE(Data()->CaretRight(false, false));
  Data()->CaretHome(false);
  EXPECT_EQ(std::make_pair(4, 1), Caret());
  EXPECT_FALSE(Data()->CaretLeft(false, false));  // to the end of the line above
  EXPECT_EQ(std::make_pair(3, 5), Caret());
  Data()->CaretHome(false);
  EXPECT_EQ(std::make_pair(2, 1), Caret());
  Data()->CaretEnd(true);
  EXPECT_EQ(std::make_pair(4, 4), Caret());
}

TEST_F(CaretMoveTest, PageUpAndDownReachTheEdgesEvenInAWindowTooLowForHalfAPage) {
  for (int i = 0; i < 60; ++i) Data()->AddRawText("line " + std::to_string(i), 0, 0);
  ed_->Format();
  Data()->SetCaretAt(0, 1, false);
  Data()->CaretPageDown();
  EXPECT_GT(ed_->GetCurItemNo(), 0);
  ed_->SetBounds(0, 0, 400, 1);  // no client height: the step stays one pixel
  Application->ProcessMessages();
  Data()->SetCaretAt(30, 1, false);
  for (int i = 0; i < 200 && ed_->GetCurItemNo() != 59; ++i) Data()->CaretPageDown();
  EXPECT_EQ(59, ed_->GetCurItemNo());
  for (int i = 0; i < 200 && ed_->GetCurItemNo() != 0; ++i) Data()->CaretPageUp();
  EXPECT_EQ(0, ed_->GetCurItemNo());
}

}  // namespace
}  // namespace qz::test
