// RTF written by a word processor (see tools/make-rtf-fixtures) imports with its text, styles and items.
#include "richtext/tables/rtf/RFRTF.h"

#include "RFImportFixture.h"

#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/model/RFUnicode.h"

#include "platform/rtl/Cp1252.h"

namespace qz {
namespace {

class RFRTFFixtures : public RFImportFixture {
 protected:
  void ReadFile(const std::string& path) {
    TMemoryStream file;
    file.LoadFromFile(path);
    int index = 0;
    ASSERT_EQ(props_.InsertFromStream(&file, &doc_, index), rtf_err_OK) << path;
  }
  // The paragraphs' texts as UTF-8, list markers and other items left out.
  static std::vector<std::string> Paragraphs(TCustomRFData& doc) {
    std::vector<std::string> out;
    for (int i = 0; i < doc.ItemCount(); ++i) {
      TCustomRFItemInfo* item = doc.GetItem(i);
      if (out.empty() || item->StartsParagraph()) out.emplace_back();
      if (item->StyleNo < 0) continue;
      const AnsiString& text = doc.Items()->GetItemText(i);
      out.back() += item->IsUnicode() ? RFWideStringToUtf8(RFRawUnicodeToWideString(text))
                                      : AnsiToUtf8(text);
    }
    return out;
  }
  int Find(const std::string& text) {
    for (int i = 0; i < doc_.ItemCount(); ++i)
      if (doc_.GetItem(i)->StyleNo >= 0 && doc_.Items()->GetItemText(i) == text) return i;
    return -1;
  }
  TFontInfo& TextStyleOf(int i) { return *style_.TextStyles()->GetItem(doc_.GetItem(i)->StyleNo); }
};

TEST_F(RFRTFFixtures, WriterDocument) {
  TRFDocument header(&style_), footer(&style_);
  props_.HeaderData = &header;
  props_.FooterData = &footer;
  props_.TextStyleMode = props_.ParaStyleMode = rfrsAddIfNeeded;
  ReadFile(QZ_RTF_FIXTURES "/writer_document.rtf");
  EXPECT_EQ(Paragraphs(doc_),
            (std::vector<std::string>{"Fixture heading", "Plain bold and red italic text.", "Quoted centred paragraph.",
                                      "First item", "Nested item", "Second item", "Between lists.", "Restarted item",
                                      "Bullet item", "See the link and the bookmark.", "Noted here.", "PNG  and JPEG ."}));
  EXPECT_EQ(Paragraphs(header), std::vector<std::string>{"Header line"});
  EXPECT_EQ(Paragraphs(footer), std::vector<std::string>{"Footer line"});

  const int heading = Find("Fixture heading"), bold = Find("bold"), red = Find("red italic");
  ASSERT_GE(heading, 0);
  EXPECT_EQ(TextStyleOf(heading).Size, 18);
  EXPECT_TRUE(TextStyleOf(heading).Style.Contains(fsBold));
  ASSERT_GE(bold, 0);
  EXPECT_TRUE(TextStyleOf(bold).Style.Contains(fsBold));
  EXPECT_EQ(TextStyleOf(bold).FontName, "Liberation Serif");
  ASSERT_GE(red, 0);
  EXPECT_EQ(ColorToRGB(TextStyleOf(red).Color), 0x0000FFu);
  EXPECT_TRUE(TextStyleOf(red).Style.Contains(fsItalic));
  TParaInfo& quoted = *style_.ParaStyles()->GetItem(doc_.GetItemPara(Find("Quoted centred paragraph.")));
  EXPECT_EQ(quoted.Alignment, rfaCenter);
  EXPECT_EQ(quoted.LeftIndent, RoundHalf(567 * RFGetScreenLogPixelsY() / 1440.0));

  // markers: two levels of a numbered list and a bullet
  std::vector<std::pair<TRFListType, Integer>> markers;
  for (int i = 0; i < doc_.ItemCount(); ++i)
    if (doc_.GetItem(i)->StyleNo == rfsListMarker && doc_.Items()->GetItemText(i + 1) != "Fixture heading") {
      auto* m = static_cast<TRFMarkerItemInfo*>(doc_.GetItem(i));
      markers.emplace_back(m->GetListLevel(&style_)->ListType, m->Level);
    }
  EXPECT_EQ(markers, (std::vector<std::pair<TRFListType, Integer>>{{rflstDecimal, 0},
                                                                   {rflstLowerAlpha, 1},
                                                                   {rflstDecimal, 0},
                                                                   {rflstDecimal, 0},
                                                                   {rflstUnicodeBullet, 0}}));

  const int link = Find("the link");
  ASSERT_GE(link, 0);
  EXPECT_EQ(Target(link), "https://example.org/page");
  EXPECT_TRUE(TextStyleOf(link).Jump);
  ASSERT_NE(doc_.FirstCheckpoint, nullptr);
  EXPECT_EQ(doc_.FirstCheckpoint->Name, "mark");
  EXPECT_EQ(doc_.Items()->GetItemText(doc_.GetItemNo(doc_.FirstCheckpoint->Item)), "the bookmark.");

  std::vector<std::string> pictures, notes;
  for (int i = 0; i < doc_.ItemCount(); ++i) {
    if (auto* p = dynamic_cast<TRFGraphicItemInfo*>(doc_.GetItem(i))) pictures.push_back(p->Image->ClassName());
    if (auto* n = dynamic_cast<TRFFootnoteItemInfo*>(doc_.GetItem(i))) notes = Paragraphs(*n->NoteDocument);
  }
  EXPECT_EQ(pictures, (std::vector<std::string>{"TPngImage", "TJPEGImage"}));
  EXPECT_EQ(notes, std::vector<std::string>{"Footnote text."});
}

TEST_F(RFRTFFixtures, WriterScriptsAndTableText) {
  props_.UnicodeMode = rfruMixed;
  props_.TextStyleMode = rfrsAddIfNeeded;  // the style sheet has no Unicode style to take
  ReadFile(QZ_RTF_FIXTURES "/writer_scripts.rtf");
  EXPECT_EQ(Paragraphs(doc_), (std::vector<std::string>{"Ελληνικό κείμενο", "Кириллический текст", "日本語のテキスト",
                                                        "A1", "B1", "A2", "B2", "After the table."}));
}

TEST_F(RFRTFFixtures, RichEditFixtures) {
  for (const char* name : {"writer_plain.rtf", "writer_formatting.rtf"}) {
    Reset();
    ReadFile(std::string(QZ_RICHEDIT_FIXTURES "/") + name);
    EXPECT_GE(doc_.ItemCount(), 3) << name;
  }
  Reset();
  ReadFile(QZ_RICHEDIT_FIXTURES "/writer_plain.rtf");
  EXPECT_EQ(Paragraphs(doc_).front(), "Erste Zeile mit Umlauten: äöü ÄÖÜ ß");
}

}  // namespace
}  // namespace qz
