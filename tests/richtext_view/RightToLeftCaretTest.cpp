// Caret places and clicks in a line of Hebrew and Latin runs in a right-to-left paragraph: a Hebrew run
// begins at its right end, a Latin run at its left; the drop caret stands where a click at it lands, and
// a selection inside a run is painted where its characters show.
#include "FormatFixture.h"

#include "richtext/model/RFTextMeasure.h"

namespace qz {
namespace {

using namespace test;

class RightToLeftCaret : public Painting {
 protected:
  RightToLeftCaret() {
    TFontInfo* font = style_.TextStyles()->GetItem(0);
    font->FontName = "DejaVu Sans";
    font->Unicode = true;
    Para(0)->BiDiMode = rfbdRightToLeft;
    doc_.Width = 190;
    for (int i = 0; i < 3; ++i)
      doc_.AddTextTag(RFWideStringToRawUnicode(kTexts[i]), 0, {}, i == 0 ? 0 : -1);
    doc_.DragDropCaret = &caret_;
    Format();
    font->ApplyToCanvas(measure_.Canvas(), rfbdUnspecified, true, 0, false);
  }
  // The width of a run's first n characters.
  Integer W(int item, int n) {
    SIZE size{0, 0};
    RFGetWideTextExtent(measure_.Canvas(), kTexts[item], n, size);
    return size.cx;
  }
  Integer L(int item) { return Draw(item)->Left; }
  Integer R(int item) { return Draw(item)->Left + Draw(item)->Width; }
  std::vector<int> Click(Integer x) {
    int offs, drawIndex;
    doc_.FindDrawItemAtPos(x, Draw(0)->Top + 2, false, offs, drawIndex);
    return {drawIndex, offs};
  }

  static constexpr const char16_t* kTexts[3] = {u"\u05D0\u05D1\u05D2", u"abc", u"\u05D3\u05D4"};
  TRFDragDropCaretInfo caret_;
  TBitmap measure_;
};

TEST_F(RightToLeftCaret, CaretPlacesAndClicksInAMixedLine) {
  ASSERT_EQ(Lines().size(), 1u);
  // Visual order from the right: the first Hebrew run, the Latin run, the second Hebrew run.
  ASSERT_GT(L(0), L(1));
  ASSERT_GT(L(1), L(2));
  ASSERT_EQ(R(1), L(0));
  // After a left-to-right letter the placed text's caret stands one pixel past its edge.
  struct Case {
    int item, offs;
    Integer x;
    std::vector<int> click;  // what a click at x gives: draw item and offset
  } cases[] = {
      {0, 1, R(0), {0, 1}},
      {0, 2, R(0) - W(0, 1), {0, 2}},
      {0, 3, R(0) - W(0, 2), {0, 3}},
      {0, 4, L(0), {0, 4}},
      {1, 1, L(1), {1, 1}},
      {1, 2, L(1) + W(1, 1) + 1, {1, 2}},
      {1, 4, R(1) + 1, {0, 4}},  // by the place after the first run, which a click finds first
      {2, 1, R(2), {1, 1}},
      {2, 2, R(2) - W(2, 1), {2, 2}},
      {2, 3, L(2), {2, 3}},
  };
  for (const Case& c : cases) {
    doc_.ComputeDragDropCaret(c.item, c.offs);
    EXPECT_EQ(caret_.X, c.x) << c.item << "," << c.offs;
    EXPECT_EQ(caret_.Y, Draw(c.item)->Top);
    EXPECT_EQ(Click(c.x), c.click) << c.item << "," << c.offs;
  }
  // Inside a letter the nearer boundary wins; halfway between two the earlier position.
  const Integer aleph = W(0, 1), a = W(1, 1);
  EXPECT_EQ(Click(R(0) - 1), (std::vector<int>{0, 1}));
  EXPECT_EQ(Click(R(0) - aleph + 1), (std::vector<int>{0, 2}));
  EXPECT_EQ(Click(L(1) + a - 1), (std::vector<int>{1, 2}));
  if (aleph % 2 == 0) {
    EXPECT_EQ(Click(R(0) - aleph / 2), (std::vector<int>{0, 1}));
  }
  if ((a + 1) % 2 == 0) {
    EXPECT_EQ(Click(L(1) + (a + 1) / 2), (std::vector<int>{1, 1}));
  }
}

// One selected character of each run: the Hebrew run's first letter at its right end, the Latin run's at
// its left.
TEST_F(RightToLeftCaret, SelectionInsideARunIsPaintedWhereItsCharactersShow) {
  struct Case {
    int item;
    Integer selected, unselected;
  } cases[] = {
      {0, R(0) - W(0, 1) / 2, L(0) + 2},
      {1, L(1) + W(1, 1) / 2, R(1) - 2},
  };
  for (const Case& c : cases) {
    doc_.Select(c.item, 1, c.item, 2);
    Paint();
    EXPECT_TRUE(Highlighted(c.selected)) << c.item;
    EXPECT_FALSE(Highlighted(c.unselected)) << c.item;
  }
}

}  // namespace
}  // namespace qz
