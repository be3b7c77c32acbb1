// Formatting of hyperlinks, inline items by their vertical alignment, and list paragraphs.
#include "FormatFixture.h"

#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFListStyles.h"
#include "richtext/model/RFMarkerItems.h"

namespace qz {
namespace {

using namespace test;

class InlineItems : public Formatting {
 protected:
  InlineItems() {
    TFontInfo* link = style_.TextStyles()->Add();
    link->FontName = "Courier New";
    link->Size = 10;
    link->Jump = true;
    link_ = style_.TextStyles()->Count() - 1;
  }
  // A picture of w × h pixels (plus the spacing of 1 around it) continuing the line.
  TRFGraphicItemInfo* AddPicture(int w, int h, Byte vAlign, bool hot = false) {
    auto* bitmap = new TBitmap;
    bitmap->SetSize(w, h);
    TRFGraphicItemInfo* item = hot ? TRFHotGraphicItemInfo::CreateWithPicture(bitmap, vAlign)
                                   : TRFGraphicItemInfo::CreateWithPicture(bitmap, vAlign);
    item->ParaNo = -1;
    doc_.AddItem("", item);
    return item;
  }
  void AddContinuing(const char* text, Integer styleNo = 0) { doc_.AddTextTag(text, styleNo, {}, -1); }
  Integer link_ = 0;
  TRFJumpInfo* Jump(int i) { return static_cast<TRFJumpInfo*>(doc_.Jumps()->Get(i)); }
};

TEST_F(InlineItems, HyperlinksGetOneNumberPerItemAndARectanglePerPiece) {
  Columns(10);
  Add("see ");
  AddContinuing("link over lines", link_);
  AddPicture(8, 8, 0, true);
  AddContinuing("", link_);
  doc_.Flags = dfUseStylePPI | dfUseJumps;
  Format();
  ASSERT_EQ(Lines(), (std::vector<std::string>{"see |link ", "over lines", "<>|"}));
  ASSERT_EQ(doc_.Jumps()->Count(), 3);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TRFDrawLineInfo* d = Draw(Jump(i)->DrawIndex);
    EXPECT_EQ(d->ItemNo, 1);
    EXPECT_EQ(Jump(i)->ID, 0);
    EXPECT_EQ((TRect{Jump(i)->Left, Jump(i)->Top, Jump(i)->Left + Jump(i)->Width, Jump(i)->Top + Jump(i)->Height}),
              (TRect{d->Left, d->Top, d->Left + d->Width, d->Top + d->Height}));
    EXPECT_EQ(Jump(i)->Cursor, crJump);
  }
  EXPECT_EQ(Jump(2)->ID, 1);
  EXPECT_EQ(Draw(Jump(2)->DrawIndex)->ItemNo, 2);
  EXPECT_EQ(doc_.GetItem(1)->LinkNo, 0);
  EXPECT_EQ(doc_.GetItem(2)->LinkNo, 1);
  EXPECT_EQ(doc_.GetItem(3)->LinkNo, -3);  // an empty link text takes no number

  // Without active hyperlinks the numbers are given all the same, the rectangles are not.
  doc_.Flags = dfUseStylePPI;
  doc_.GetItem(2)->LinkNo = 7;
  Format();
  EXPECT_EQ(doc_.Jumps()->Count(), 0);
  EXPECT_EQ(doc_.GetItem(2)->LinkNo, 1);
}

TEST_F(InlineItems, PartialReformatRenumbersTheLinks) {
  Columns(20);
  Add("a");
  AddContinuing("first", link_);
  Add("b");
  AddContinuing("second", link_);
  doc_.Flags = dfUseStylePPI | dfUseJumps;
  Format();
  doc_.GetItem(2)->ItemText = "bb";
  doc_.FormatParas(2, 2, false, 0);
  ASSERT_EQ(doc_.Jumps()->Count(), 2);
  EXPECT_EQ(Jump(1)->ID, 1);
  EXPECT_EQ(Jump(1)->Left, Draw(3)->Left);
  EXPECT_EQ(Draw(3)->Left, doc_.Margin + 2 * cw_);
}

TEST_F(InlineItems, VerticalAlignmentOfAPictureInATextLine) {
  constexpr int h = 40, box = h + 2;  // the picture with its spacing
  struct Case {
    Byte vAlign;
    Integer vShift;
    bool shiftAbs;
  } cases[] = {{0, 0, false}, {1, 0, false}, {2, 0, false}, {3, 0, false}, {4, 0, false}, {0, 50, false},
               {0, -5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.vAlign) << " shift " << c.vShift);
    doc_.Clear();
    Columns(40);
    Add("text ");
    TRFGraphicItemInfo* pic = AddPicture(10, h, c.vAlign);
    pic->VShift = c.vShift;
    pic->VShiftAbs = c.shiftAbs;
    AddContinuing(" more");
    Add("next");
    Format();
    ASSERT_EQ(Lines(), (std::vector<std::string>{"text |<>| more", "next"}));
    const TRFDrawLineInfo *text = Draw(0), *picture = Draw(1), *next = Draw(3);
    const Integer textBottom = text->Top + text->Height;
    const Integer shift = c.shiftAbs ? c.vShift : box * c.vShift / 100;
    EXPECT_EQ(Draw(2)->Top, text->Top);
    switch (c.vAlign) {
      case 0: {  // the picture's bottom spacing below the baseline
        TEXTMETRIC tm{};
        style_.TextStyles()->GetItem(0)->ApplyToCanvas(doc_.GetCanvas(), rfbdUnspecified, true, 0, false);
        GetTextMetrics(doc_.GetCanvas()->Handle(), &tm);
        EXPECT_EQ(picture->Top + box - 1 + shift, text->Top + tm.tmAscent);
        break;
      }
      case 1: {
        TEXTMETRIC tm{};
        style_.TextStyles()->GetItem(0)->ApplyToCanvas(doc_.GetCanvas(), rfbdUnspecified, true, 0, false);
        GetTextMetrics(doc_.GetCanvas()->Handle(), &tm);
        EXPECT_EQ(picture->Top + box / 2, text->Top + tm.tmAscent);
        break;
      }
      case 2:  // at the text's top; the line grows below
        EXPECT_EQ(picture->Top, text->Top);
        EXPECT_EQ(text->Top, doc_.Margin);
        break;
      case 3:  // at the text's bottom; it rises above, so the line moves down
        EXPECT_EQ(picture->Top + box, textBottom);
        EXPECT_EQ(picture->Top, doc_.Margin);
        break;
      case 4:
        EXPECT_LE(std::abs((picture->Top + box / 2) - (text->Top + text->Height / 2)), 1);
        break;
    }
    // The next line begins below the picture.
    EXPECT_EQ(next->Top, std::max(picture->Top + box, textBottom));
  }
}

TEST_F(InlineItems, ListParagraphsHangTheMarkerAtItsIndent) {
  TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
  level->MarkerIndent = 2 * cw_;
  level->LeftIndent = 5 * cw_;
  level->FirstIndent = 0;
  Columns(20);
  TRFMarkerItemInfo* marker = TRFMarkerItemInfo::CreateMarker(&doc_, 0, 0, 1, false);
  doc_.AddItem("", marker);
  marker->Width = 3 * cw_;  // as its measuring leaves it
  marker->Height = lineHeight_;
  marker->Descent = 2;
  AddContinuing("aaaa bbbb cccc dddd eeee");
  doc_.Flags = dfUseStylePPI | dfTrimSpaces;
  Format();
  ASSERT_EQ(Lines(), (std::vector<std::string>{"<>|aaaa bbbb cccc ", "dddd eeee"}));
  EXPECT_EQ(Draw(0)->Left, doc_.Margin + 2 * cw_);
  EXPECT_EQ(Draw(1)->Left, doc_.Margin + 5 * cw_);
  EXPECT_EQ(Draw(2)->Left, doc_.Margin + 5 * cw_);

  // A click on the marker goes to the start of the text after it.
  int offs = -1, drawIndex = -1;
  doc_.FindDrawItemAtPos(Draw(0)->Left + 1, Draw(0)->Top + 1, false, offs, drawIndex);
  EXPECT_EQ(drawIndex, 1);
  EXPECT_EQ(offs, 1);

  // The first piece after the marker stays on its line even when nothing fits.
  doc_.Clear();
  level->MarkerIndent = 10 * cw_;
  level->LeftIndent = 0;
  Columns(6);
  marker = TRFMarkerItemInfo::CreateMarker(&doc_, 0, 0, 1, false);
  doc_.AddItem("", marker);
  marker->Width = 6 * cw_;
  marker->Height = lineHeight_;
  AddContinuing("xy");
  Format();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"<>|x", "y"}));
}

// A printed page's first paragraph continues a list begun on an earlier page: its lines take the level's
// indents.
class ContinuingData : public TTestData {
 public:
  using TTestData::TTestData;
  bool GetFirstParaListState(Integer& listNo, Integer& level) override {
    listNo = 0;
    level = 0;
    return true;
  }
};

TEST_F(InlineItems, FirstParagraphContinuesAList) {
  TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
  level->MarkerIndent = 2 * cw_;
  level->LeftIndent = 4 * cw_;
  ContinuingData doc(&style_);
  doc.Width = 12 * cw_ + 2 * doc.Margin;
  doc.AddAnsiText("continued text", 0, {}, 0);  // "continued " | "text"
  doc.AddAnsiText("next", 0, {}, 0);
  doc.Format(false, true, 0, 1, false, nullptr);
  EXPECT_EQ(doc.DrawItems()->GetItems(1)->Left, doc.Margin);  // the state is off
  doc.State[dsContinuesList] = true;
  doc.Format(false, true, 0, 1, false, nullptr);
  ASSERT_EQ(doc.DrawItems()->Count(), 3);
  EXPECT_EQ(doc.DrawItems()->GetItems(0)->Left, doc.Margin + 2 * cw_);
  EXPECT_EQ(doc.DrawItems()->GetItems(1)->Left, doc.Margin + 4 * cw_);
  EXPECT_EQ(doc.DrawItems()->GetItems(2)->Left, doc.Margin);  // the next paragraph is no list
}

TEST_F(InlineItems, MinimalWidthsWidenTheDocument) {
  Para(1)->Options = {rfpaoNoWrap};
  Para(1)->LeftIndent = 3;
  Para(1)->RightIndent = 4;
  Para(1)->FirstIndent = 5;
  Add("a wrapping paragraph of words");
  Add("no wrap here", 1);
  AddPicture(50, 10, 0);
  EXPECT_EQ(doc_.CalculateMinItemWidth(0), 20);  // a text item needs 20 pixels
  EXPECT_EQ(doc_.CalculateMinItemWidth(1), 3 + 4 + 5 + 12 * cw_ + 52);
  EXPECT_EQ(doc_.CalculateMinWidthBetween(0, 0), 20);
  EXPECT_EQ(doc_.CalculateMinWidthFrom(0), 3 + 4 + 5 + 12 * cw_ + 52);
  EXPECT_EQ(doc_.CalculateMinWidthOfRange(1, 1), 3 + 4 + 5 + 12 * cw_ + 52);  // a no-wrap line counts whole
  Para(1)->Options = {};
  EXPECT_EQ(doc_.CalculateMinWidthFrom(0), 3 + 4 + 5 + 52);
  doc_.Width = 40;
  Format();
  EXPECT_EQ(doc_.DocumentWidth(), 3 + 4 + 5 + 52);
}

TEST_F(InlineItems, DrawItemsByY) {
  Columns(4);
  Add("aaaa bbbb cccc dddd eeee");
  Format();
  ASSERT_EQ(doc_.DrawItems()->Count(), 5);
  struct Case {
    Integer y;
    int mode1, mode3;
  } cases[] = {{0, 0, 0}, {Draw(2)->Top, 0, 2}, {Draw(3)->Top + 1, 2, 4}, {Draw(4)->Top + 1, 2, 4}, {100000, 2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(doc_.GetDrawItemAtY(c.y, 1), c.mode1);
    EXPECT_EQ(doc_.GetDrawItemAtY(c.y, 3), c.mode3);
  }
}

TEST_F(InlineItems, ChangedWidthMovesTheLineByItsAlignment) {
  struct Case {
    TRFAlignment align;
    std::vector<Integer> moves;  // of the three pieces when the middle one grows by 6
  } cases[] = {{rfaLeft, {0, 0, 6}}, {rfaCenter, {0, 0, 6}}, {rfaRight, {-6, -6, 0}}};
  for (const Case& c : cases) {
    doc_.Clear();
    Para(0)->Alignment = c.align;
    Columns(20);
    Add("ab");
    AddContinuing("cd");
    AddContinuing("ef");
    Format();
    std::vector<Integer> before{Draw(0)->Left, Draw(1)->Left, Draw(2)->Left};
    doc_.ChangeDrawItemWidth(1, Draw(1)->Width + 6);
    EXPECT_EQ((std::vector<Integer>{Draw(0)->Left - before[0], Draw(1)->Left - before[1], Draw(2)->Left - before[2]}),
              c.moves);
  }
  Para(0)->Alignment = rfaLeft;
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

using namespace test;

TEST_F(Formatting, HitTestingInRightToLeftParagraphs) {
  TFontInfo* font = style_.TextStyles()->GetItem(0);
  font->FontName = "DejaVu Sans";
  font->Unicode = true;
  Para(0)->BiDiMode = rfbdRightToLeft;
  Columns(40);
  doc_.AddTextTag(RFWideStringToRawUnicode(u"\u05D0\u05D1\u05D2"), 0, {}, 0);
  auto* bitmap = new TBitmap;
  bitmap->SetSize(20, 10);
  TRFGraphicItemInfo* picture = TRFGraphicItemInfo::CreateWithPicture(bitmap, 0);
  picture->ParaNo = -1;
  doc_.AddItem("", picture);
  Format();
  ASSERT_EQ(doc_.DrawItems()->Count(), 2);
  int offs, drawIndex;
  // A picture: its right half is before it, its left half after it.
  const TRFDrawLineInfo* p = Draw(1);
  doc_.FindDrawItemAtPos(p->Left + p->Width - 2, p->Top + 2, true, offs, drawIndex);
  EXPECT_EQ(std::vector<int>({drawIndex, offs}), std::vector<int>({1, 0}));
  doc_.FindDrawItemAtPos(p->Left + 2, p->Top + 2, true, offs, drawIndex);
  EXPECT_EQ(std::vector<int>({drawIndex, offs}), std::vector<int>({1, 1}));
  // Hebrew runs right to left: its right edge is before the first letter, its left edge after the last.
  const TRFDrawLineInfo* t = Draw(0);
  doc_.FindDrawItemAtPos(t->Left + t->Width - 1, t->Top + 2, true, offs, drawIndex);
  EXPECT_EQ(std::vector<int>({drawIndex, offs}), std::vector<int>({0, 1}));
  doc_.FindDrawItemAtPos(t->Left, t->Top + 2, true, offs, drawIndex);
  EXPECT_EQ(std::vector<int>({drawIndex, offs}), std::vector<int>({0, 4}));
}

// A marker measures its picture (here an image list's 30-pixel image) split by its alignment around the
// marker position; the right part at least FirstIndent + LeftIndent - MarkerIndent (30 here).
TEST_F(InlineItems, MarkersMeasureTheirImageByAlignmentAndDirection) {
  TImageList images(nullptr);
  images.SetWidth(30);
  images.SetHeight(12);
  TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
  level->ListType = rflstImageList;
  level->ImageList = &images;
  level->FirstIndent = 10;
  level->LeftIndent = 20;
  level->MarkerIndent = 0;
  TRFMarkerItemInfo* marker = TRFMarkerItemInfo::CreateMarker(&doc_, 0, 0, 1, false);
  marker->ParaNo = 0;
  struct Case {
    TRFMarkerAlignment align;
    TRFBiDiMode bidi;
    Integer width, offset, extraShift, minWidth;
  };
  for (const Case& c : {Case{rfmaLeft, rfbdUnspecified, 30, 0, 0, 30}, Case{rfmaRight, rfbdUnspecified, 60, -30, 0, 30},
                        Case{rfmaCenter, rfbdUnspecified, 45, -15, 0, 30}, Case{rfmaLeft, rfbdRightToLeft, 30, 0, 0, 30},
                        Case{rfmaRight, rfbdRightToLeft, 60, 30, 30, 30}, Case{rfmaCenter, rfbdRightToLeft, 45, 15, 15, 30}}) {
    level->MarkerAlignment = c.align;
    Para(0)->BiDiMode = c.bidi;
    const auto m = doc_.MeasureMarker(marker, doc_.GetCanvas(), false);
    EXPECT_EQ(std::vector<Integer>({m.Width, m.Height, m.Offset, m.ExtraShift}),
              std::vector<Integer>({c.width, 12, c.offset, c.extraShift}))
        << c.align << " " << c.bidi;
    EXPECT_EQ(doc_.MeasureMarker(marker, doc_.GetCanvas(), true).Width, c.minWidth);
  }
  Para(0)->BiDiMode = rfbdUnspecified;

  // A text marker in its level's font; formatting keeps the size in the marker and hangs it by its offset.
  level->ListType = rflstDecimal;
  level->MarkerAlignment = rfmaRight;
  level->MarkerIndent = 40;
  level->Font()->SetName("Courier New");
  level->Font()->SetSize(10);
  doc_.AddItem("", marker);
  AddContinuing("text");
  marker->DisplayText = "12.";
  Format();
  EXPECT_EQ(marker->Width, 3 * cw_);
  EXPECT_EQ(marker->Height, lineHeight_);
  EXPECT_EQ(marker->HorzOffset, -3 * cw_);
  EXPECT_EQ(Draw(0)->Left, doc_.Margin + 40 - 3 * cw_);
  EXPECT_EQ(Draw(1)->Left, doc_.Margin + 40);
  EXPECT_EQ(marker->Descent, doc_.GetCanvas()->TextHeight("x") - [&] {
    TEXTMETRIC tm{};
    GetTextMetrics(doc_.GetCanvas()->Handle(), &tm);
    return tm.tmAscent;
  }());

  // A right-to-left line that begins with a marker moves by the negated shift of the marker (its image
  // stands 30 pixels before the marker position), not by the paragraph's first indent; then the text
  // comes first from the left.
  doc_.Clear();
  level->ListType = rflstImageList;
  Para(0)->BiDiMode = rfbdRightToLeft;
  Para(0)->FirstIndent = 7;
  marker = TRFMarkerItemInfo::CreateMarker(&doc_, 0, 0, 1, false);
  marker->ParaNo = 0;
  doc_.AddItem("", marker);
  AddContinuing("text");
  Format();
  EXPECT_EQ(marker->HorzOffset, 30);
  ASSERT_EQ(doc_.DrawItems()->Count(), 2);
  EXPECT_EQ(Draw(1)->Left, doc_.Margin + 60);
  EXPECT_EQ(Draw(0)->Left, doc_.Margin + 60 + 4 * cw_);
}

// Every paragraph of a list hangs its marker at the level's marker indent, split by the marker's alignment
// ("1." is two characters wide); a partial layout of any paragraph leaves the same places.
TEST_F(InlineItems, EveryListParagraphHangsItsMarkerAtTheMarkerIndent) {
  TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
  level->ListType = rflstDecimal;
  level->MarkerIndent = 40;
  level->Font()->SetName("Courier New");
  level->Font()->SetSize(10);
  struct Case {
    TRFMarkerAlignment align;
    int markerChars;  // the marker's left, in characters before the marker indent
  };
  for (const Case& c : {Case{rfmaLeft, 0}, Case{rfmaRight, 2}, Case{rfmaCenter, 1}}) {
    SCOPED_TRACE(int(c.align));
    level->MarkerAlignment = c.align;
    doc_.Clear();
    Add("before");
    for (int p = 0; p < 3; ++p) {
      TRFMarkerItemInfo* marker = TRFMarkerItemInfo::CreateMarker(&doc_, 0, 0, 1, false);
      doc_.AddItem("", marker);
      marker->DisplayText = "1.";
      AddContinuing("text");
    }
    Format();
    ASSERT_EQ(Lines(), (std::vector<std::string>{"before", "<>|text", "<>|text", "<>|text"}));
    std::vector<Integer> expected{doc_.Margin};
    for (int p = 0; p < 3; ++p) {
      expected.push_back(doc_.Margin + 40 - c.markerChars * cw_);
      expected.push_back(doc_.Margin + 40 - c.markerChars * cw_ + 2 * cw_);
    }
    auto lefts = [&] {
      std::vector<Integer> r;
      for (int i = 0; i < doc_.DrawItems()->Count(); ++i) r.push_back(Draw(i)->Left);
      return r;
    };
    EXPECT_EQ(lefts(), expected);
    for (int p = 0; p < 3; ++p) {
      doc_.FormatParas(1 + 2 * p, 2 + 2 * p, false, 0);
      EXPECT_EQ(lefts(), expected) << "paragraph " << p;
    }
  }
}

}  // namespace
}  // namespace qz
