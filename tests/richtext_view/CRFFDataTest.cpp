#include "richtext/view/format/CRFFData.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFItems.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz {
namespace {

// A line of pieces given as (left, width).
struct Line {
  TRFDrawLines lines;
  explicit Line(std::initializer_list<std::pair<int, int>> pieces) {
    int item = 0;
    for (auto [left, width] : pieces) lines.Insert(lines.Count(), new TRFDrawLineInfo(left, 0, item++, false, width, 10));
  }
  std::vector<int> Lefts() const {
    std::vector<int> r;
    for (int i = 0; i < lines.Count(); ++i) r.push_back(lines.GetItems(i)->Left);
    return r;
  }
  std::vector<int> Widths() const {
    std::vector<int> r;
    for (int i = 0; i < lines.Count(); ++i) r.push_back(lines.GetItems(i)->Width);
    return r;
  }
};

TEST(LineBuilding, FitsCharactersByInterpolation) {
  // Courier-like advances of 7 pixels, and a proportional run of growing advances.
  auto mono = [](int c) { return 7 * c; };
  auto growing = [](int c) { return c * (c + 1) / 2; };  // the c-th character is c pixels wide
  auto invisibleFirst = [](int c) { return c < 2 ? 0 : 7 * (c - 1); };  // a character of no width first
  struct Case {
    int n;
    Integer room;
    std::function<Integer(int)> measure;
    int fit;
  } cases[] = {
      {10, 70, mono, 10}, {10, 69, mono, 9}, {10, 0, mono, 0},  {10, 6, mono, 0},
      {10, 28, growing, 7}, {10, 27, growing, 6}, {1, 3, mono, 0}, {0, 5, mono, 0}, {10, 5, invisibleFirst, 1},
      // a million characters without a space in a 32000-pixel line
      {1000000, 32000, mono, 4571},
  };
  for (const Case& c : cases) {
    int calls = 0;
    Int64 measured = 0;
    int fit = RFFitByInterpolation(c.n, c.room, [&](int k) {
      ++calls;
      measured += k;
      return c.measure(k);
    });
    EXPECT_EQ(fit, c.fit) << c.n << " in " << c.room;
    EXPECT_LT(calls, 40);
    EXPECT_LT(measured, 40 * (c.fit + 64)) << "a line costs what it holds";
  }
}

TEST(LineBuilding, ExactSpacingSplitsEightTenthsAboveTheBaseline) {
  struct Case {
    Integer h, ascent, descent;
  } cases[] = {{20, 16, 4}, {2, 3, 1}, {4, 3, 1}, {13, 10, 3}, {11, 9, 2}};
  for (Case c : cases) {
    Integer a, d;
    RFExactLineSplit(c.h, a, d);
    EXPECT_EQ(a, c.ascent) << c.h;
    EXPECT_EQ(d, c.descent) << c.h;
  }
}

TEST(LineBuilding, PendingTabsTakeTheTextToTheirPosition) {
  struct Case {
    TRFTabAlign align;
    Integer pos, rightEdge;
    std::vector<int> lefts, widths;
    Integer end;
  } cases[] = {
      // text 0..40, tab at 40 (width 0), number 40..61: a right tab at 100 ends the number at 100
      {rftaRight, 100, 500, {0, 40, 79}, {40, 39, 21}, 100},
      // centre at 100: the number's middle goes to 100
      {rftaCenter, 100, 500, {0, 40, 89}, {40, 49, 21}, 110},
      // the position beyond the line's right edge counts as the edge
      {rftaRight, 300, 90, {0, 40, 69}, {40, 29, 21}, 90},
      // already past the position: no negative gap
      {rftaRight, 50, 500, {0, 40, 40}, {40, 0, 21}, 61},
  };
  for (const Case& c : cases) {
    Line line{{0, 40}, {40, 0}, {40, 21}};
    EXPECT_EQ(RFSettlePendingTab(&line.lines, 1, c.align, c.pos, c.rightEdge), c.end);
    EXPECT_EQ(line.Lefts(), c.lefts);
    EXPECT_EQ(line.Widths(), c.widths);
  }
}

TEST(LineBuilding, JustificationSpreadsOnlyAfterTheLastTab) {
  // Items: "one" " two" <tab> "x" " y" " z"
  TRFItemList items;
  std::vector<std::unique_ptr<TCustomRFItemInfo>> owned;
  auto add = [&](TCustomRFItemInfo* item, const char* text) {
    owned.emplace_back(item);
    items.AddObject(text, item);
  };
  add(new TRFTextItemInfo, "one");
  add(new TRFTextItemInfo, " two");
  auto* tab = new TRFTabItemInfo;
  tab->StyleNo = rfsTab;
  add(tab, "");
  add(new TRFTextItemInfo, "x");
  add(new TRFTextItemInfo, " y");
  add(new TRFTextItemInfo, " z");
  Line line{{0, 21}, {21, 28}, {49, 7}, {56, 7}, {63, 14}, {77, 14}};
  for (int i = 0; i < 6; ++i) {
    line.lines.GetItems(i)->Offs = items.GetItem(i)->StyleNo >= 0 ? 1 : 0;
    line.lines.GetItems(i)->Length = static_cast<int>(items.GetItemText(i).size());
  }
  RFJustifyLine(&line.lines, &items, 0, 5, 9);
  EXPECT_EQ(line.Widths(), (std::vector<int>{21, 28, 7, 7, 18, 19}));
  EXPECT_EQ(line.Lefts(), (std::vector<int>{0, 21, 49, 56, 63, 81}));
  EXPECT_EQ(line.lines.GetItems(1)->SpaceBefore, 0);
  EXPECT_EQ(line.lines.GetItems(5)->SpaceBefore, 5);

  // Without a tab every word but the first takes a share; a first piece beginning with a space takes none.
  Line plain{{0, 28}, {28, 14}, {42, 14}};
  TRFItemList words;
  TRFTextItemInfo a, b, c;
  words.AddObject(" two", &a);
  words.AddObject(" y", &b);
  words.AddObject(" z", &c);
  for (int i = 0; i < 3; ++i) {
    plain.lines.GetItems(i)->Offs = 1;
    plain.lines.GetItems(i)->Length = static_cast<int>(words.GetItemText(i).size());
  }
  RFJustifyLine(&plain.lines, &words, 0, 2, 7);
  EXPECT_EQ(plain.Widths(), (std::vector<int>{28, 17, 18}));
  EXPECT_EQ(plain.Lefts(), (std::vector<int>{0, 28, 45}));
  words.Clear();
  items.Clear();
}

TEST(LineBuilding, MixedDirectionsAreReordered) {
  const bool L = false, R = true;
  struct Case {
    const char* name;
    bool paraRTL;
    std::vector<TRFPieceDirections> dirs;
    std::vector<int> lefts;
  } cases[] = {
      // A, B, C right to left in a left-to-right paragraph: C, B, A, each gap kept beside its piece
      {"rtl pieces, ltr paragraph", false, {{R, R}, {R, R}, {R, R}}, {52, 32, 10}},
      // A (rtl), B, C (ltr), D (rtl) in a right-to-left paragraph: D, B, C, A
      {"mixed, rtl paragraph", true, {{R, R}, {L, L}, {L, L}, {R, R}}, {92, 50, 70, 10}},
      {"all rtl, rtl paragraph", true, {{R, R}, {R, R}, {R, R}, {R, R}}, {92, 72, 50, 10}},
      // runs join where one piece ends as the next begins: the right-to-left run B, C goes before A
      {"joined runs, ltr paragraph", false, {{L, R}, {R, R}, {R, L}, {L, L}}, {52, 32, 10, 72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line line{{10, 20}, {30, 20}, {52, 20}, {72, 40}};
    RFReorderLine(&line.lines, 0, static_cast<int>(c.dirs.size()) - 1, c.dirs, c.paraRTL);
    std::vector<int> lefts = line.Lefts();
    lefts.resize(c.dirs.size());
    EXPECT_EQ(lefts, c.lefts);
  }
  Line ltr{{10, 20}, {30, 20}, {50, 20}};
  RFReorderLine(&ltr.lines, 0, 2, {{L, L}, {L, L}, {L, L}}, false);
  EXPECT_EQ(ltr.Lefts(), (std::vector<int>{10, 30, 50}));
}

TEST(SelectingInfo, WordPositionsAroundThePressWord) {
  TRFSelectingInfo s;
  s.DrawItemSNo = 3;
  s.DrawItemSOffs = 5;
  s.DrawItemSWordOffs1 = 4;
  s.DrawItemSWordOffs2 = 8;
  s.InitE(1);
  EXPECT_EQ(s.DrawItemENo, 3);
  EXPECT_EQ(s.DrawItemEOffs, 5);
  EXPECT_TRUE(s.IsEWord(4, 8));
  EXPECT_EQ(s.SWordState, 1);
  EXPECT_EQ(s.EWordState, 0);
  struct Case {
    int drawItem, offs;
    bool in, after, before, changed;
  } cases[] = {
      {3, 4, true, false, false, false}, {3, 8, true, false, false, false}, {3, 9, false, true, false, false},
      {3, 3, false, false, true, false}, {4, 1, false, true, false, true},  {2, 7, false, false, true, true},
  };
  for (Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.drawItem << ":" << c.offs);
    EXPECT_EQ(s.IsInSWord(c.drawItem, c.offs), c.in);
    EXPECT_EQ(s.AfterSWord(c.drawItem, c.offs), c.after);
    EXPECT_EQ(s.BeforeSWord(c.drawItem, c.offs), c.before);
    EXPECT_EQ(s.AreWordsChanged(c.drawItem, c.offs), c.changed);
  }
  s.InitE(3);
  EXPECT_EQ(s.EWordState, 3);
}

}  // namespace
}  // namespace qz
