/*
 * Checks the rich text formatter from line breaking to painted pixels. The tests set styles,
 * window width and flags on the fixture's document, add items, format, and compare the resulting
 * draw items with values worked out from the measured character advance and line height. Settings
 * must be in place before Format, and painting and position lookups need a formatted document.
 * Loops that replace the text clear the document first and set again whatever varies between
 * cases, since it keeps the earlier values. One test uses a full format as the reference for
 * partial ones.
 */
#include "FormatFixture.h"

#include "platform/controls/Graphics.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

namespace qz {
namespace {

using namespace test;

// A line breaks after the last space that fits, and that space stays with the line it ends. "The
// quick brown fox " is 19 characters and a space, exactly 20 columns. In 4 columns "aaaa " keeps
// its space too, though it reaches past the edge. A word longer than the line is cut at the column
// limit, and a nonzero maxLength cuts pieces even where the line has room.
TEST_F(Formatting, BreaksLinesAtSpacesAndCutsLongWords) {
  using Lines_ = std::vector<std::string>;
  struct Case {
    const char* text;
    int columns;
    TRFDocumentFlags flags;
    Integer maxLength;
    Lines_ lines;
  } cases[] = {
      {"The quick brown fox jumps over the lazy dog", 20, 0, 0, {"The quick brown fox ", "jumps over the lazy ", "dog"}},
      {"The quick brown fox jumps over the lazy dog", 20, dfTrimSpaces, 0,
       {"The quick brown fox ", "jumps over the lazy ", "dog"}},
      {"The quick brown fox  jumps", 19, dfTrimSpaces, 0, {"The quick brown fox  ", "jumps"}},
      {"aaaa ", 4, dfTrimSpaces, 0, {"aaaa "}},
      {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP", 20, 0, 0, {"abcdefghijklmnopqrst", "uvwxyzABCDEFGHIJKLMN", "OP"}},
      {"short", 20, 0, 0, {"short"}},
      {"", 20, 0, 0, {""}},
      {"aaaa bbbb cccc", 4, 0, 0, {"aaaa ", "bbbb ", "cccc"}},
      {"aaaa bbbb cccc", 4, dfTrimSpaces, 0, {"aaaa ", "bbbb ", "cccc"}},
      {"abcdefghijkl", 40, 0, 5, {"abcde", "fghij", "kl"}},
      {"x", 0, 0, 0, {"x"}},  // a line that takes no character takes one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    doc_.Clear();
    Columns(c.columns);
    // Flags are assigned whole rather than added to, so dfTrimSpaces from one case does not linger
    // into the next.
    doc_.Flags = dfUseStylePPI | c.flags;
    doc_.MaxLength = c.maxLength;
    Add(c.text);
    Format();
    EXPECT_EQ(Lines(), c.lines);
    for (int i = 0; i < doc_.DrawItems()->Count(); ++i) {
      // trimmed, the spaces that end a line hang in it at no width
      const std::string& line = c.lines[static_cast<std::size_t>(i)];
      // For "The quick brown fox  " the last character that is no space has index 18, so 19
      // characters count. On a line of nothing but spaces npos + 1 wraps to 0, which is the right
      // width there.
      const std::size_t shown = c.flags & dfTrimSpaces ? line.find_last_not_of(' ') + 1 : line.size();
      EXPECT_EQ(Draw(i)->Width, static_cast<Integer>(shown) * cw_);
      EXPECT_EQ(Draw(i)->Left, doc_.Margin);
      // Each case uses one paragraph without extra spacing and each line is a single draw item, so
      // i counts lines as well as pieces.
      EXPECT_EQ(Draw(i)->Top, doc_.Margin + i * lineHeight_);
    }
  }
}

// ANSI and Unicode items break alike, by the break table: after a hyphen, and, where a space stands, after it.
TEST_F(Formatting, TextBreaksByTheBreakTableInAnsiAndUnicodeItems) {
  // In 12 columns "well-known " fits with its 11 characters, so the later break at the space wins
  // over the one after the hyphen. "self-explanatory" has 16 characters and no space, so the
  // hyphen is its only break and leaves 5 and 11.
  Columns(12);
  doc_.Flags = dfUseStylePPI | dfTrimSpaces;
  for (bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "Unicode" : "ANSI");
    // Set before Add, because the style decides which kind of item the text becomes. The assertion
    // on IsUnicode makes sure the loop really covers both kinds.
    style_.TextStyles()->GetItem(0)->Unicode = unicode;
    doc_.Clear();
    Add("well-known words here");
    Format();
    ASSERT_EQ(doc_.GetItem(0)->IsUnicode(), unicode);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"well-known ", "words here"}));
    doc_.Clear();
    Add("self-explanatory");
    Format();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"self-", "explanatory"}));
  }
}

TEST_F(Formatting, AMillionCharactersWithoutASpaceAreCutLineByLine) {
  Columns(100);
  // The text is far taller than the window. A scroll bar would take 16 pixels from the width and
  // the lines would no longer hold 100 characters.
  doc_.ScrollBarWanted = false;
  doc_.AddAnsiText(AnsiString(1000000, 'x'), 0, {}, 0);
  Format();
  ASSERT_EQ(doc_.DrawItems()->Count(), 10000);
  EXPECT_EQ(Draw(9999)->Length, 100);
  // Offsets count from 1: the 9999 lines before hold 999900 characters, so the last begins at
  // 999901.
  EXPECT_EQ(Draw(9999)->Offs, 999901);
}

TEST_F(Formatting, TrimmedSpaceIsNotShownOnTheNextLine) {
  Columns(6);
  doc_.Flags = dfUseStylePPI | dfTrimSpaces;
  Add("alpha beta");
  Format();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"alpha ", "beta"}));
  // The space belongs to the first piece's text but not to its width. That is why the second piece
  // starts at offset 7, after six characters, and shows no space of its own.
  EXPECT_EQ(Draw(0)->Width, 5 * cw_);
  EXPECT_EQ(Draw(1)->Offs, 7);
}

TEST_F(Formatting, AlignmentAndJustification) {
  Columns(22);
  struct Case {
    TRFAlignment align;
    Integer left;  // of the first line's first piece, from the margin, in characters
  } cases[] = {{rfaLeft, 0}, {rfaRight, 17}, {rfaCenter, 8}};
  for (Case c : cases) {
    doc_.Clear();
    Para(0)->Alignment = c.align;
    Add("Hello");
    Format();
    // "Hello" leaves 17 of 22 columns free. Half of that is no whole number of columns, so the
    // centred position is computed in pixels and the table's 8 is not used.
    const Integer expected = c.align == rfaCenter ? 17 * cw_ / 2 : c.left * cw_;
    EXPECT_EQ(Draw(0)->Left - doc_.Margin, expected) << c.align;
  }
  doc_.Clear();
  // Seven words with six spaces between them take 20 of 22 columns, and " hh" would need 23. The
  // line is split before each space, so that each piece after the first can carry its share of the
  // free room in SpaceBefore.
  Para(0)->Alignment = rfaJustify;
  doc_.Flags = dfUseStylePPI | dfTrimSpaces;
  Add("aa bb cc dd ee ff gg hh");
  Format();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"aa| bb| cc| dd| ee| ff| gg| ", "hh"}));
  const Integer right = doc_.Margin + 22 * cw_;
  Integer spread = 0;
  for (int i = 0; i < 7; ++i) {
    spread += Draw(i)->SpaceBefore;
    if (i > 0) {
      // The pieces adjoin without gaps, so Width includes SpaceBefore. Leaving it out of the width
      // would shift all later pieces on the line.
      EXPECT_EQ(Draw(i)->Left, Draw(i - 1)->Left + Draw(i - 1)->Width);
    }
  }
  // Only the sum is checked, since the room need not divide evenly: at an advance of 8, 16 pixels
  // go to six gaps. The total must still come out exact, or the line would miss the right edge.
  EXPECT_EQ(spread, 2 * cw_);
  EXPECT_EQ(Draw(0)->SpaceBefore, 0);
  EXPECT_EQ(Draw(6)->Left + Draw(6)->Width, right);
  EXPECT_EQ(Draw(7)->Width, 0);  // the space before "hh" hangs, taking no share
  EXPECT_EQ(Draw(8)->Left, doc_.Margin);  // the last line stays left
  EXPECT_EQ(Draw(8)->SpaceBefore, 0);
}

TEST_F(Formatting, LineSpacingKinds) {
  Columns(5);
  // Percent spacing of 150 adds half a line below and 80 takes a fifth away, but 40 leaves the
  // pitch unchanged. An exact height of 2 is raised to 4, and a minimum height below the font's
  // own changes nothing.
  struct Case {
    TRFLineSpacingType type;
    Integer spacing;
    Integer pitch;  // distance of two lines' tops
    Integer extraBelow;
  } cases[] = {
      {rflsPercent, 150, lineHeight_ + lineHeight_ / 2, lineHeight_ / 2},
      {rflsPercent, 40, lineHeight_, 0},
      {rflsPercent, 80, lineHeight_ - lineHeight_ / 5, -(lineHeight_ / 5)},
      {rflsSpaceBetween, 7, lineHeight_ + 7, 7},
      {rflsLineHeightExact, 20, 20, 0},
      {rflsLineHeightExact, 2, 4, 0},
      {rflsLineHeightAtLeast, 4, lineHeight_, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.spacing);
    doc_.Clear();
    Para(0)->LineSpacingType = c.type;
    Para(0)->LineSpacing = c.spacing;
    Add("aaaa bbbb cccc");
    Format();
    ASSERT_EQ(doc_.DrawItems()->Count(), 3);
    EXPECT_EQ(Draw(1)->Top - Draw(0)->Top, c.pitch);
    EXPECT_EQ(Draw(2)->Top - Draw(1)->Top, c.pitch);
    // The comparison depends on the order of the enum: rflsLineHeightAtLeast and kinds listed
    // after it are checked by pitch alone.
    if (c.type < rflsLineHeightAtLeast) {
      EXPECT_EQ(Draw(0)->ExtraSpaceBelow, c.extraBelow);
    }
  }
}

TEST_F(Formatting, ParagraphSpacingIndentsAndBreaks) {
  Columns(20);
  Para(1)->Alignment = rfaLeft;
  Para(1)->SpaceBefore = 6;
  Para(1)->SpaceAfter = 3;
  // Both indents apply to the first line, which starts 3 columns in and keeps 17 of 20. "second
  // paragraph" takes 16 of those and its space hangs. Later lines start at LeftIndent alone, 2
  // columns in.
  Para(1)->LeftIndent = 2 * cw_;
  Para(1)->FirstIndent = cw_;
  Para(0)->SpaceBefore = 2;
  Add("first", 0);
  Add("second paragraph wraps here", 1);
  auto* rule = new TRFBreakItemInfo;
  rule->StyleNo = rfsBreak;
  doc_.AddItem("", rule);
  Add("last", 0);
  doc_.Flags = dfUseStylePPI | dfTrimSpaces;
  Format();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"first", "second paragraph ", "wraps here", "<>", "last"}));
  EXPECT_EQ(Draw(0)->Top, doc_.Margin + 2);
  // Style 0 has no space after, so only the 6 pixels before the second paragraph separate it from
  // the first.
  EXPECT_EQ(Draw(1)->Top, Draw(0)->Top + lineHeight_ + 6);
  EXPECT_EQ(Draw(1)->Left, doc_.Margin + 3 * cw_);
  EXPECT_EQ(Draw(2)->Left, doc_.Margin + 2 * cw_);
  // the break: after the space after (3), the space before of its own paragraph and of style 0 (2 + 2)
  EXPECT_EQ(Draw(3)->Top, Draw(2)->Top + lineHeight_ + 3 + 2 + 2);
  EXPECT_EQ(Draw(3)->Height, 11);
  EXPECT_EQ(Draw(3)->Width, 20 * cw_);
  EXPECT_EQ(Draw(4)->Top, Draw(3)->Top + 11 + 2);
  // The document ends with the last line and the bottom margin.
  EXPECT_EQ(doc_.DocumentHeight(), Draw(4)->Top + lineHeight_ + doc_.Margin);
}

TEST_F(Formatting, RightTabEndsTheNumberAtItsPosition) {
  Columns(40);
  TRFTabInfo* tab = Para(0)->Tabs()->Add();
  // The position counts from the left margin, not from the window's edge.
  tab->SetPosition(100);
  tab->Align = rftaRight;
  Add("a");
  auto* t = new TRFTabItemInfo;
  t->StyleNo = rfsTab;
  // Keeps the tab in the paragraph of "a"; the number after it is added with -1 for the same
  // reason.
  t->ParaNo = -1;
  doc_.AddItem("", t);
  doc_.AddTextTag("42", 0, {}, -1);
  Format();
  ASSERT_EQ(doc_.DrawItems()->Count(), 3);
  // The text after a right tab ends at the stop, so the tab takes what remains: 100 pixels less
  // three characters, or 76 at an advance of 8.
  EXPECT_EQ(Draw(2)->Left + Draw(2)->Width, doc_.Margin + 100);
  EXPECT_EQ(Draw(1)->Left, Draw(0)->Left + Draw(0)->Width);
}

TEST_F(Formatting, EmptyDocumentAndTheSecondPassForAScrollBar) {
  Format();
  EXPECT_EQ(doc_.DrawItems()->Count(), 0);
  // An empty document has no draw items, yet its height still counts the top and bottom margins.
  EXPECT_EQ(doc_.DocumentHeight(), 2 * doc_.Margin);

  Columns(20);
  doc_.Height = 3 * lineHeight_;
  doc_.Flags = dfUseStylePPI | dfTrimSpaces;
  Add("one two three four five six seven eight nine ten eleven twelve thirteen fourteen");
  // The empty format above has already reported a size, so the count starts again here.
  doc_.AreaSizeCalls = 0;
  Format();
  EXPECT_TRUE(doc_.ScrollBar);
  // The first pass runs at full width and its height brings up the bar; the second runs 16 pixels
  // narrower. The bar is still needed then, so the width stays the same and no third pass follows.
  EXPECT_EQ(doc_.AreaSizeCalls, 2);  // formatted again once, at the narrower width
  EXPECT_EQ(doc_.DocumentWidth(), 20 * cw_ - 16);
  for (int i = 0; i < doc_.DrawItems()->Count(); ++i)
    EXPECT_LE(Draw(i)->Left + Draw(i)->Width, doc_.Margin + 20 * cw_ - 16);
}

// A picture wider than the window widens the document; text wraps at the document's width, or at the
// window's with the client text width.
TEST_F(Formatting, ClientTextWidthWrapsAtTheWindowWhenTheDocumentIsWider) {
  Columns(10);
  TBitmap* bitmap = new TBitmap;
  // At 30 columns the picture is three times as wide as the window's text area. The text has 19
  // characters, so it fits the widened document on one line but needs two in the window's 10
  // columns.
  bitmap->SetSize(30 * cw_, 4);
  // The bitmap is handed to the item; the test does not delete it.
  doc_.AddItem("", TRFGraphicItemInfo::CreateWithPicture(bitmap, 0));
  Add("aaaa bbbb cccc dddd");
  for (TRFOptions options : {TRFOptions(0), TRFOptions(rfoClientTextWidth)}) {
    SCOPED_TRACE(options);
    doc_.Options = options;
    Format();
    EXPECT_GT(doc_.DocumentWidth(), 30 * cw_);
    EXPECT_EQ(doc_.TextWidth(), options ? 10 * cw_ : doc_.DocumentWidth());
    const std::vector<std::string> wrapped{"<>", "aaaa bbbb ", "cccc dddd"}, whole{"<>", "aaaa bbbb cccc dddd"};
    EXPECT_EQ(Lines(), options ? wrapped : whole);
  }
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// Holds copies of the values rather than pointers, since the next format replaces what the draw
// items say. Two snapshots are equal only if the numbers of pieces and items agree as well as each
// value.
struct Snapshot {
  std::vector<std::array<Integer, 11>> drawItems;
  std::vector<Integer> drawIndexes;
  Integer height;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(TTestData& doc) {
  Snapshot s;
  for (int i = 0; i < doc.DrawItems()->Count(); ++i) {
    const TRFDrawLineInfo* d = doc.DrawItems()->GetItems(i);
    s.drawItems.push_back({d->Left, d->Top, d->Width, d->Height, d->ItemNo, d->Offs, d->Length, d->SpaceBefore,
                           d->ExtraSpaceAbove, d->ExtraSpaceBelow, d->FromNewLine});
  }
  // An edit that changes the number of lines moves the draw index of every item after it, so a
  // partial format has to renumber items it did not lay out again. Comparing the draw items alone
  // would not show a stale index.
  for (int i = 0; i < doc.ItemCount(); ++i) s.drawIndexes.push_back(doc.GetItem(i)->DrawIndex);
  s.height = doc.DocumentHeight();
  return s;
}

// Random edits reformatted in place leave what a full format makes.
TEST_F(Formatting, PartialReformatMatchesAFullFormat) {
  // The four paragraph styles differ in alignment, spacing and line height, so an edit that
  // formats too few paragraphs shows up as a wrong position further down.
  Columns(30);
  doc_.Flags = dfUseStylePPI | dfTrimSpaces;
  Para(1)->Alignment = rfaJustify;
  Para(1)->SpaceBefore = 4;
  Para(2)->Alignment = rfaCenter;
  Para(2)->LineSpacing = 150;
  Para(2)->SpaceAfter = 3;
  Para(3)->Alignment = rfaRight;
  Para(3)->LineSpacingType = rflsLineHeightExact;
  Para(3)->LineSpacing = 21;
  Para(0)->SpaceBefore = 1;
  // The fixed seed makes a failing round and edit come up again on the next run of the same build.
  std::mt19937 random(7);
  // Gives 0 to n - 1, so n must be above zero.
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  const char* words[] = {"a", "to", "the", "word", "longer", "formatting", "x", "paragraphs"};
  auto text = [&] {
    std::string s;
    // One to fourteen words with single spaces between them, never an empty string. Longer results
    // wrap in the 30 columns, so an edit can add or remove lines.
    for (int n = 1 + pick(14); n > 0; --n) s += std::string(s.empty() ? "" : " ") + words[pick(8)];
    return s;
  };
  auto newItem = [&](bool continues) {
    auto* item = new TRFTextItemInfo;
    item->ParaNo = pick(4);
    item->SetContinuesPara(continues);
    return item;
  };
  for (int round = 0; round < 12; ++round) {
    doc_.Clear();
    for (int p = 0; p < 8; ++p) {
      Add(text().c_str(), pick(4));
      if (pick(3) == 0) doc_.AddTextTag(text().c_str(), 0, {}, -1);
      if (pick(4) == 0) {  // a picture aligned in one of the five ways
        auto* bitmap = new TBitmap;
        bitmap->SetSize(4 + pick(20), 4 + pick(30));
        TRFGraphicItemInfo* picture = TRFGraphicItemInfo::CreateWithPicture(bitmap, static_cast<Byte>(pick(5)));
        picture->ParaNo = -1;
        doc_.AddItem("", picture);
      }
      if (pick(6) == 0) {
        auto* rule = new TRFBreakItemInfo;
        rule->StyleNo = rfsBreak;
        doc_.AddItem("", rule);
      }
    }
    Format();
    for (int edit = 0; edit < 25; ++edit) {
      SCOPED_TRACE(testing::Message() << "round " << round << " edit " << edit);
      // There is always an item to pick, because deletion below requires k of at least 1 and so
      // leaves item 0 in place.
      const int k = pick(doc_.ItemCount());
      auto firstOf = [&](int item) { return doc_.FindDrawItemOfItem(item); };
      auto lastOf = [&](int item) {
        // A wrapped or justified item has several draw items in a row. The walk goes on while they
        // name the same item and stops at the end of the list.
        int d = firstOf(item);
        while (d + 1 < doc_.DrawItems()->Count() && doc_.DrawItems()->GetItems(d + 1)->ItemNo == item) ++d;
        return d;
      };
      TCustomRFItemInfo* item = doc_.GetItem(k);
      const int kind = pick(3);
      if (kind == 0 && item->StyleNo >= 0) {
        // Until FormatParas runs, the draw items still describe the old text. The range passed to
        // it is therefore that of the old layout, even though the item already holds the new text.
        item->ItemText = text();
        doc_.FormatParas(firstOf(k), lastOf(k), false, 0);
      } else if (kind == 1 && item->StyleNo >= 0) {
        int at = k + 1;
        const bool continues = pick(2) == 0;
        TRFTextItemInfo* added = newItem(continues);
        // The items of one paragraph share a paragraph style, so a continuing item gives up its
        // random one for that of the item before it.
        if (continues) added->ParaNo = item->ParaNo;
        doc_.InsertItemObject(at, text(), added);
        if (continues && at + 1 < doc_.ItemCount() && doc_.GetItem(at + 1)->GetContinuesPara())
          doc_.GetItem(at + 1)->ParaNo = added->ParaNo;
        // The new item has no draw items yet, so the range is that of item k before it. The last
        // argument is the change in the number of items: 1 here, 0 for changed text and -1 for a
        // deletion.
        doc_.FormatParas(firstOf(k), lastOf(k), false, 1);
      } else if (k >= 1 && item->StartsParagraph() &&
                 (k + 1 == doc_.ItemCount() || doc_.GetItem(k + 1)->StartsParagraph())) {
        // Both ends are read before the deletion, while item k can still be looked up. The range
        // begins with the item before, because that one remains. Only an item that forms a whole
        // paragraph gets here, so no paragraph loses just its beginning.
        const int start = firstOf(k - 1), end = lastOf(k);
        doc_.DeleteItems(k, 1);
        doc_.FormatParas(start, end, false, -1);
      } else {
        // The pick allowed no edit, so there is nothing to compare.
        continue;
      }
      // Taken before Format overwrites the partial result. The full format then becomes the
      // starting point of the next edit, so each comparison tests one edit and differences cannot
      // build up.
      const Snapshot partial = Take(doc_);
      Format();
      ASSERT_TRUE(partial == Take(doc_));
    }
  }
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

TEST_F(Painting, SelectedPartIsDrawnOverTheUnselectedPiece) {
  Columns(20);
  Add("Hello world");
  Format();
  Paint();
  // The columns painted without a selection are the reference for everything outside the highlight
  // later.
  std::vector<std::vector<TColor>> plain;
  for (int x = 0; x < 200; ++x) plain.push_back(Column(x));
  int ink = 0;
  for (int x = doc_.Margin; x < doc_.Margin + 11 * cw_; ++x)
    for (TColor p : plain[x]) ink += p != clWhite;
  // Makes sure text was painted at all; on blank columns the comparisons below would prove little.
  EXPECT_GT(ink, 40);

  // Offsets are caret positions counted from 1. From 3 to 6 the selection starts after two
  // characters and covers the third to the fifth, which are 2 up to but not including 5 when
  // counted from 0. Equal offsets select nothing.
  struct Case {
    int startOffs, endOffs;
    int from, to;  // highlighted characters, 0-based, to exclusive
  } cases[] = {{3, 6, 2, 5}, {1, 12, 0, 11}, {7, 12, 6, 11}, {12, 12, 0, 0}};
  for (Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.startOffs << ".." << c.endOffs);
    doc_.Select(0, c.endOffs, 0, c.startOffs);  // the anchor after the moving end
    Paint();
    for (int ch = 0; ch < 11; ++ch) {
      const int x = doc_.Margin + ch * cw_ + cw_ / 2;
      EXPECT_EQ(Highlighted(x), ch >= c.from && ch < c.to) << ch;
    }
    for (int x = 0; x < 200; ++x) {
      const bool inside = x >= doc_.Margin + c.from * cw_ && x < doc_.Margin + c.to * cw_;
      // The pixel just before the selection and the first one after it are left out, so a glyph
      // that reaches slightly over its cell does not fail the test. Beyond them the picture must
      // match the plain one exactly.
      if (!inside && (x < doc_.Margin + c.from * cw_ - 1 || x > doc_.Margin + c.to * cw_)) {
        EXPECT_EQ(Column(x), plain[x]) << x;
      }
    }
  }
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// A soft hyphen takes no room inside a line; where the line wraps after it, the piece grows by a hyphen,
// which is drawn there. Shown as special characters it is a mark of its own width and nothing grows.
TEST_F(Painting, SoftHyphensShowOnlyWhereTheLineWraps) {
  // The style is made Unicode before the text is added, since that decides the kind of the item.
  style_.TextStyles()->GetItem(0)->Unicode = true;
  doc_.Flags = dfUseStylePPI | dfTrimSpaces;
  // The first line takes seven columns with its visible hyphen. The rest has ten characters
  // without the inner soft hyphen and just fills the second line; if that hyphen had a width, the
  // line would wrap again.
  Columns(10);
  Add("hyphen\xAD" "ation of\xADit");
  Format();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"hyphen\xAD", "ation of\xAD" "it"}));
  EXPECT_EQ(Draw(0)->Width, 7 * cw_);   // six letters and the hyphen
  EXPECT_EQ(Draw(1)->Width, 10 * cw_);  // the inner soft hyphen takes nothing
  Paint();
  auto ink = [&](int from, int to) {
    int n = 0;
    // Columns are given relative to the left margin, and the count covers the height of the first
    // line only.
    for (int x = doc_.Margin + from; x < doc_.Margin + to; ++x)
      for (int y = 0; y < lineHeight_; ++y) n += bitmap_.Canvas()->Pixels(x, y) != clWhite;
    return n;
  };
  EXPECT_GT(ink(6 * cw_, 7 * cw_), 2);  // the hyphen at the wrap
  // Nothing may be drawn to the right of the hyphen on that line.
  EXPECT_EQ(ink(7 * cw_, 10 * cw_), 0);

  doc_.Options = rfoShowSpecialCharacters;
  // Wide enough for all 18 columns, so that no wrap adds a hyphen to the measured width.
  Columns(20);
  Format();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"hyphen\xAD" "ation of\xAD" "it"}));
  EXPECT_EQ(Draw(0)->Width, 18 * cw_);  // sixteen letters and spaces, two marks of one advance each
}

// Character spacing widens every character in measuring as in drawing, unless the paragraph has a
// direction of its own.
TEST_F(Painting, CharacterSpacingWidensMeasuringAndDrawing) {
  style_.TextStyles()->GetItem(0)->CharSpacing = 3;
  Columns(20);
  Add("ab|ab");
  Para(1)->BiDiMode = rfbdLeftToRight;
  Add("ab|ab", 1);
  Format();
  // Each of the five characters gets the spacing, the last one too. The second paragraph sets its
  // own direction and so keeps the plain advance.
  EXPECT_EQ(Draw(0)->Width, 5 * (cw_ + 3));
  EXPECT_EQ(Draw(1)->Width, 5 * cw_);
  Paint();
  // The bar, the third character, stands three character advances and spacings in.
  auto barX = [&](int top) {
    // The hit must lie more than a quarter of an advance into the third cell, so ink from the
    // letter before that crosses the boundary is not taken for the bar.
    for (int x = doc_.Margin + 2 * cw_; x < 200; ++x)
      for (int y = top; y < top + lineHeight_; ++y)
        if (bitmap_.Canvas()->Pixels(x, y) != clWhite && x > doc_.Margin + 2 * cw_ + cw_ / 4) return x;
    return -1;
  };
  const int spaced = barX(doc_.Margin), plain = barX(Draw(1)->Top);
  // Two characters with 3 pixels of spacing each stand before the bar, which gives a shift of 6;
  // one pixel either way is allowed.
  EXPECT_GE(spaced - plain, 5);
  EXPECT_LE(spaced - plain, 7);
}

TEST_F(Formatting, HitTestingFindsTheNearestCaretPosition) {
  Columns(7);
  doc_.Flags = dfUseStylePPI | dfTrimSpaces;
  Add("abcdef ghij");
  auto* rule = new TRFBreakItemInfo;
  rule->StyleNo = rfsBreak;
  doc_.AddItem("", rule);
  Format();
  ASSERT_EQ(Lines(), (std::vector<std::string>{"abcdef ", "ghij", "<>"}));
  const int m = doc_.Margin, h = lineHeight_;
  // The cases around the middle of a character need an exact half, which an odd advance would not
  // give.
  ASSERT_EQ(cw_ % 2, 0);
  // Text offsets are caret positions from 1, so the end of "abcdef " is 8. The break has just two
  // positions, 0 before it and 1 after it, chosen by the half of its width the point falls in.
  struct Case {
    int x, y;
    bool strict;
    int drawIndex, offs;
  } cases[] = {
      {m, m + 1, false, 0, 1},
      {m + 2 * cw_ + cw_ / 2 - 1, m + 1, false, 0, 3},
      {m + 2 * cw_ + cw_ / 2, m + 1, false, 0, 3},  // halfway: the earlier position
      {m + 2 * cw_ + cw_ / 2 + 1, m + 1, false, 0, 4},
      {m + 100 * cw_, m + 1, false, 0, 8},           // right of the line: its end, after the hanging space
      {0, m + 1, false, 0, 1},                       // left of the line: its start
      {m + cw_, -50, false, 0, 2},                   // above the document: the first line
      {m + cw_, m + h + 2, false, 1, 2},
      {m + 6 * cw_, m + h + 2, true, -1, 0},         // strict: no piece under the point
      {m + 3, m + 2 * h + 3, false, 2, 0},           // the break: left half
      {m + 6 * cw_, m + 2 * h + 3, false, 2, 1},
      {m + cw_, m + 50 * h, false, 2, 0},            // below the document: the last line
  };
  for (Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    int offs, drawIndex;
    doc_.FindDrawItemAtPos(c.x, c.y, c.strict, offs, drawIndex);
    EXPECT_EQ(drawIndex, c.drawIndex);
    // A strict search that finds nothing gives -1 as the index, and the offset then has no meaning
    // to check.
    if (drawIndex >= 0) {
      EXPECT_EQ(offs, c.offs);
    }
  }
}

TEST_F(Formatting, ItemAndDrawItemPositionsConvert) {
  Columns(7);
  doc_.Flags = dfUseStylePPI | dfTrimSpaces;
  Add("abcdef ghij");
  Format();
  // The second piece starts at item offset 8, so 9 becomes 9 - 8 + 1 = 2 in it. Offset 8 itself
  // could be the end of the first line or the start of the second, and the first is chosen.
  struct Case {
    int itemOffs, drawIndex, drawOffs;
  } cases[] = {{1, 0, 1}, {7, 0, 7}, {8, 0, 8}, {9, 1, 2}, {12, 1, 5}};  // after the hanging space: its line
  for (Case c : cases) {
    int d, o;
    doc_.ItemToDrawItem(0, c.itemOffs, d, o);
    EXPECT_EQ(d, c.drawIndex) << c.itemOffs;
    EXPECT_EQ(o, c.drawOffs) << c.itemOffs;
    int item, back;
    // The way back must give the same item offset for each case, including the one at the line
    // boundary.
    doc_.DrawItemToItem(d, o, item, back);
    EXPECT_EQ(item, 0);
    EXPECT_EQ(back, c.itemOffs);
  }
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

TEST_F(Formatting, MixedDirectionsAreShownInVisualOrder) {
  TFontInfo* font = style_.TextStyles()->GetItem(0);
  // cw_ still measures the fixture's Courier New. The 60 columns are therefore just a generous
  // width that keeps each case on one line.
  font->FontName = "DejaVu Sans";
  font->Unicode = true;
  Columns(60);
  // Neighbouring right-to-left pieces run from right to left even in a left-to-right paragraph. In
  // a right-to-left paragraph the whole line is reversed, but "ab" and "cd" keep their order
  // within it. Without a direction the pieces stay in the order they were added.
  struct Case {
    TRFBiDiMode para;
    std::vector<std::u16string> pieces;
    std::vector<int> visual;  // the pieces from left to right
  } cases[] = {
      {rfbdLeftToRight, {u"\u05D0\u05D1", u"\u05D2\u05D3", u"\u05D4\u05D5"}, {2, 1, 0}},
      {rfbdRightToLeft, {u"\u05D0\u05D1", u"ab", u"cd", u"\u05D4\u05D5"}, {3, 1, 2, 0}},
      {rfbdLeftToRight, {u"ab", u"cd", u"ef"}, {0, 1, 2}},
      {rfbdUnspecified, {u"\u05D0\u05D1", u"\u05D2\u05D3"}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.para);
    doc_.Clear();
    Para(0)->BiDiMode = c.para;
    // Left alignment makes the line begin at the margin for right-to-left paragraphs too, which
    // the position check below relies on.
    Para(0)->Alignment = rfaLeft;
    for (std::size_t i = 0; i < c.pieces.size(); ++i)
      doc_.AddTextTag(RFWideStringToRawUnicode(c.pieces[i]), 0, {}, i == 0 ? 0 : -1);
    Format();
    ASSERT_EQ(doc_.DrawItems()->Count(), static_cast<int>(c.pieces.size()));
    std::vector<int> order(c.pieces.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Sorts the piece numbers by left edge, which turns the layout into an order that can be
    // compared with the table.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return Draw(a)->Left < Draw(b)->Left; });
    EXPECT_EQ(order, c.visual);
    Integer x = doc_.Margin;  // laid end to end from the line's start
    for (int i : order) {
      EXPECT_EQ(Draw(i)->Left, x);
      x += Draw(i)->Width;
    }
  }
}

}  // namespace
}  // namespace qz
