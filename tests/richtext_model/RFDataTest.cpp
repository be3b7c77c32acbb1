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
    unicode_ = style_.TextStyles()->Count() - 1;
  }
  TCustomRFItemInfo* Rule() { return CreateRichFlowItem(rfsBreak, &doc_); }
  AnsiString Text(bool unicode = false) {
    TStringStream st;
    EXPECT_TRUE(doc_.SaveTextToStream("", &st, true, unicode, false, 3));
    return st.DataString();
  }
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
  for (Integer n : {-160, -5, -9})
    EXPECT_THROW(RegisterRichFlowItemClass(n, TRFTabItemInfo::StaticClass()), ERichFlowError) << n;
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
  text->SetContinuesPara(true);
  EXPECT_EQ(text->ItemFlags, rfioSameAsPrev);
  text->ReadRFFExtraProperty("hint=a=b", false);
  EXPECT_EQ(text->Hint, "a=b");
  text->ReadRFFExtraProperty("hint", false);
  EXPECT_EQ(text->Hint, "a=b");
}

TEST_F(RFData, ParagraphRules) {
  style_.SpacesInTab = 8;
  doc_.AddItem("", Rule());
  EXPECT_EQ(doc_.GetItem(0)->ParaNo, 0);
  doc_.AddTextTag("a\tb", 0, {}, -1);  // after a whole-line item: a new paragraph
  EXPECT_TRUE(doc_.IsParaStart(1));
  EXPECT_EQ(doc_.GetItem(1)->ItemText, "a        b");
  doc_.AddRawText("c", 0, -1);
  EXPECT_TRUE(doc_.GetItem(2)->GetContinuesPara());
  doc_.SetNewParasAllowed(false);
  doc_.AddRawText("d", 0, 0);
  EXPECT_TRUE(doc_.GetItem(3)->GetLineBreakBefore());
  doc_.SetNewParasAllowed(true);
  doc_.AddAnsiText("\xE4", unicode_, {}, 0);  // a Unicode style takes the text as UTF-16
  EXPECT_TRUE(doc_.GetItem(4)->IsUnicode());
  EXPECT_EQ(doc_.GetItem(4)->ItemText, RFWideStringToRawUnicode(u"\u00E4"));
  EXPECT_EQ(doc_.GetItemTextA(4), "\xE4");
  EXPECT_THROW(doc_.SetPageBreakBefore(5, true), ERichFlowError);
  doc_.SetPageBreakBefore(4, true);
  EXPECT_TRUE(doc_.PageBreakBeforeItem(4));
  EXPECT_EQ(Text(), "---\r\na        bc\r\nd\r\n\xE4");
  RFTextPageBreaks = true;
  EXPECT_EQ(Text(), "---\r\na        bc\r\nd\f\xE4");
  RFTextPageBreaks = false;
  EXPECT_EQ(Text(true).substr(0, 4), AnsiString("\xFF\xFE-\0", 4));
}

TEST_F(RFData, TextWithBreaks) {
  struct Case {
    const char* text;
    int paragraphs;
  };
  for (const Case& c : {Case{"a\r\nb", 2}, Case{"a\n\rb", 2}, Case{"a\r\rb", 3}, Case{"a\x0b" "b", 1}}) {
    doc_.Clear();
    ASSERT_TRUE(doc_.AddTextWithBreaks(c.text, 0, 0, 0, {}));
    int paragraphs = 0;
    for (int i = 0; i < doc_.ItemCount(); ++i) paragraphs += doc_.IsParaStart(i);
    EXPECT_EQ(paragraphs, c.paragraphs) << c.text;
  }
  doc_.Clear();
  style_.SpacesInTab = 0;  // tabs become tab items
  ASSERT_TRUE(doc_.AddTextWithBreaks("a\tb\fc", 0, 0, 0, {}));
  ASSERT_EQ(doc_.ItemCount(), 4);
  EXPECT_EQ(doc_.GetItem(1)->StyleNo, rfsTab);
  EXPECT_TRUE(doc_.GetItem(3)->GetNewPageBefore());
  EXPECT_EQ(Text(), "a\tb\r\nc");
}

TEST_F(RFData, Checkpoints) {
  EXPECT_EQ(doc_.AddNamedCheckpoint("one", false, {}), 0);
  EXPECT_EQ(doc_.AddNamedCheckpoint("two", false, {}), 0);  // the first one is still pending
  doc_.AddRawText("a", 0, 0);
  ASSERT_TRUE(doc_.GetItem(0)->Checkpoint);
  EXPECT_EQ(doc_.GetItem(0)->Checkpoint->Name, "one");
  doc_.AddRawText("b", 0, 0);
  doc_.AddNamedCheckpoint("three", true, {});
  doc_.AddRawText("c", 0, 0);
  EXPECT_EQ(doc_.FindCheckpointBefore(2), doc_.FirstCheckpoint);
  EXPECT_EQ(doc_.LastCheckpoint->Name, "three");
  EXPECT_EQ(doc_.CheckpointCount, 2);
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
  EXPECT_EQ(r->AsText(0, &doc_, false), "-");
  r->LineWidth = 2;
  EXPECT_EQ(r->AsText(3, &doc_, false), "===");
  EXPECT_TRUE(r->ReadRFFHeaderParams("255 1 3", &doc_, false));
  EXPECT_EQ(r->Color, 255);
  EXPECT_EQ(r->Style, 1);
  EXPECT_EQ(r->LineWidth, 3);
  EXPECT_FALSE(r->ReadRFFHeaderParams("255 1", &doc_, false));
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

}  // namespace
}  // namespace qz
