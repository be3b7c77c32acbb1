/*
 * Checks label items and the sequence fields that number themselves, from their texts and records
 * to HTML, RTF, measuring and drawing. A sequence field gets its text when it enters the document,
 * and inserting or deleting one renumbers the others, so the tests change the document first and
 * then read the texts back in order. The fixture's helpers add fields, collect their texts and
 * save the document.
 */
#include "richtext/model/RFLabelItems.h"

#include "richtext/model/DLines.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFHTMLExport.h"

#include <gtest/gtest.h>

#include <tuple>

namespace qz {
namespace {

class RFLabelItems : public ::testing::Test {
 protected:
  RFLabelItems() : style_(nullptr), doc_(&style_) {
    RFRegisterItemClasses();
    doc_.RFFOptions = 0;
  }
  TRFSeqItemInfo* AddSeq(const char* name, bool reset = false, Integer startFrom = 0,
                         TRFSeqType type = rfseqDecimal) {
    TRFSeqItemInfo* seq = TRFSeqItemInfo::CreateSeq(&doc_, name, type, 0, startFrom, reset);
    // Paragraph number -1 makes the field continue the paragraph of the item before it.
    seq->ParaNo = -1;
    doc_.AddItem("", seq);
    return seq;
  }
  std::vector<AnsiString> SeqTexts() {
    std::vector<AnsiString> texts;
    for (int i = 0; i < doc_.ItemCount(); ++i)
      if (auto* seq = dynamic_cast<TRFSeqItemInfo*>(doc_.GetItem(i))) texts.push_back(seq->LabelText);
    return texts;
  }
  AnsiString Save() {
    TStringStream st;
    EXPECT_TRUE(doc_.SaveRFFToStream(&st, nullptr));
    return st.DataString();
  }
  TRFStyle style_;
  TRFDocument doc_;
};

using Texts = std::vector<AnsiString>;

TEST_F(RFLabelItems, SequencesNumberInDocumentOrder) {
  doc_.AddRawText("x", 0, 0);
  AddSeq("Figure");
  AddSeq("Table");
  AddSeq("figure");
  // Names match without regard to case, so this is the third field of one sequence. Its reset puts
  // 10 where 3 would come, and the next field goes on with 11.
  AddSeq("FIGURE", true, 10);
  TRFSeqItemInfo* last = AddSeq("Figure");
  EXPECT_EQ(SeqTexts(), (Texts{"1", "1", "2", "10", "11"}));
  // a field inserted before the others, one taken out
  int at = 1;
  TRFSeqItemInfo* first = TRFSeqItemInfo::CreateSeq(&doc_, "figure", rfseqDecimal, 0, 0, false);
  first->ParaNo = -1;
  doc_.InsertItemObject(at, "", first);
  // The new field takes 1 and moves the two figures after it to 2 and 3. The reset at 10 keeps the
  // change from going further, and Table counts apart.
  EXPECT_EQ(SeqTexts(), (Texts{"1", "2", "1", "3", "10", "11"}));
  doc_.DeleteItems(1, 1);
  EXPECT_EQ(SeqTexts(), (Texts{"1", "1", "2", "10", "11"}));
  // The list holds the fields of all names together, so the last of five has index 4.
  EXPECT_EQ(last->ListIndex, 4);
  EXPECT_EQ(doc_.GetSeqList(false)->Count(), 5);
  doc_.Clear();
  EXPECT_EQ(doc_.GetSeqList(false), nullptr);
}

// Texts and labels in a jump style answer whether it has a hover effect (query 4).
TEST_F(RFLabelItems, JumpsWithAHoverEffect) {
  TFontInfo* jump = style_.TextStyles()->Add();
  jump->Jump = true;
  const int jumpNo = style_.TextStyles()->Count() - 1;
  ASSERT_FALSE(style_.IsStyleHoverSensitive(jumpNo));
  TRFLabelItemInfo* label = TRFLabelItemInfo::CreateLabel(&doc_, "label", jumpNo);
  doc_.AddItem("", label);
  doc_.AddRawText("link", jumpNo, 0);
  TCustomRFItemInfo* text = doc_.GetItem(1);
  EXPECT_FALSE(label->QueryBoolInContext(4, &style_));
  EXPECT_FALSE(text->QueryBoolInContext(4, &style_));
  // The items are already in the document: their answer follows the style as it is now.
  jump->HoverUnderlineColor = clRed;
  EXPECT_TRUE(label->QueryBoolInContext(4, &style_));
  EXPECT_TRUE(text->QueryBoolInContext(4, &style_));
  jump->Jump = false;  // a hover effect without a jump
  EXPECT_FALSE(label->QueryBoolInContext(4, &style_));
  EXPECT_FALSE(text->QueryBoolInContext(4, &style_));
}

TEST_F(RFLabelItems, NumberTexts) {
  // An empty format gives the bare number. Letters go on after z with two: 28 is 26 + 2, which
  // gives "ab".
  struct Case {
    TRFSeqType type;
    const char* format;
    Integer counter;
    const char* text;
  } cases[] = {
      {rfseqUpperRoman, "", 14, "XIV"},  {rfseqUpperRoman, "(%s)", 14, "(XIV)"}, {rfseqLowerRoman, "", 4, "iv"},
      {rfseqLowerAlpha, "", 28, "ab"},   {rfseqUpperAlpha, "", 1, "A"},        {rfseqDecimal, "%s.", 7, "7."},
      {rfseqDecimal, "Fig. %d", 7, "Fig. %d"},  // a format that cannot take the text stands as it is
  };
  for (const Case& c : cases) {
    TRFSeqItemInfo seq;
    seq.SetNumberType(c.type);
    seq.FormatString = c.format;
    EXPECT_EQ(seq.FormatNumberText(c.counter), c.text) << c.format << " " << c.counter;
  }
  // This field never enters the document, so the test has to free it.
  std::unique_ptr<TRFSeqItemInfo> unnamed(TRFSeqItemInfo::CreateSeq(&doc_, "", rfseqDecimal, 0, 0, false));
  EXPECT_EQ(unnamed->SeqName, "trichflow");
}

TEST_F(RFLabelItems, RecordsReadBackByteForByte) {
  TRFLabelItemInfo* label = TRFLabelItemInfo::CreateLabel(&doc_, "a\r\nb", 1);
  label->MinWidth = 80;
  label->Alignment = 2;
  label->ProtectTextStyleNo = true;
  label->Hint = "h";
  doc_.AddItem("lab", label);
  TRFSeqItemInfo* seq = AddSeq("Tab le", true, 5, rfseqLowerAlpha);
  seq->FormatString = "[%s]";
  const AnsiString rff = Save();
  // The header's second number counts the lines that follow: 7 for the label, 10 for the field.
  // The line break inside the label is written as bytes 1 and 2, which keeps the text on one line.
  // The literal is split before "b" because the compiler would read \x02b as one escape.
  EXPECT_EQ(rff, "-8 1 3\r\n"
                 "-200 7 0 0 0 0 0\r\n"
                 "a\x01\x02" "b\r\n"
                 "1\r\n"
                 "80\r\n"
                 "2\r\n"
                 "protect\r\n"
                 "lab\r\n"
                 "hint=h\r\n"
                 "-202 10 -1 1 0 0 0\r\n"
                 "Tab le\r\n"
                 "1\r\n"
                 "1\r\n"
                 "5\r\n"
                 "0\r\n"
                 "0\r\n"
                 "0\r\n"
                 "no-protect\r\n"
                 "\r\n"
                 "[%s]\r\n");
  TStringStream in(rff);
  ASSERT_TRUE(doc_.LoadRFFFromStream(&in, nullptr));
  auto* read = dynamic_cast<TRFSeqItemInfo*>(doc_.GetItem(1));
  ASSERT_TRUE(read);
  // The record holds the start 5, the letter type and the format "[%s]" but not the finished text;
  // the fifth letter is e.
  EXPECT_EQ(read->LabelText, "[e]");  // numbered when it entered the document
  EXPECT_TRUE(static_cast<TRFLabelItemInfo*>(doc_.GetItem(0))->ProtectTextStyleNo);
  EXPECT_EQ(Save(), rff);
  // any word but "protect" clears the protection
  TStringStream other("-8 1 3\r\n-200 6 0 0 0 0 0\r\nt\r\n0\r\n0\r\n0\r\nprotected\r\n\r\n");
  ASSERT_TRUE(doc_.LoadRFFFromStream(&other, nullptr));
  EXPECT_FALSE(static_cast<TRFLabelItemInfo*>(doc_.GetItem(0))->ProtectTextStyleNo);
  // a number type the sequence field does not have fails the read
  for (const char* type : {"5\r\n", "8\r\n"}) {
    AnsiString bad = rff;
    // The name and its line end take 8 characters, so the 3 replaced ones are the type line, and
    // the record keeps its line count.
    bad.replace(bad.find("Tab le\r\n1\r\n") + 8, 3, type);
    TStringStream badIn(bad);
    EXPECT_FALSE(doc_.LoadRFFFromStream(&badIn, nullptr)) << type;
  }
}

TEST_F(RFLabelItems, HtmlRtfTextAndSize) {
  TRFLabelItemInfo* label = TRFLabelItemInfo::CreateLabel(&doc_, "a<b  \xE4", 0);
  doc_.AddItem("", label);
  TStringStream html;
  label->SaveToHTML(&html, &doc_, false, rfsoUTF8, {});
  // The first of the two spaces becomes nbsp, as HTML would otherwise collapse the pair into one.
  EXPECT_EQ(html.DataString(), "a&lt;b&nbsp; \xC3\xA4");
  EXPECT_EQ(label->AsText(0, &doc_, false), "a<b  \xE4");
  TRFSeqItemInfo* seq = AddSeq("Table", true, 5, rfseqLowerAlpha);
  TStringStream rtf;
  seq->SaveRTF(&rtf, &doc_, nullptr, 0, 15);
  // RTF needs a backslash doubled to stand for itself, and the C++ literal doubles each again.
  EXPECT_EQ(rtf.DataString(),
            "{\\field{\\*\\fldinst {SEQ Table \\\\* alphabetic \\\\r 5 \\\\* MERGEFORMAT }}{\\fldrslt {e}}}");
  label->LabelText = "";
  // The text was assigned directly, so the stored size is dropped by hand to have the label
  // measured again.
  label->SizeValid = false;
  label->SetMinWidth(80);
  EXPECT_EQ(label->GetImageWidth(nullptr), 80);
  EXPECT_GT(label->GetImageHeight(nullptr), 0);
}

// A label whose text style is outside the style sheet has size 0 at every resolution and draws nothing,
// on the screen or on paper.
TEST_F(RFLabelItems, AStyleOutsideTheStyleSheetGivesSizeZeroAndDrawsNothing) {
  TRFLabelItemInfo* label = TRFLabelItemInfo::CreateLabel(&doc_, "abc", 7);
  doc_.AddItem("", label);
  TBitmap bitmap;
  bitmap.SetSize(40, 20);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Brush()->SetColor(clWhite);
  canvas->FillRect(TRect{0, 0, 40, 20});
  const TRFScreenDeviceRes twice{96, 96, 192, 192};
  for (const TRFScreenDeviceRes* res : {static_cast<const TRFScreenDeviceRes*>(nullptr), &twice}) {
    TRFDrawLineInfo d(0, 0, 0, false, 5, 5);
    // Starting at -1 shows that the call itself sets the descent to 0.
    Integer descent = -1, xShift = -1;
    label->MeasureForDocument(100, &d, 0, 0, descent, xShift, res, &doc_, canvas, false);
    EXPECT_EQ(std::tuple(d.Width, d.Height, descent), std::tuple(0, 0, 0)) << (res ? "192" : "96");
  }
  TRFDrawLineInfo d;
  EXPECT_EQ(label->MeasureTextWidth(canvas, &d, &doc_), 0);
  // Paint and Print share the white bitmap, so one scan checks both, including a selection
  // background.
  label->Paint(0, 0, &d, &style_, rfidsSelected, canvas);
  label->Print(canvas, 0, 0, 0, false, false, twice, nullptr, &d, 0, rfcmColor, &doc_);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 20; ++y) ASSERT_EQ(canvas->Pixels(x, y), clWhite) << x << "," << y;
}

}  // namespace
}  // namespace qz
