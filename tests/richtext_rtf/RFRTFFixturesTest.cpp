// RTF written by a word processor (see tools/make-rtf-fixtures) imports with its text, styles and items.
#include "richtext/tables/rtf/RFRTF.h"

#include "RFImportFixture.h"

#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/model/RFUnicode.h"

#include "platform/rtl/Cp1252.h"

namespace qz {
namespace {

// Adds loading from disk and lookups to the shared fixture. A test sets the import modes in props_
// first, since ReadFile converts the text at once, then compares Paragraphs as a whole and uses
// Find to get the item index that TextStyleOf and Target take.
class RFRTFFixtures : public RFImportFixture {
 protected:
  // ASSERT_EQ leaves only this helper on failure, so the calling test still runs on with whatever
  // was read.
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
      // The first item opens a paragraph whatever it reports, so out.back() always exists. This
      // comes before the skip below, so a paragraph that starts with a marker or picture is still
      // counted, if need be as an empty string.
      if (out.empty() || item->StartsParagraph()) out.emplace_back();
      if (item->StyleNo < 0) continue;
      const AnsiString& text = doc.Items()->GetItemText(i);
      out.back() += item->IsUnicode() ? RFWideStringToUtf8(RFRawUnicodeToWideString(text))
                                      : AnsiToUtf8(text);
    }
    return out;
  }
  // Matches the whole stored text of an item, not a part: "bold" is found because its formatting
  // makes it an item of its own. The first match wins; -1 means none and is no index for
  // TextStyleOf.
  int Find(const std::string& text) {
    for (int i = 0; i < doc_.ItemCount(); ++i)
      if (doc_.GetItem(i)->StyleNo >= 0 && doc_.Items()->GetItemText(i) == text) return i;
    return -1;
  }
  TFontInfo& TextStyleOf(int i) { return *style_.TextStyles()->GetItem(doc_.GetItem(i)->StyleNo); }
};

TEST_F(RFRTFFixtures, WriterDocument) {
  // Both share style_ with the main document, so all three take their styles from one sheet.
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
  // Red is the low byte of a colour value, so 0x0000FF is pure red.
  EXPECT_EQ(ColorToRGB(TextStyleOf(red).Color), 0x0000FFu);
  EXPECT_TRUE(TextStyleOf(red).Style.Contains(fsItalic));
  TParaInfo& quoted = *style_.ParaStyles()->GetItem(doc_.GetItemPara(Find("Quoted centred paragraph.")));
  EXPECT_EQ(quoted.Alignment, rfaCenter);
  // The indent is 567 twips, about 1 cm, turned into pixels: at 96 dpi 567 * 96 / 1440 = 37.8,
  // rounded to 38.
  EXPECT_EQ(quoted.LeftIndent, RoundHalf(567 * RFGetScreenLogPixelsY() / 1440.0));

  // markers: two levels of a numbered list and a bullet
  std::vector<std::pair<TRFListType, Integer>> markers;
  // A marker in front of the heading is passed over. The text at i + 1 is looked at only when item
  // i is a marker.
  for (int i = 0; i < doc_.ItemCount(); ++i)
    if (doc_.GetItem(i)->StyleNo == rfsListMarker && doc_.Items()->GetItemText(i + 1) != "Fixture heading") {
      auto* m = static_cast<TRFMarkerItemInfo*>(doc_.GetItem(i));
      markers.emplace_back(m->GetListLevel(&style_)->ListType, m->Level);
    }
  // In order: first, nested, second, restarted and bullet item. The restarted one shows here only
  // as another decimal marker of level 0; its number is not compared.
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
  // The checkpoint refers to an item, and GetItemNo turns that into an index: the bookmark sits at
  // the text that follows its start.
  EXPECT_EQ(doc_.Items()->GetItemText(doc_.GetItemNo(doc_.FirstCheckpoint->Item)), "the bookmark.");

  std::vector<std::string> pictures, notes;
  for (int i = 0; i < doc_.ItemCount(); ++i) {
    if (auto* p = dynamic_cast<TRFGraphicItemInfo*>(doc_.GetItem(i))) pictures.push_back(p->Image->ClassName());
    // A note has a document of its own, so its text is missing from Paragraphs(doc_) and is read
    // from there.
    if (auto* n = dynamic_cast<TRFFootnoteItemInfo*>(doc_.GetItem(i))) notes = Paragraphs(*n->NoteDocument);
  }
  EXPECT_EQ(pictures, (std::vector<std::string>{"TPngImage", "TJPEGImage"}));
  EXPECT_EQ(notes, std::vector<std::string>{"Footnote text."});
}

TEST_F(RFRTFFixtures, WriterScriptsAndTableText) {
  props_.UnicodeMode = rfruMixed;
  props_.TextStyleMode = rfrsAddIfNeeded;  // the style sheet has no Unicode style to take
  ReadFile(QZ_RTF_FIXTURES "/writer_scripts.rtf");
  // Cells come out as plain paragraphs, row by row.
  EXPECT_EQ(Paragraphs(doc_), (std::vector<std::string>{"Ελληνικό κείμενο", "Кириллический текст", "日本語のテキスト",
                                                        "A1", "B1", "A2", "B2", "After the table."}));
}

// Numbered lists with prefixes, suffixes and a parent's number written back with their level numbers: each
// list's written level texts are the ones the word processor wrote (level 2 of the first shows "1.a)").
TEST_F(RFRTFFixtures, WriterListsKeepTheirNumbersWhenWrittenAgain) {
  props_.TextStyleMode = props_.ParaStyleMode = rfrsAddIfNeeded;
  ReadFile(QZ_RTF_FIXTURES "/writer_lists.rtf");
  ASSERT_EQ(style_.ListStyles()->Count(), 4);  // the fourth: the outline's, without numbers
  EXPECT_EQ(style_.ListStyles()->GetItem(0)->Levels()->GetItem(0)->FormatString, "Nr. %s.");
  TStringStream out;
  ASSERT_TRUE(doc_.SaveRTFToStream(&out, clNone));
  std::vector<std::string> written;
  const std::string rtf = out.DataString();
  // Each piece stops before the closing brace of its level text, which is why the expected strings
  // below have none.
  for (std::size_t at = rtf.find("{\\leveltext"); at != std::string::npos; at = rtf.find("{\\leveltext", at + 1))
    written.push_back(rtf.substr(at, rtf.find("}{\\levelnumbers", at) - at));
  // Four lists of nine levels each, so an index is list * 9 + level: 10 is the second level of the
  // second list.
  ASSERT_EQ(written.size(), 36u);
  // The first escape is the length in hex, the later ones stand for level numbers, and the closing
  // semicolon is not counted. "Nr. ", one number and a point make 6.
  const std::pair<int, const char*> expected[] = {
      {0, "{\\leveltext\\'06Nr. \\'00.;"},  {1, "{\\leveltext\\'04\\'00.\\'01);"}, {2, "{\\leveltext\\'02\\'02.;"},
      {9, "{\\leveltext\\'03(\\'00);"},     {10, "{\\leveltext\\'02\\'01.;"},      {18, "{\\leveltext\\'02\\'00:;"},
  };
  for (const auto& [index, text] : expected) EXPECT_EQ(written[static_cast<std::size_t>(index)], text) << index;
  // The level numbers are the places of the placeholders in the text, counted from 1: in
  // "\'00.\'01)" they stand first and third.
  EXPECT_NE(rtf.find("{\\leveltext\\'04\\'00.\\'01);}{\\levelnumbers\\'01\\'03;}"), std::string::npos);
}

// Level texts the writer gets from elsewhere: "%s" counted as Format counts it, numbers above 8 and a
// length byte beyond the text.
TEST_F(RFRTFFixtures, LevelTextsOfEveryShape) {
  struct Case {
    const char* Format;
    const char* Written;
  };
  // After "%1:s" a plain "%s" takes the next argument, 2. Levels run from 0 to 8, so "%9:s" and
  // "%12:s" stay literal text and count in full: 1 + 1 + 4 + 1 + 5 = 12, written 0C. Without a
  // placeholder the level numbers are empty.
  const Case cases[] = {
      {"%s.", "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"},
      {"%1:s.%s", "{\\leveltext\\'03\\'01.\\'02;}{\\levelnumbers\\'01\\'03;}"},
      {"%0:s.%9:s-%12:s", "{\\leveltext\\'0C\\'00.%9:s-%12:s;}{\\levelnumbers\\'01;}"},
      {"100%", "{\\leveltext\\'04100%;}{\\levelnumbers;}"},
  };
  for (const Case& c : cases) {
    // Clears the list of the previous case, whose level text would otherwise be written too and
    // could satisfy the search.
    Reset();
    TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
    level->ListType = rflstDecimal;
    level->FormatString = c.Format;
    doc_.AddItem("", TRFMarkerItemInfo::CreateMarker(&doc_, 0, 0, 1, false));
    doc_.AddRawText("x", 0, -1);
    TStringStream out;
    ASSERT_TRUE(doc_.SaveRTFToStream(&out, clNone));
    EXPECT_NE(out.DataString().find(c.Written), std::string::npos) << c.Format << "\n" << out.DataString();
  }
  // a length byte that claims more than the text keeps the whole text, written back with its real length
  Reset();
  props_.ParaStyleMode = rfrsAddIfNeeded;
  int index = 0;
  // The length byte claims 9 characters, but only the placeholder, the point and the semicolon
  // follow. As the length is not used up, the semicolon counts as text and not as the terminator.
  ASSERT_EQ(Read("{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'09\\'00.;}{\\levelnumbers\\'01;}}"
                 "\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
                 "\\pard\\ls1 x\\par}",
                 index),
            rtf_err_OK);
  ASSERT_EQ(style_.ListStyles()->Count(), 1);
  TRFListLevel* level = style_.ListStyles()->GetItem(0)->Levels()->GetItem(0);
  EXPECT_EQ(level->FormatString, "%s.;");
  TStringStream out;
  ASSERT_TRUE(doc_.SaveRTFToStream(&out, clNone));
  // Three characters now, the kept semicolon among them; the second semicolon is the terminator.
  EXPECT_NE(out.DataString().find("{\\leveltext\\'03\\'00.;;}{\\levelnumbers\\'01;}"), std::string::npos);
}

TEST_F(RFRTFFixtures, RichEditFixtures) {
  for (const char* name : {"writer_plain.rtf", "writer_formatting.rtf"}) {
    // Both files go into the same doc_, so without this the second would be added to the first and
    // the item count would prove nothing.
    Reset();
    ReadFile(std::string(QZ_RICHEDIT_FIXTURES "/") + name);
    EXPECT_GE(doc_.ItemCount(), 3) << name;
  }
  Reset();
  ReadFile(QZ_RICHEDIT_FIXTURES "/writer_plain.rtf");
  // Compared as UTF-8, so the umlauts must survive both the import and the conversion in
  // Paragraphs.
  EXPECT_EQ(Paragraphs(doc_).front(), "Erste Zeile mit Umlauten: äöü ÄÖÜ ß");
}

}  // namespace
}  // namespace qz
