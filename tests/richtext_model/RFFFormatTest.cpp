#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFItems.h"

#include "richtext/model/RFUnicode.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using namespace std::string_literals;

class RFFFormat : public ::testing::Test {
 protected:
  RFFFormat() : style_(nullptr), doc_(&style_) {
    RFRegisterItemClasses();
    style_.TextStyles()->Add()->Unicode = true;
    unicode_ = style_.TextStyles()->Count() - 1;
    doc_.RFFOptions = 0;
  }
  // A checkpoint, two paragraphs of one style, a rule, a tab with a hint and a Unicode text continuing it.
  void Fill(TRFDocument& doc) {
    doc.AddNamedCheckpoint("cp", true, {});
    doc.AddRawText("Hello", 0, 0);
    doc.AddRawText("World", 0, 0);
    TCustomRFItemInfo* rule = CreateRichFlowItem(rfsBreak, &doc);
    doc.AddItem("", rule);
    TCustomRFItemInfo* tab = CreateRichFlowItem(rfsTab, &doc);
    tab->ParaNo = -1;
    tab->Hint = "h";
    doc.AddItem("", tab);
    doc.AddRawText(RFWideStringToRawUnicode(u"\u00E4"), unicode_, -1);
  }
  static AnsiString Save(TRFDocument& doc, TRFLayoutInfo* layout = nullptr) {
    TStringStream st;
    EXPECT_TRUE(doc.SaveRFFToStream(&st, layout));
    return st.DataString();
  }
  static bool Load(TRFDocument& doc, const AnsiString& rff, TRFLayoutInfo* layout = nullptr) {
    TStringStream st(rff);
    return doc.LoadRFFFromStream(&st, layout);
  }
  TRFStyle style_;
  TRFDocument doc_;
  int unicode_ = 0;  // the Unicode text style
};

TEST_F(RFFFormat, GoldenText) {
  Fill(doc_);
  EXPECT_EQ(Save(doc_),
            AnsiString("-8 1 3\r\n") +
            "-2 1 0 0 0 0 1 0\r\n"
            "cp\r\n"
            "0 2 0 0 0 0\r\n"
            "Hello\r\n"
            "World\r\n"
            "-1 0 0 0 0 0 536870911 0 1\r\n"
            "-12 1 0 0 0 0 0\r\n"
            "hint=h\r\n" +
                std::to_string(unicode_) + " 1 -1 9 3 0\r\n"
            "E400\r\n");
}

TEST_F(RFFFormat, LoadThenSaveGivesTheSameBytes) {
  Fill(doc_);
  doc_.GetDocProperties()->Add("author=me\r\nand you");
  TRFLayoutInfo layout;
  layout.LeftMargin = 5;
  layout.MaxTextWidth = 300;
  for (TRFFOptions binary : {TRFFOptions{0}, rffoSaveBinary}) {
    doc_.RFFOptions = static_cast<TRFFOptions>(binary | rffoSaveTextStyles | rffoSaveParaStyles | rffoSaveLayout |
                                               rffoLoadLayout | rffoSaveDocProperties | rffoLoadDocProperties);
    const AnsiString rff = Save(doc_, &layout);
    TRFStyle style(nullptr);
    TRFDocument copy(&style);
    copy.RFFOptions = doc_.RFFOptions;
    TRFLayoutInfo read;
    ASSERT_TRUE(Load(copy, rff, &read)) << binary;
    EXPECT_EQ(copy.RFFWarnings, 0);
    EXPECT_TRUE(read.WasRead);
    EXPECT_EQ(read.MaxTextWidth, 300);
    EXPECT_EQ(copy.ItemCount(), 5);
    EXPECT_TRUE(style.TextStyles()->GetItem(unicode_)->Unicode);
    EXPECT_EQ(copy.GetItem(0)->Checkpoint->Name, "cp");
    EXPECT_TRUE(copy.GetItem(0)->Checkpoint->RaiseEvent);
    EXPECT_EQ(copy.GetItem(3)->Hint, "h");
    EXPECT_EQ(copy.GetDocProperties()->Strings(0), "author=me\r\nand you");
    EXPECT_EQ(Save(copy, &read), rff) << binary;
  }
  // the binary form ends a Unicode line with U+2029
  EXPECT_NE(Save(doc_, &layout).find("\xE4\0\x29\x20"s), AnsiString::npos);
}

TEST_F(RFFFormat, EdgeCases) {
  EXPECT_EQ(Save(doc_), "");
  EXPECT_TRUE(Load(doc_, ""));
  EXPECT_EQ(doc_.ItemCount(), 0);
  // unknown kinds are skipped with their lines
  ASSERT_TRUE(Load(doc_, "-8 1 3\r\n-150 3 0 0 0 0\r\na\r\nb\r\nc\r\n0 1 0 0 0 0\r\nx\r\n"));
  ASSERT_EQ(doc_.ItemCount(), 1);
  EXPECT_EQ(doc_.GetItem(0)->ItemText, "x");
  // style 999 of a style sheet with 2 text styles
  const AnsiString bad = "-8 1 3\r\n999 1 0 0 0 0\r\ny\r\n";
  EXPECT_FALSE(Load(doc_, bad));
  EXPECT_EQ(doc_.RFFWarnings, rffwUnknownStyles);
  doc_.RFFOptions = rffoConvUnknownStylesToZero;
  ASSERT_TRUE(Load(doc_, bad));
  EXPECT_EQ(doc_.GetItem(0)->StyleNo, 0);
  // UTF-8 names and hints
  ASSERT_TRUE(Load(doc_, "-8 1 3 1\r\n0 1 0 0 0 0 \"\xC3\xA4\"\r\nz\r\n"));
  EXPECT_EQ(doc_.GetItem(0)->Hint, "\xE4");
  // a text in a Unicode style is converted
  ASSERT_TRUE(Load(doc_, "-8 1 3\r\n" + std::to_string(unicode_) + " 1 0 0 0 0\r\n\xE4\r\n"));
  EXPECT_EQ(doc_.GetItem(0)->ItemText, RFWideStringToRawUnicode(u"\u00E4"));
  EXPECT_EQ(doc_.RFFWarnings, rffwConvToUnicode);
  // a binary length past the end fails, the items read so far stay
  ASSERT_FALSE(Load(doc_, "-8 1 3\r\n0 1 0 0 0 0\r\nq\r\n-9 2 0 0 2 0 1\r\nx\r\n\xFF\xFF\0\0ab"s));
  EXPECT_EQ(doc_.ItemCount(), 1);
  // a record cut short fails
  EXPECT_FALSE(Load(doc_, "-8 1 3\r\n0 3 0 0 0 0\r\na\r\n"));
  // a pending checkpoint after a whole non-text item is written last
  doc_.Clear();
  doc_.AddItem("", CreateRichFlowItem(rfsBreak, &doc_));
  doc_.AddNamedCheckpoint("end", false, {});
  const AnsiString trailing = Save(doc_);
  EXPECT_EQ(trailing.substr(trailing.size() - 23), "-2 1 0 0 0 0 0 0\r\nend\r\n");
  ASSERT_TRUE(Load(doc_, trailing));
  ASSERT_TRUE(doc_.PendingCheckpoint);
  EXPECT_EQ(doc_.PendingCheckpoint->Name, "end");
}

TEST_F(RFFFormat, LayoutBlock) {
  TRFLayoutInfo layout;
  const Integer shortFull[] = {0, 16};
  EXPECT_THROW(layout.LoadFromBinary(AnsiString(reinterpret_cast<const char*>(shortFull), 8)), ERichFlowError);
  const Integer withoutMargins[] = {1, 20, 1, 0, 2, 3, 99};
  layout.LoadFromBinary(AnsiString(reinterpret_cast<const char*>(withoutMargins), sizeof withoutMargins));
  EXPECT_EQ(layout.FirstParaCut, 1);
  EXPECT_EQ(layout.CutParaListNo, 2);
  EXPECT_EQ(layout.CutParaLevel, 3);
  TStringStream st;
  layout.SaveToStream(&st, true, false);
  EXPECT_EQ(st.Size(), 4 + 8 + 25 + 16);
}

}  // namespace
}  // namespace qz
