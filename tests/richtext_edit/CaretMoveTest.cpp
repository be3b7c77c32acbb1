// Caret movement: by positions and words across draw items and lines, Up and Down, the edges, Home and End, and
// Page Up and Page Down, also in a window too low for half a page.
#include "EditFixture.h"

#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFTextMeasure.h"
#include "richtext/model/RFUnicode.h"
#include "tests/support/SimulatedInput.h"

namespace qz::test {
namespace {

class CaretMoveTest : public EditFixture {
 protected:
  std::pair<int, int> Caret() const { return {ed_->GetCurItemNo(), ed_->GetOffsetInCurItem()}; }
};

TEST_F(CaretMoveTest, TheCaretFollowsAClickAndTheMovingEndOfASelection) {
  FillWords();
  ed_->SetFocus();
  Application->ProcessMessages();
  Data()->SetSelectionBounds(2, 3, 0, 2);  // made backwards: the moving end is in "one"
  EXPECT_EQ(std::pair(0, 2), std::pair(Data()->GetCurItemNo(), Data()->GetOffsetInCurItem()));
  const TRFDrawLineInfo* six = Data()->DrawItems()->GetItems(Data()->DrawItems()->Count() - 1);
  ClickAt(ed_->Handle(), TPoint(six->Left + 1 - Data()->GetHOffs(), six->Top + 2 - Data()->GetVOffs()));
  EXPECT_FALSE(Data()->SelectionExists(false));
  EXPECT_EQ(std::pair(4, 1), std::pair(Data()->GetCurItemNo(), Data()->GetOffsetInCurItem()));
  TypeKeys(ed_->Handle(), "x");
  EXPECT_EQ("xsix", Data()->GetItem(4)->ItemText);
}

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

// A right-to-left paragraph of a Hebrew, a Latin and a Hebrew run: the keys walk the positions in the
// order of the text, and each stands where the viewer places it (a Hebrew run begins at its right end).
TEST_F(CaretMoveTest, KeysWalkARightToLeftLineWhereItsCharactersShow) {
  static constexpr const char16_t* texts[3] = {u"\u05D0\u05D1\u05D2", u"abc", u"\u05D3\u05D4"};
  TFontInfo* font = style_.TextStyles()->GetItem(0);
  font->FontName = "DejaVu Sans";
  font->Unicode = true;
  style_.ParaStyles()->GetItem(0)->BiDiMode = rfbdRightToLeft;
  for (int i = 0; i < 3; ++i) Data()->AddRawText(RFWideStringToRawUnicode(texts[i]), 0, i == 0 ? 0 : -1);
  ed_->Format();
  ed_->SetFocus();
  Application->ProcessMessages();
  TBitmap measure;
  font->ApplyToCanvas(measure.Canvas(), rfbdUnspecified, true, 0, false);
  auto width = [&](int item, int n) {  // of a run's first n characters
    SIZE size{0, 0};
    RFGetWideTextExtent(measure.Canvas(), texts[item], n, size);
    return size.cx;
  };
  auto draw = [&](int item) { return Data()->DrawItems()->GetItems(item); };
  const Integer left0 = draw(0)->Left, right0 = left0 + draw(0)->Width;
  ASSERT_GT(left0, draw(1)->Left);
  auto caretX = [&] { return Data()->CharEnds->Get(Data()->CaretPosIndex)->X; };
  // Where the viewer puts a caret at the item position.
  auto placed = [&](std::pair<int, int> at) {
    Data()->AddDragDropCaretInfoRef();
    Data()->ComputeDragDropCaret(at.first, at.second);
    const Integer x = Data()->GetDragDropCaretInfo()->X;
    Data()->ReleaseDragDropCaretInfo();
    return x;
  };
  const HWND h = ed_->Handle();
  PressKeys(h, VK_END);
  EXPECT_EQ(std::make_pair(2, 3), Caret());
  EXPECT_EQ(draw(2)->Left, caretX());  // the second Hebrew run's end is its left end
  PressKeys(h, VK_HOME);
  EXPECT_EQ(std::make_pair(0, 1), Caret());
  EXPECT_EQ(right0, caretX());
  // A position shared by two runs belongs to the first.
  const std::vector<std::pair<int, int>> walk = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                                 {1, 3}, {1, 4}, {2, 2}, {2, 3}};
  for (std::size_t n = 0; n < walk.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(walk[n], Caret());
    if (n < 3) {
      EXPECT_EQ(right0 - width(0, static_cast<int>(n)), caretX());
    }
    EXPECT_EQ(placed(Caret()), caretX());
    PressKeys(h, VK_RIGHT);
  }
  EXPECT_EQ(walk.back(), Caret());  // at the end already
  for (std::size_t n = walk.size(); n-- > 0;) {
    EXPECT_EQ(walk[n], Caret());
    EXPECT_EQ(placed(Caret()), caretX());
    PressKeys(h, VK_LEFT);
  }
  EXPECT_EQ(std::make_pair(0, 1), Caret());

  // A picture alone in a right-to-left paragraph: before it is its right edge, after it its left.
  auto* bitmap = new TBitmap;
  bitmap->SetSize(30, 20);
  TRFGraphicItemInfo* picture = TRFGraphicItemInfo::CreateWithPicture(bitmap, 0);
  picture->ParaNo = 0;
  Data()->AddItem("", picture);
  ed_->Format();
  PressKeys(h, VK_END, {VK_CONTROL});
  EXPECT_EQ(std::make_pair(3, 1), Caret());
  EXPECT_EQ(draw(3)->Left, caretX());
  PressKeys(h, VK_HOME);
  EXPECT_EQ(std::make_pair(3, 0), Caret());
  EXPECT_EQ(draw(3)->Left + draw(3)->Width, caretX());
}

}  // namespace
}  // namespace qz::test
