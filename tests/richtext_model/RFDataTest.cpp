/*
 * Checks the rich text document model by building small documents and comparing item flags,
 * paragraph starts, checkpoints and saved text with exact expected values. A shared fixture joins
 * one style object to one document, and the tests add items to that document or build a second one
 * beside it. Many checks depend on the steps before them, because items, pending checkpoints and
 * style numbers carry over within a test. Later tests cover work on whole documents: moving items,
 * joining text, marking and renumbering styles, and collecting the RTF tables.
 */
#include "richtext/model/RFData.h"
#include "richtext/model/RFItems.h"

#include "richtext/model/RFUnicode.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class RFData : public ::testing::Test {
 protected:
  RFData() : style_(nullptr), doc_(&style_) {
    RFRegisterItemClasses();
    style_.TextStyles()->Add()->Unicode = true;
    // The added style is last in the list, so its index is the count minus one.
    unicode_ = style_.TextStyles()->Count() - 1;
  }
  TCustomRFItemInfo* Rule() { return CreateRichFlowItem(rfsBreak, &doc_); }
  AnsiString Text(bool unicode = false) {
    // A failed save is reported by the expectation, but the text written so far is still returned.
    // With 3 as the last argument, a rule comes out as three dashes in the expected texts.
    TStringStream st;
    EXPECT_TRUE(doc_.SaveTextToStream("", &st, true, unicode, false, 3));
    return st.DataString();
  }
  // Must stay above doc_: members are built in declaration order and destroyed in reverse, so the
  // style outlives the document that was given its address.
  TRFStyle style_;
  TRFDocument doc_;
  int unicode_ = 0;  // the Unicode text style
};

class Dummy : public TRFNonTextItemInfo {
  QZ_CLASS(Dummy, TRFNonTextItemInfo)

 public:
  using TRFNonTextItemInfo::TRFNonTextItemInfo;
};

TEST_F(RFData, RegistryAndFlags) {
  RegisterRichFlowItemClass(-160, Dummy::StaticClass());
  RegisterRichFlowItemClass(-160, Dummy::StaticClass());  // the same class again: silent
  // A taken number refuses a different class: -160 already belongs to Dummy. The number -9 is
  // refused too, although no item can be created for it.
  for (Integer n : {-160, -5, -9})
    EXPECT_THROW(RegisterRichFlowItemClass(n, TRFTabItemInfo::StaticClass()), ERichFlowError) << n;
  // A number without a class gives null, not an exception.
  for (Integer n : {-2, -7, -8, -9, -150}) EXPECT_EQ(CreateRichFlowItem(n, &doc_), nullptr) << n;
  TOwned<TCustomRFItemInfo> text(CreateRichFlowItem(0, &doc_));
  EXPECT_TRUE(dynamic_cast<TRFTextItemInfo*>(text.get()));
  EXPECT_EQ(text->StyleNo, 0);
  TOwned<TCustomRFItemInfo> dummy(CreateRichFlowItem(-160, &doc_));
  EXPECT_TRUE(dynamic_cast<Dummy*>(dummy.get()));

  TOwned<TCustomRFItemInfo> rule(Rule());
  rule->SetLineBreakBefore(true);
  EXPECT_EQ(rule->ItemFlags, 0);  // a whole-line item never gets the line break
  text->SetNewPageBefore(true);
  // Continuing the paragraph drops the page break set just before, so exactly one flag is left.
  text->SetContinuesPara(true);
  EXPECT_EQ(text->ItemFlags, rfioSameAsPrev);
  // Only the first equals sign splits name from value, so the hint keeps its own. A line with no
  // equals sign leaves the old hint in place.
  text->ReadRFFExtraProperty("hint=a=b", false);
  EXPECT_EQ(text->Hint, "a=b");
  text->ReadRFFExtraProperty("hint", false);
  EXPECT_EQ(text->Hint, "a=b");
}

TEST_F(RFData, ParagraphRules) {
  style_.SpacesInTab = 8;
  doc_.AddItem("", Rule());
  EXPECT_EQ(doc_.GetItem(0)->ParaNo, 0);
  // Paragraph number -1 asks to continue the current paragraph. The tab turns into a fixed eight
  // spaces, not a jump to the next multiple of eight.
  doc_.AddTextTag("a\tb", 0, {}, -1);  // after a whole-line item: a new paragraph
  EXPECT_TRUE(doc_.IsParaStart(1));
  EXPECT_EQ(doc_.GetItem(1)->ItemText, "a        b");
  doc_.AddRawText("c", 0, -1);
  EXPECT_TRUE(doc_.GetItem(2)->GetContinuesPara());
  // While new paragraphs are disallowed, an item added with a real paragraph number gets a line
  // break instead.
  doc_.SetNewParasAllowed(false);
  doc_.AddRawText("d", 0, 0);
  EXPECT_TRUE(doc_.GetItem(3)->GetLineBreakBefore());
  doc_.SetNewParasAllowed(true);
  doc_.AddAnsiText("\xE4", unicode_, {}, 0);  // a Unicode style takes the text as UTF-16
  EXPECT_TRUE(doc_.GetItem(4)->IsUnicode());
  EXPECT_EQ(doc_.GetItem(4)->ItemText, RFWideStringToRawUnicode(u"\u00E4"));
  EXPECT_EQ(doc_.GetItemTextA(4), "\xE4");
  // The document holds items 0 to 4, so index 5 is just past the end.
  EXPECT_THROW(doc_.SetPageBreakBefore(5, true), ERichFlowError);
  doc_.SetPageBreakBefore(4, true);
  EXPECT_TRUE(doc_.PageBreakBeforeItem(4));
  EXPECT_EQ(Text(), "---\r\na        bc\r\nd\r\n\xE4");
  // This switch is global, so it must be set back before the test ends. While on, a form feed
  // takes the place of the line end before the item with the page break.
  RFTextPageBreaks = true;
  EXPECT_EQ(Text(), "---\r\na        bc\r\nd\f\xE4");
  RFTextPageBreaks = false;
  // The length is passed because the expected bytes contain a zero, which would otherwise end the
  // string: the byte order mark FF FE, then the dash as 2D 00.
  EXPECT_EQ(Text(true).substr(0, 4), AnsiString("\xFF\xFE-\0", 4));
}

TEST_F(RFData, TextWithBreaks) {
  struct Case {
    const char* text;
    int paragraphs;
  };
  // Either order of CR and LF counts as one break, while two CRs leave an empty paragraph between,
  // giving 3. A vertical tab breaks the line inside the paragraph. Its literal is split because
  // the hex escape would otherwise take in the letter b.
  for (const Case& c : {Case{"a\r\nb", 2}, Case{"a\n\rb", 2}, Case{"a\r\rb", 3}, Case{"a\x0b" "b", 1}}) {
    doc_.Clear();
    ASSERT_TRUE(doc_.AddTextWithBreaks(c.text, 0, 0, 0, {}));
    int paragraphs = 0;
    for (int i = 0; i < doc_.ItemCount(); ++i) paragraphs += doc_.IsParaStart(i);
    EXPECT_EQ(paragraphs, c.paragraphs) << c.text;
  }
  doc_.Clear();
  style_.SpacesInTab = 0;  // tabs become tab items
  // The four items are a, the tab, b and c; the form feed becomes the page break flag on c.
  ASSERT_TRUE(doc_.AddTextWithBreaks("a\tb\fc", 0, 0, 0, {}));
  ASSERT_EQ(doc_.ItemCount(), 4);
  EXPECT_EQ(doc_.GetItem(1)->StyleNo, rfsTab);
  EXPECT_TRUE(doc_.GetItem(3)->GetNewPageBefore());
  EXPECT_EQ(Text(), "a\tb\r\nc");
}

TEST_F(RFData, Checkpoints) {
  // A checkpoint waits as pending until the next item is added. A second one added meanwhile does
  // not replace it, so item 0 receives "one".
  EXPECT_EQ(doc_.AddNamedCheckpoint("one", false, {}), 0);
  EXPECT_EQ(doc_.AddNamedCheckpoint("two", false, {}), 0);  // the first one is still pending
  doc_.AddRawText("a", 0, 0);
  ASSERT_TRUE(doc_.GetItem(0)->Checkpoint);
  EXPECT_EQ(doc_.GetItem(0)->Checkpoint->Name, "one");
  doc_.AddRawText("b", 0, 0);
  doc_.AddNamedCheckpoint("three", true, {});
  doc_.AddRawText("c", 0, 0);
  // Item 2 carries "three" itself, so the search looks strictly before the given index and finds
  // "one" on item 0.
  EXPECT_EQ(doc_.FindCheckpointBefore(2), doc_.FirstCheckpoint);
  EXPECT_EQ(doc_.LastCheckpoint->Name, "three");
  EXPECT_EQ(doc_.CheckpointCount, 2);
  // The checkpoint on a deleted item leaves the chain with it, so "three" becomes both first and
  // last.
  doc_.DeleteItems(0, 1);
  EXPECT_EQ(doc_.CheckpointCount, 1);
  EXPECT_EQ(doc_.FirstCheckpoint, doc_.LastCheckpoint);
  doc_.AddNamedCheckpoint("end", false, {});
  doc_.Clear();
  EXPECT_EQ(doc_.CheckpointCount, 0);
  EXPECT_EQ(doc_.PendingCheckpoint, nullptr);
}

TEST_F(RFData, RuleAndTabItems) {
  TOwned<TCustomRFItemInfo> rule(Rule());
  auto* r = static_cast<TRFBreakItemInfo*>(rule.get());
  // A width of 0 still gives one character.
  EXPECT_EQ(r->AsText(0, &doc_, false), "-");
  r->LineWidth = 2;
  EXPECT_EQ(r->AsText(3, &doc_, false), "===");
  EXPECT_TRUE(r->ReadRFFHeaderParams("255 1 3", &doc_, false));
  EXPECT_EQ(r->Color, 255);
  EXPECT_EQ(r->Style, 1);
  EXPECT_EQ(r->LineWidth, 3);
  EXPECT_FALSE(r->ReadRFFHeaderParams("255 1", &doc_, false));
  // An empty parameter line is accepted and puts the colour back to clNone, whereas a line with
  // only two of the three numbers is refused.
  EXPECT_TRUE(r->ReadRFFHeaderParams("", &doc_, false));
  EXPECT_EQ(r->Color, clNone);

  TRFTabItemInfo tab;
  EXPECT_EQ(tab.Spacing, 1);
  struct Case {
    const char* rest;
    bool ok;
    Byte vAlign;
  };
  for (const Case& c : {Case{"", true, 0}, Case{"3", true, 3}, Case{"x", false, 0}}) {
    TRFRectItemInfo rect;
    EXPECT_EQ(rect.ReadRFFHeaderParams(c.rest, &doc_, false), c.ok) << c.rest;
    if (c.ok) {
      EXPECT_EQ(rect.VAlign, c.vAlign);
    }
  }
  // Negative spacing is raised to 0. The other property is kept as a flag, so 5 is written back as
  // 1.
  tab.ReadRFFExtraProperty("spacing=-4", false);
  EXPECT_EQ(tab.Spacing, 0);
  tab.ReadRFFExtraProperty("vshiftabs=5", false);
  TStringStream st;
  tab.SaveRFFExtraProperties(&st);
  EXPECT_EQ(st.DataString(), "vshiftabs=1\r\nspacing=0\r\n");
  EXPECT_EQ(RFHTMLAlignAttribute(3, 0), " align=absbottom");
  EXPECT_EQ(RFHTMLAlignAttribute(1, rfsoXHTML), " align=\"middle\"");
  EXPECT_EQ(RFHTMLAlignAttribute(7, 0), "");
}

TEST_F(RFData, AppendFromMovesItemsAndCheckpoints) {
  TRFDocument source(&style_);
  source.AddNamedCheckpoint("a", false, {});
  source.AddRawText("a", 0, 0);
  source.AddRawText("b", 0, -1);
  source.AddNamedCheckpoint("end", false, {});
  doc_.AddRawText("x", 0, 0);
  // Items and checkpoints are moved, not copied. The attached checkpoint is counted in the target,
  // the pending one is not, and the source ends up empty with its chain pointers cleared.
  doc_.AppendFrom(&source);
  ASSERT_EQ(doc_.ItemCount(), 3);
  EXPECT_TRUE(doc_.IsParaStart(1));
  EXPECT_TRUE(doc_.GetItem(2)->GetContinuesPara());
  ASSERT_TRUE(doc_.GetItem(1)->Checkpoint);
  EXPECT_EQ(doc_.GetItem(1)->Checkpoint->Name, "a");
  EXPECT_EQ(doc_.CheckpointCount, 1);
  ASSERT_TRUE(doc_.PendingCheckpoint);  // taken over from the source
  EXPECT_EQ(doc_.PendingCheckpoint->Name, "end");
  EXPECT_EQ(source.ItemCount(), 0);
  EXPECT_EQ(source.CheckpointCount, 0);
  EXPECT_EQ(source.PendingCheckpoint, nullptr);
  EXPECT_EQ(source.FirstCheckpoint, nullptr);

  TRFDocument stringTags(&style_);
  stringTags.Options = rfoTagsArePChars;
  stringTags.AddRawText("s", 0, 0);
  // The two documents differ in their tag option, so the append is refused before any item moves.
  EXPECT_THROW(doc_.AppendFrom(&stringTags), ERichFlowError);
  EXPECT_EQ(stringTags.ItemCount(), 1);  // nothing moved
  doc_.AppendFrom(nullptr);
  EXPECT_EQ(doc_.ItemCount(), 3);
}

TEST_F(RFData, NormalizeJoinsTextItemsThatCanBeOne) {
  TFontInfo* locked = style_.TextStyles()->Add();
  locked->Protection = {rfprConcateProtect};
  const int lockedNo = style_.TextStyles()->Count() - 1;
  struct Case {
    const char* name;
    int styleA;
    const char* textA;
    int styleB;
    const char* textB;
    bool continues, checkpoint;
    // The expected item count leaves out the leading "x", and the style is that of the item right
    // after it.
    int items, style;
  };
  const Case cases[] = {
      {"same style, same line", 0, "a", 0, "b", true, false, 1, 0},
      {"same style, new paragraph", 0, "a", 0, "b", false, false, 2, 0},
      {"empty first takes the second's style", 0, "", unicode_, "b", true, false, 1, unicode_},
      {"other styles", 0, "a", unicode_, "b", true, false, 2, 0},
      {"protected against joining", lockedNo, "a", lockedNo, "b", true, false, 2, lockedNo},
      {"second has a checkpoint", 0, "a", 0, "b", true, true, 2, 0},
  };
  for (const Case& c : cases) {
    doc_.Clear();
    doc_.AddRawText("x", 0, 0);
    doc_.AddRawText(c.textA, c.styleA, 0);
    // Added after the first text, so it stays pending and lands on the second one, which keeps the
    // two apart.
    if (c.checkpoint) doc_.AddNamedCheckpoint("cp", false, {});
    const AnsiString b = c.styleB == unicode_ ? RFWideStringToRawUnicode(u"b") : AnsiString(c.textB);
    doc_.AddRawText(b, c.styleB, c.continues ? -1 : 0);
    // Bounds outside the document are cut to the items that exist.
    doc_.NormalizeRange(-5, 99);
    ASSERT_EQ(doc_.ItemCount(), c.items + 1) << c.name;
    EXPECT_EQ(doc_.GetItem(1)->StyleNo, c.style) << c.name;
  }
  // the joined item takes the Unicode bit with the style, so its text reads as UTF-16
  doc_.Clear();
  doc_.AddRawText("", 0, 0);
  doc_.AddRawText(RFWideStringToRawUnicode(u"\u00E4"), unicode_, -1);
  doc_.NormalizeRange(0, 1);
  ASSERT_EQ(doc_.ItemCount(), 1);
  EXPECT_TRUE(doc_.GetItem(0)->IsUnicode());
  EXPECT_EQ(doc_.GetItemTextA(0), "\xE4");
}

TEST_F(RFData, StylesInUseFollowReferencesAndRenumber) {
  TFontInfos* texts = style_.TextStyles();
  TParaInfos* paras = style_.ParaStyles();
  texts->Clear();
  paras->Clear();
  for (int i = 0; i < 5; ++i) texts->Add();
  for (int i = 0; i < 3; ++i) paras->Add();
  for (int i = 0; i < texts->Count(); ++i) texts->GetItem(i)->Standard = false;
  for (int i = 0; i < paras->Count(); ++i) paras->GetItem(i)->Standard = false;
  texts->GetItem(3)->BaseStyleNo = 4;  // 3 -> 4 -> 3: a cycle
  texts->GetItem(4)->BaseStyleNo = 3;
  texts->GetItem(4)->NextStyleNo = 40;  // past the end
  paras->GetItem(1)->NextParaNo = 2;
  paras->GetItem(2)->NextParaNo = 9;
  paras->GetItem(2)->DefStyleNo = 2;
  style_.DefUnicodeStyle = 99;
  // This item is the starting point of the marking. Text style 3 leads to 4 and back to 3, where
  // the walk must stop. Paragraph style 1 leads to 2, whose default brings in text style 2.
  doc_.AddRawText("a", 3, 1);
  TRFStyleUsage usage;
  usage.CheckListStyles = false;
  doc_.MarkStylesInUse(usage);
  std::vector<int> usedTexts, usedParas;
  for (int i = 0; i < texts->Count(); ++i) usedTexts.push_back(usage.TextStylesInUse->Get(i));
  for (int i = 0; i < paras->Count(); ++i) usedParas.push_back(usage.ParaStylesInUse->Get(i));
  EXPECT_EQ(usedTexts, (std::vector<int>{0, 0, 1, 1, 1}));  // 2 through paragraph style 2's default
  EXPECT_EQ(usedParas, (std::vector<int>{0, 1, 1}));
  // Marking also changes the styles: references past the end of their lists, here 40, 9 and 99,
  // are reset to -1.
  EXPECT_EQ(texts->GetItem(4)->NextStyleNo, -1);
  EXPECT_EQ(paras->GetItem(2)->NextParaNo, -1);
  EXPECT_EQ(style_.DefUnicodeStyle, -1);
  EXPECT_EQ(usage.ListStylesInUse->Count(), style_.ListStyles()->Count());

  // styles 0 and 1 deleted: 3 becomes 1, paragraph 1 becomes 0
  TRFStyleRenumbering map;
  // An entry is one more than the amount taken off the number: 3 - (3 - 1) = 1 for text and 1 - (2
  // - 1) = 0 for paragraphs.
  map.TextStyles.reset(TRFIntegerList::CreateFilled(texts->Count(), 3));
  map.ParaStyles.reset(TRFIntegerList::CreateFilled(paras->Count(), 2));
  doc_.AddRawText("b", 0, 1);
  // This special number is no index into the map, so renumbering must leave it alone.
  doc_.GetItem(1)->StyleNo = rfsDefStyle;
  doc_.UpdateItemStyles(map);
  EXPECT_EQ(doc_.GetItem(0)->StyleNo, 1);
  EXPECT_EQ(doc_.GetItem(0)->ParaNo, 0);
  EXPECT_EQ(doc_.GetItem(1)->StyleNo, rfsDefStyle);
}

TEST_F(RFData, PrepareItemsForInsertAttachesEveryItemToTheTargetAndKeepsItsText) {
  struct TProbe : TRFTabItemInfo {
    TCustomRFData* Target = nullptr;
    // The text arrives by reference, so what is written here must end up as the text stored for
    // the item.
    void AttachToDocument(TCustomRFData* document, AnsiString& text) override {
      Target = document;
      text = "attached";
    }
  };
  TRFDocument target(&style_);
  auto* a = new TProbe;
  auto* b = new TProbe;
  doc_.AddItemAsIs("", a);
  doc_.AddItemAsIs("", b);
  doc_.PrepareItemsForInsert(&target);
  EXPECT_EQ(&target, a->Target);
  EXPECT_EQ(&target, b->Target);
  EXPECT_EQ("attached", doc_.GetItem(1)->ItemText);
}

TEST_F(RFData, RTFTablesStartWithTheFixedColours) {
  style_.TextStyles()->Clear();
  style_.ParaStyles()->Clear();
  style_.ListStyles()->Clear();
  TRFColorList colors;
  TRFIntegerList overrides;
  // A leftover entry, to show that collecting starts the list afresh.
  overrides.Add(5);
  doc_.CollectRTFTables(&colors, &overrides, true);
  ASSERT_EQ(colors.Count(), 17);
  EXPECT_EQ(colors.Get(0), clWindowText);
  EXPECT_EQ(colors.Get(2), 0xFF0000);
  EXPECT_EQ(colors.Get(16), 0xC0C0C0);
  EXPECT_EQ(overrides.Count(), 0);
  TFontInfo* f = style_.TextStyles()->Add();
  f->Color = 0x123456;
  // Only 0x123456 is new, at index 17; the rule's colour follows at 18, as styles are read before
  // items.
  f->HoverUnderlineColor = clRed;  // already in the list
  style_.ListStyles()->Add();
  TOwned<TCustomRFItemInfo> rule(Rule());
  static_cast<TRFBreakItemInfo*>(rule.get())->Color = 0x654321;
  doc_.AddItem("", rule.release());
  doc_.CollectRTFTables(&colors, &overrides, true);
  ASSERT_EQ(colors.Count(), 19);
  EXPECT_EQ(colors.Get(17), 0x123456);
  EXPECT_EQ(colors.Get(18), 0x654321);
  EXPECT_EQ(overrides.Count(), 1);
  // The lists are kept this time, and the rule's colour is already present, so nothing is added.
  doc_.CollectRTFTables(&colors, &overrides, false);  // the items only
  EXPECT_EQ(colors.Count(), 19);
}

}  // namespace
}  // namespace qz
