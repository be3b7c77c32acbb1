/*
 * Exercises the RTF export of a small document, both by searching the written text for exact codes
 * and by feeding it to ReadRtf and looking at the characters and formats that come back. The
 * fixture holds one style component and one document; a test fills the document, may set its
 * options, then calls Rtf(), which writes everything to a new string stream. Some tests export the
 * same document twice and compare the results.
 */
#include "richtext/model/RFRTFExport.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFUnicode.h"

#include "platform/richedit/RichEditMessages.h"
#include "platform/richedit/Rtf.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace qz {
namespace {

class TLinkDocument : public TRFDocument {
 public:
  using TRFDocument::TRFDocument;
  // Overwrites code on each call: area 5 gets HeaderCode, the others get a tag only while
  // TagStyles is on. Area 1 with indexes -1 and 0 in the style sheet gives {\x1_-1_0s}; outside
  // the style sheet the tag has no s.
  void SaveRTFExtra(int area, TObject*, int index1, int index2, bool inStyleSheet, AnsiString& code) override {
    code = area == 5 ? HeaderCode : AnsiString();
    if (area != 5 && TagStyles)
      code = "{\\x" + std::to_string(area) + "_" + std::to_string(index1) + "_" + std::to_string(index2) +
             (inStyleSheet ? "s}" : "}");
  }
  AnsiString HeaderCode;
  bool TagStyles = false;
  void GetItemHintForHTML(int, TCustomRFData*, int, int, AnsiString& target, AnsiString& extras) override {
    target = "#top";
    extras.clear();
  }
};

class RFRTFExport : public ::testing::Test {
 protected:
  RFRTFExport() : style_(nullptr), doc_(&style_) {
    RFRegisterItemClasses();
    // At 96 pixels per inch a pixel is 1440 / 96 = 15 twips, so the expected codes don't depend on
    // the screen. The destructor puts back 0, because the override outlives the fixture.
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
    // A function that returns a value can't use the ASSERT macros, so a failed save is reported
    // here and the text is still returned.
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
  // The comparison runs to the end of the text, so nothing may follow the closing brace. \fs
  // counts half points, so \fs20 is 10 points.
  EXPECT_EQ(rtf.substr(body), "\r\n\\pard\\fi0\\li0\\ql\\ri0\\sb0\\sa0\\itap0 \\plain \\f0\\fs20 abc\\par}");
}

TEST_F(RFRTFExport, TheRichEditReadsItBack) {
  doc_.AddNamedCheckpoint("top", false, {});
  doc_.AddRawText("plain {x}", 0, 0);
  // Paragraph number -1 continues the paragraph begun by the line above, while 0 starts a new one;
  // the text read back is therefore expected in one piece.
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
  // The field code holds \\l because a backslash inside RTF text must itself be escaped; a reader
  // sees \l "top".
  EXPECT_NE(rtf.find("{\\field{\\*\\fldinst HYPERLINK \\\\l \"top\"}{\\fldrslt "), AnsiString::npos);
  EXPECT_NE(rtf.find("\\pard\\plain\\fs6\\brdrb\\brdrs\\brdrw15\\brdrcf0\\par\\pard"), AnsiString::npos);
  // 0x9000 is 36864; the signed 16-bit form of the same value would be -28672.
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

// A document that starts with an item other than text keeps its last empty paragraph.
TEST_F(RFRTFExport, TheLastEmptyParagraphIsWrittenWhateverComesFirst) {
  // Counts \par but not \pard, which shares its first four characters: "\pard a\par}" gives 1.
  const auto paragraphs = [](const AnsiString& rtf) {
    int n = 0;
    for (std::size_t at = rtf.find("\\par"); at != AnsiString::npos; at = rtf.find("\\par", at + 1))
      n += rtf.compare(at, 5, "\\pard") != 0;
    return n;
  };
  doc_.AddItem("", CreateRichFlowItem(rfsBreak, &doc_));
  doc_.AddRawText("a", 0, 0);
  const int before = paragraphs(Rtf());
  doc_.AddRawText("", 0, 0);
  EXPECT_EQ(paragraphs(Rtf()), before + 1);
}

TEST_F(RFRTFExport, ColourTableStartsWithTheFixedColoursAndTheHeaderTakesExtraCode) {
  TFontInfo* brown = style_.TextStyles()->Add();
  // The value holds blue, green and red from the high byte to the low one, so it is written as red
  // 0x56 = 86, green 0x34 = 52, blue 0x12 = 18.
  brown->Color = 0x123456;
  doc_.AddRawText(RFWideStringToRawUnicode(u"red "), boldNo_, 0);
  doc_.AddRawText("brown", style_.TextStyles()->Count() - 1, -1);
  doc_.HeaderCode = "{\\*\\generator test}";
  const AnsiString rtf = Rtf();
  // The empty entry before the first semicolon has index 0, so black is 1 and blue is 2. A style
  // colour that is not among the fixed ones is appended after them.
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

TEST_F(RFRTFExport, StylesTakeExtraCodeInTheStyleSheetAndAtEachUse) {
  TRFListInfo* list = style_.ListStyles()->Add();
  list->Levels()->Add();
  list->Levels()->Add();
  style_.ParaStyles()->GetItem(0)->StyleName = "Body";
  style_.TextStyles()->GetItem(0)->StyleName = "Plain";
  doc_.RTFOptions = rfrtfSaveStyleSheet;
  doc_.AddItem("", TRFMarkerItemInfo::CreateMarker(&doc_, 0, 0, 1, false));
  doc_.AddRawText("abc", 0, -1);
  const AnsiString plain = Rtf();
  doc_.TagStyles = true;
  const AnsiString rtf = Rtf();
  const std::size_t sheet = rtf.find("{\\stylesheet"), lists = rtf.find("{\\*\\listtable");
  // In the tags, area 0 is a text style, 1 a paragraph style and 2 a list. The first index is the
  // list level, or -1 where the code belongs to the whole style, and the second is the style
  // number.
  struct Case {
    const char* code;  // area_index1_index2, "s" in the style sheet
    const char* after;
    std::size_t from, to;  // where it must stand
  } cases[] = {
      {"{\\x1_-1_0s}", " Body;}", sheet, lists},
      {"{\\x0_-1_0s}", " Plain;}", sheet, lists},
      {"{\\x2_-1_0s}", "\r\n{\\listlevel", lists, rtf.size()},
      {"{\\x2_0_0s}", "}\r\n{\\listlevel", lists, rtf.size()},
      {"{\\x2_8_0s}", "}\r\n\\listid", lists, rtf.size()},  // the last level stands in up to 9
      {"{\\x1_-1_0}", " ", lists, rtf.size()},
      {"{\\x0_-1_0}", " abc", lists, rtf.size()},
  };
  for (const Case& c : cases) {
    const std::size_t at = rtf.find(AnsiString(c.code) + c.after);
    EXPECT_TRUE(at != AnsiString::npos && at > c.from && at < c.to) << c.code;
  }
  AnsiString stripped = rtf;
  for (std::size_t p = stripped.find("{\\x"); p != AnsiString::npos; p = stripped.find("{\\x", p))
    stripped.erase(p, stripped.find('}', p) + 1 - p);
  // the tags are all that was added (the list identifiers are drawn anew)
  const auto ids = [](AnsiString s) {
    // \listid4711} becomes \listid}: the word stays, so its place and count are still compared.
    for (const char* word : {"\\listtemplateid", "\\listid"})
      for (std::size_t p = s.find(word); p != AnsiString::npos; p = s.find(word, p + 1)) {
        std::size_t e = p + std::strlen(word);
        while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
        s.erase(p + std::strlen(word), e - p - std::strlen(word));
      }
    return s;
  };
  EXPECT_EQ(ids(stripped), ids(plain));
}

TEST_F(RFRTFExport, FontTableAndTwips) {
  TRFRTFFontTable table;
  // A font is found by its name without regard to case together with the third argument, so arial
  // reuses entry 0 and 204 makes entry 1.
  EXPECT_EQ(RFAddFontToTable(table, "Arial", 0), 0);
  EXPECT_EQ(RFAddFontToTable(table, "arial", 0), 0);
  EXPECT_EQ(RFAddFontToTable(table, "Arial", 204), 1);
  EXPECT_EQ(RFFindFontInTable(table, "Tahoma", 0), -1);
  EXPECT_DOUBLE_EQ(RFGetTwipsPerPixel(), 15.0);
  TRFDocument empty(&style_);
  TStringStream st;
  EXPECT_TRUE(empty.SaveRTFToStream(&st, clNone));
  // An empty document saves successfully but writes not even a header.
  EXPECT_EQ(st.Size(), 0);
}

}  // namespace
}  // namespace qz
