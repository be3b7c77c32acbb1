#include "richtext/model/RFRTFExport.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFUnicode.h"

#include "platform/richedit/RichEditMessages.h"
#include "platform/richedit/Rtf.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class TLinkDocument : public TRFDocument {
 public:
  using TRFDocument::TRFDocument;
  void SaveRTFExtra(int area, TObject*, int, int, bool, AnsiString& code) override {
    code = area == 5 ? HeaderCode : AnsiString();
  }
  AnsiString HeaderCode;
  void GetItemHintForHTML(int, int, int, AnsiString& target, AnsiString& extras) override {
    target = "#top";
    extras.clear();
  }
};

class RFRTFExport : public ::testing::Test {
 protected:
  RFRTFExport() : style_(nullptr), doc_(&style_) {
    RFRegisterItemClasses();
    RFPixelsPerInchOverride = 96;
    TFontInfo* bold = style_.TextStyles()->Add();  // bold red Unicode
    bold->Style = {fsBold};
    bold->Color = clRed;
    bold->Unicode = true;
    boldNo_ = style_.TextStyles()->Count() - 1;
    style_.TextStyles()->Add()->Jump = true;
    jumpNo_ = style_.TextStyles()->Count() - 1;
  }
  ~RFRTFExport() override { RFPixelsPerInchOverride = 0; }
  AnsiString Rtf() {
    TStringStream st;
    EXPECT_TRUE(doc_.SaveRTFToStream(&st, clNone));
    return st.DataString();
  }
  TRFStyle style_;
  TLinkDocument doc_;
  int boldNo_ = 0, jumpNo_ = 0;
};

TEST_F(RFRTFExport, OneParagraph) {
  doc_.AddRawText("abc", 0, 0);
  const AnsiString rtf = Rtf();
  const std::size_t body = rtf.find("\r\n\\pard");
  ASSERT_NE(body, AnsiString::npos);
  EXPECT_EQ(rtf.substr(0, 37), "{\\rtf1\\ansi\\ansicpg1252\\uc0\\deff0\\def");
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil Arial;}"), AnsiString::npos);
  EXPECT_EQ(rtf.substr(body), "\r\n\\pard\\fi0\\li0\\ql\\ri0\\sb0\\sa0\\itap0 \\plain \\f0\\fs20 abc\\par}");
}

TEST_F(RFRTFExport, TheRichEditReadsItBack) {
  doc_.AddNamedCheckpoint("top", false, {});
  doc_.AddRawText("plain {x}", 0, 0);
  doc_.AddRawText(RFWideStringToRawUnicode(u" \u0416\u9000"), boldNo_, -1);
  doc_.AddRawText("second", 0, 0);
  doc_.AddRawText("link", jumpNo_, -1);
  TCustomRFItemInfo* tab = CreateRichFlowItem(rfsTab, &doc_);
  tab->ParaNo = -1;
  doc_.AddItem("", tab);
  doc_.AddItem("", CreateRichFlowItem(rfsBreak, &doc_));
  doc_.AddRawText("last", 0, 0);
  const AnsiString rtf = Rtf();
  EXPECT_NE(rtf.find("{\\*\\bkmkstart top}{\\*\\bkmkend top}"), AnsiString::npos);
  EXPECT_NE(rtf.find("{\\field{\\*\\fldinst HYPERLINK \\\\l \"top\"}{\\fldrslt "), AnsiString::npos);
  EXPECT_NE(rtf.find("\\pard\\plain\\fs6\\brdrb\\brdrs\\brdrw15\\brdrcf0\\par\\pard"), AnsiString::npos);
  EXPECT_NE(rtf.find("\\u36864"), AnsiString::npos);  // above U+7FFF unsigned
  const ReadResult read = ReadRtf(rtf, CharFormat());
  ASSERT_FALSE(read.failed);
  const std::u16string& chars = read.text.Chars();
  EXPECT_NE(chars.find(u"plain {x} \u0416\u9000"), std::u16string::npos);
  EXPECT_NE(chars.find(u"second"), std::u16string::npos);
  EXPECT_NE(chars.find(u"link\t"), std::u16string::npos);
  EXPECT_GE(read.text.ParagraphCount(), 4);
  const int bold = static_cast<int>(chars.find(u"\u0416"));
  EXPECT_TRUE(read.text.CharFormatAt(bold).effects & CFE_BOLD);
  EXPECT_EQ(read.text.CharFormatAt(bold).color, RGB(255, 0, 0));
  EXPECT_EQ(read.text.CharFormatAt(0).face, "Arial");
}

TEST_F(RFRTFExport, ColourTableStartsWithTheFixedColoursAndTheHeaderTakesExtraCode) {
  TFontInfo* brown = style_.TextStyles()->Add();
  brown->Color = 0x123456;
  doc_.AddRawText(RFWideStringToRawUnicode(u"red "), boldNo_, 0);
  doc_.AddRawText("brown", style_.TextStyles()->Count() - 1, -1);
  doc_.HeaderCode = "{\\*\\generator test}";
  const AnsiString rtf = Rtf();
  EXPECT_NE(rtf.find("{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;"),
            AnsiString::npos);
  EXPECT_NE(rtf.find("\\red192\\green192\\blue192;\\red86\\green52\\blue18;"), AnsiString::npos);
  EXPECT_NE(rtf.find("\\cf6"), AnsiString::npos);  // red is one of the fixed colours
  // on a line of its own after the list tables' empty line
  EXPECT_NE(rtf.find("\r\n{\\*\\generator test}\r\n\r\n\\pard"), AnsiString::npos);
  const ReadResult read = ReadRtf(rtf, CharFormat());
  ASSERT_FALSE(read.failed);
  const std::u16string& chars = read.text.Chars();
  EXPECT_EQ(read.text.CharFormatAt(static_cast<int>(chars.find(u"red"))).color, RGB(255, 0, 0));
  EXPECT_EQ(read.text.CharFormatAt(static_cast<int>(chars.find(u"brown"))).color, RGB(0x56, 0x34, 0x12));
}

TEST_F(RFRTFExport, FontTableAndTwips) {
  TRFRTFFontTable table;
  EXPECT_EQ(RFAddFontToTable(table, "Arial", 0), 0);
  EXPECT_EQ(RFAddFontToTable(table, "arial", 0), 0);
  EXPECT_EQ(RFAddFontToTable(table, "Arial", 204), 1);
  EXPECT_EQ(RFFindFontInTable(table, "Tahoma", 0), -1);
  EXPECT_DOUBLE_EQ(RFGetTwipsPerPixel(), 15.0);
  TRFDocument empty(&style_);
  TStringStream st;
  EXPECT_TRUE(empty.SaveRTFToStream(&st, clNone));
  EXPECT_EQ(st.Size(), 0);
}

}  // namespace
}  // namespace qz
