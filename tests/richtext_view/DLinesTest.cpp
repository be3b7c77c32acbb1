/*
 * Checks how a draw-item list reuses the slots of deleted items, and how it cuts a piece's text
 * out of its item. Marking a range leaves a hole of null slots. Insertions at the hole's start
 * fill it without moving the tail, and RemoveHole closes whatever is left.
 */
#include "richtext/model/DLines.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFUnicode.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Draw items numbered by their ItemNo, so moves show.
void Fill(TRFDrawLines& lines, int n) {
  for (int i = 0; i < n; ++i) lines.Insert(lines.Count(), new TRFDrawLineInfo(0, 0, i, false, 0, 0));
}

std::vector<int> ItemNos(const TRFDrawLines& lines) {
  std::vector<int> r;
  // A null slot of the hole reads as -1, so expected lists show holes and items together.
  for (int i = 0; i < lines.Count(); ++i) r.push_back(lines.GetItems(i) ? lines.GetItems(i)->ItemNo : -1);
  return r;
}

TEST(DLines, HoleIsFilledInPlaceThenTheTailMoves) {
  TRFDrawLines lines;
  Fill(lines, 6);
  lines.MarkDeleted(1, 3);
  EXPECT_EQ(ItemNos(lines), (std::vector<int>{0, -1, -1, -1, 4, 5}));
  for (int i = 0; i < 3; ++i) lines.Insert(1 + i, new TRFDrawLineInfo(0, 0, 10 + i, true, 0, 0));
  EXPECT_EQ(ItemNos(lines), (std::vector<int>{0, 10, 11, 12, 4, 5}));
  EXPECT_EQ(lines.HoleCount(), 0);
  // The hole is used up, so this insertion shifts 4 and 5 along.
  lines.Insert(4, new TRFDrawLineInfo(0, 0, 13, true, 0, 0));
  EXPECT_EQ(ItemNos(lines), (std::vector<int>{0, 10, 11, 12, 13, 4, 5}));
}

TEST(DLines, RemoveHoleClosesWhatIsLeftAndDeleteInsideAHoleWidensIt) {
  TRFDrawLines lines;
  Fill(lines, 7);
  lines.MarkDeleted(2, 4);
  lines.Insert(2, new TRFDrawLineInfo(0, 0, 20, true, 0, 0));
  lines.Delete(2);  // the new piece goes again: the hole is three slots from 2
  EXPECT_EQ(lines.HoleStart(), 2);
  EXPECT_EQ(lines.HoleCount(), 3);
  // Item 1 borders the hole at 2, so its slot joins it and the start moves down to 1.
  lines.Delete(1);
  EXPECT_EQ(lines.HoleStart(), 1);
  lines.RemoveHole();
  EXPECT_EQ(ItemNos(lines), (std::vector<int>{0, 5, 6}));
  // With no hole left, a second call changes nothing.
  lines.RemoveHole();
  EXPECT_EQ(lines.Count(), 3);
}

TEST(DLines, AnEmptyRangeIsNoHole) {
  TRFDrawLines lines;
  Fill(lines, 3);
  // The last index is below the first, so nothing is marked and the insertion at 2 pushes item 2
  // along.
  lines.MarkDeleted(2, 1);
  lines.Insert(2, new TRFDrawLineInfo(0, 0, 9, true, 0, 0));
  lines.RemoveHole();
  EXPECT_EQ(ItemNos(lines), (std::vector<int>{0, 1, 9, 2}));
}

TEST(DLines, StringsOfPiecesInAnsiAndUnicodeItems) {
  TRFItemList items;
  TRFTextItemInfo ansi, wide;
  items.AddObject("Hello world", &ansi);
  wide.ItemFlags = rfioUnicode;
  items.AddObject(RFAnsiToRawUnicode(1252, "Hello world"), &wide);
  TRFDrawLines lines;
  for (int item = 0; item < 2; ++item) {
    auto* d = new TRFDrawLineInfo(0, 0, item, true, 0, 0);
    // Offs counts characters from 1: the 7th of "Hello world" is "w", in the Unicode item too.
    d->Offs = 7;
    d->Length = 5;
    lines.Insert(lines.Count(), d);
  }
  struct Case {
    int count, start;
    const char* text;
  };
  for (int i = 0; i < 2; ++i) {
    auto text = [&](AnsiString s) { return i == 0 ? s : RFRawUnicodeToAnsi(1252, s); };
    EXPECT_EQ(text(lines.GetString(i, &items)), "world");
    // Start is 1-based within the piece, and a count past its end is cut: 10 from 3 gives "rld".
    for (Case c : {Case{2, 1, "wo"}, Case{10, 3, "rld"}, Case{1, 5, "d"}})
      EXPECT_EQ(text(lines.GetSubString(i, &items, c.count, c.start)), c.text) << c.count << "," << c.start;
  }
  // The infos are locals declared after the list and are destroyed before it, so the list is
  // emptied first.
  items.Clear();
}

}  // namespace
}  // namespace qz
