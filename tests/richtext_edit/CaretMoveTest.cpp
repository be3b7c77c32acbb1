// Caret movement: by positions and words across draw items and lines, Up and Down, the edges, Home and End, and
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

namespace qz::test {
namespace {

TEST_F(CaretMoveTest, CtrlMovesByWordsAndUpDownKeepTheColumn) {
  Data()->AddRawText("abc  def, ghi", 0, 0);
  Data()->AddRawText("second line", 0, 0);
  ed_->Format();
  Data()->SetCaretAt(0, 1, false);
  const int rightStops[] = {6, 9, 11, 14};  // before d, before the comma, before g, the end
  for (int stop : rightStops) {
    EXPECT_FALSE(Data()->CaretRight(false, true));
    EXPECT_EQ(std::make_pair(0, stop), Caret());
  }
  Data()->SetCaretAt(0, 10, false);  // after "def,"
  const int leftStops[] = {9, 6, 1};
  for (int stop : leftStops) {
    EXPECT_FALSE(Data()->CaretLeft(false, true));
    EXPECT_EQ(std::make_pair(0, stop), Caret());
  }
  Data()->SetCaretAt(0, 4, false);
  EXPECT_FALSE(Data()->CaretDown(false, false));
  EXPECT_EQ(std::make_pair(1, 4), Caret());  // monospaced: the same column
  EXPECT_TRUE(Data()->CaretDown(false, false));
  EXPECT_FALSE(Data()->CaretUp(false, false));
  EXPECT_EQ(std::make_pair(0, 4), Caret());
  EXPECT_TRUE(Data()->CaretUp(false, false));
  Data()->CaretEnd(true);  // Ctrl+End
  EXPECT_EQ(std::make_pair(1, 12), Caret());
  Data()->CaretHome(true);  // Ctrl+Home
  EXPECT_EQ(std::make_pair(0, 1), Caret());
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

TEST_F(CaretMoveTest, ShiftAndCtrlWithUpAndDown) {
  // "first" / "second" with a line break before "third" / "last".
  Data()->AddRawText("first", 0, 0);
  Data()->AddRawText("second", 0, 0);
  Data()->AddRawText("third", 0, -1);
  Data()->GetItem(2)->SetContinuesPara(false);
  Data()->GetItem(2)->SetLineBreakBefore(true);
  Data()->AddRawText("last", 0, 0);
  ed_->Format();
  struct Step {
    bool up, shift, ctrl;
    bool gotOut;
    int item, offs;  // the caret after the step
  } steps[] = {
      {true, false, true, false, 1, 1},   // Ctrl+Up from "th|ird": its paragraph's start
      {true, false, true, false, 0, 1},   // at a line start: the previous paragraph's start
      {true, false, true, true, 0, 1},    // the first line
      {false, false, true, false, 1, 1},  // Ctrl+Down: the next paragraph
      {false, false, true, false, 3, 1},  // over the line break
      {false, false, true, true, 3, 5},   // the last line: the document's end
      {true, true, false, false, 2, 5},   // Shift+Up keeps the column
      {false, true, false, false, 3, 5},
      {false, true, false, true, 3, 5},
  };
  Data()->SetCaretAt(2, 3, false);
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.item << "," << s.offs);
    EXPECT_EQ(s.gotOut, s.up ? Data()->CaretUp(s.shift, s.ctrl) : Data()->CaretDown(s.shift, s.ctrl));
    EXPECT_EQ(std::make_pair(s.item, s.offs), Caret());
  }
  // Shift at the document's edges takes the caret to the line's end or start.
  Data()->SetCaretAt(3, 2, false);
  EXPECT_TRUE(Data()->CaretDown(true, false));
  EXPECT_EQ(std::make_pair(3, 5), Caret());
  Data()->SetCaretAt(0, 3, false);
  EXPECT_TRUE(Data()->CaretUp(true, false));
  EXPECT_EQ(std::make_pair(0, 1), Caret());

  // The selection follows Shift+Down from the caret.
  Data()->SetCaretAt(0, 3, false);
  Data()->StartSelectionAtCaret();
  Data()->CaretDown(true, false);
  Data()->CaretDown(true, false);
  Data()->ExtendSelectionToCaret();
  int first = 0, firstOffs = 0, last = 0, lastOffs = 0;
  Data()->GetItemSelectionBounds(first, firstOffs, last, lastOffs);
  EXPECT_EQ(0, first);
  EXPECT_EQ(3, firstOffs);
  EXPECT_EQ(2, last);
  EXPECT_EQ(3, lastOffs);
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

TEST_F(CaretMoveTest, ParagraphSelectionModeMovesByParagraphs) {
  // "one two" / "three four five" / "six" / "seven"
  FillWords();
  Data()->AddRawText("seven", 0, 0);
  ed_->Format();
  style_.SelectionMode = rfsmParagraph;
  Data()->SetCaretAt(2, 4, false);
  Data()->StartSelectionAtCaret();
  Data()->CaretRight(true, false);  // inside one paragraph: one position
  EXPECT_EQ(std::make_pair(2, 5), Caret());
  Data()->SetSelectionBounds(0, 2, 2, 3);  // across a paragraph start
  Data()->SetCaretAt(2, 3, false);
  Data()->SetSelectionBounds(0, 2, 2, 3);
  EXPECT_FALSE(Data()->CaretRight(true, false));  // the next paragraph's end
  EXPECT_EQ(std::make_pair(4, 4), Caret());
  Data()->SetSelectionBounds(0, 2, 4, 4);
  EXPECT_FALSE(Data()->CaretDown(true, false));
  EXPECT_EQ(std::make_pair(5, 6), Caret());
  Data()->SetSelectionBounds(0, 2, 4, 2);
  Data()->SetCaretAt(4, 2, false);
  Data()->SetSelectionBounds(0, 2, 4, 2);
  EXPECT_FALSE(Data()->CaretLeft(true, false));  // the previous paragraph's start
  EXPECT_EQ(std::make_pair(2, 1), Caret());
  Data()->SetSelectionBounds(0, 2, 2, 1);
  EXPECT_FALSE(Data()->CaretUp(true, false));
  EXPECT_EQ(std::make_pair(0, 1), Caret());
}

}  // namespace
}  // namespace qz::test
