// Random documents written by the document's own RTF writer and read back keep their text, formatting by value,
// list markers, hyperlinks and pictures.
#include "richtext/tables/rtf/RFRTF.h"

#include "RFImportFixture.h"

#include "richtext/model/RFGraphicItems.h"

#include "platform/rtl/StrUtils.h"

#include <random>

namespace qz {
namespace {

// Fill builds a document from a random generator, and Content turns a document into a list of
// strings. Comparing two such lists leaves out style numbers and run boundaries, which may change
// on the way through RTF without the text looking different.
class RFRTFRoundTrip : public RFImportFixture {
 protected:
  // Paragraphs of runs in random text styles, some numbered or bulleted, some with a link or a picture.
  void Fill(std::mt19937& rng) {
    // Gives 0 to n - 1, so n must be positive. The choices follow from the seed, and a call added
    // or removed anywhere shifts the later ones.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const char* const fonts[] = {"Arial", "Times New Roman", "Courier New"};
    static const TColor colors[] = {clWindowText, clRed, clNavy, static_cast<TColor>(0x336699)};
    for (int i = 0; i < 8; ++i) {
      TFontInfo* s = style_.TextStyles()->Add();
      s->FontName = fonts[pick(3)];
      s->Size = 8 + pick(10);
      s->Color = colors[pick(4)];
      if (pick(2)) s->Style.Include(fsBold);
      if (pick(2)) s->Style.Include(fsItalic);
      if (pick(3) == 0) s->Style.Include(fsUnderline);
    }
    TFontInfo* link = style_.TextStyles()->Add();
    link->Jump = true;
    link->Style.Include(fsUnderline);
    link->Color = clBlue;
    // The order matters: a paragraph's kind, 0 or 1, is passed on as the list number of its
    // marker, decimal first and bullet second.
    for (TRFListType type : {rflstDecimal, rflstBullet}) {
      TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
      level->ListType = type;
      level->FormatString = type == rflstBullet ? AnsiString("\xB7") : AnsiString("%s.");
      level->LeftIndent = 24;
      level->Font()->SetName("Arial");
    }
    // Nine styles were added above, eight random ones and the link style at the end. Adding
    // another style here means changing the 9, or pick(8) would no longer match the random ones.
    const int firstStyle = style_.TextStyles()->Count() - 9;
    for (int p = 0; p < 12; ++p) {
      const int kind = pick(4);
      if (kind < 2) doc_.AddItem("", TRFMarkerItemInfo::CreateMarker(&doc_, kind, 0, 1, false));
      const int runs = 1 + pick(3);
      for (int r = 0; r < runs; ++r) {
        AnsiString text;
        // The alphabet has 15 characters, two of them beyond ASCII so that escapes are exercised.
        // The length is drawn once, before the letters.
        for (int c = 0, n = 1 + pick(12); c < n; ++c) text += "abcdefghij .,\xE4\xE9"[pick(15)];
        // Paragraph number 0 opens a paragraph and -1 continues one. A marker has already opened
        // its paragraph, so the text after it must continue.
        const bool first = r == 0 && kind >= 2;
        doc_.AddRawText(text, firstStyle + pick(8), first ? 0 : -1);
      }
      if (pick(3) == 0) {
        auto* item = CreateRichFlowItem(style_.TextStyles()->Count() - 1, &doc_);
        item->ParaNo = -1;
        item->Tag.Text = "http://example.org/p" + std::to_string(p);
        doc_.AddItem("link" + std::to_string(p), item);
      }
      if (pick(4) == 0) {
        TBitmap bitmap;
        bitmap.SetSize(4 + pick(20), 4 + pick(20));
        auto* png = new TPngImage;
        png->Assign(&bitmap);
        TRFGraphicItemInfo* picture = TRFGraphicItemInfo::CreateWithPicture(png, 0);
        picture->ParaNo = -1;
        doc_.AddItem("", picture);
      }
    }
  }

  // Every character with the look of its style, links with their targets, markers and pictures.
  static std::vector<std::string> Content(TCustomRFData& doc, TRFStyle& style) {
    std::vector<std::string> out;
    for (int i = 0; i < doc.ItemCount(); ++i) {
      TCustomRFItemInfo* item = doc.GetItem(i);
      // The first item opens the document and gets no paragraph mark.
      if (i > 0 && item->StartsParagraph()) out.push_back("\xB6");
      // Markers have to be picked out first, as the cast relies on this style number.
      if (item->StyleNo == rfsListMarker) {
        auto* m = static_cast<TRFMarkerItemInfo*>(item);
        out.push_back("marker " + std::to_string(m->GetListLevel(&style)->ListType));
      } else if (auto* picture = dynamic_cast<TRFGraphicItemInfo*>(item)) {
        out.push_back("picture " + std::to_string(picture->GetImageWidth(nullptr)) + "x" +
                      std::to_string(picture->GetImageHeight(nullptr)));
      } else if (item->StyleNo >= 0) {
        const TFontInfo& s = *style.TextStyles()->GetItem(item->StyleNo);
        // The style is written out by value because the read document numbers its styles itself.
        // Names are compared without regard to case, and system colours such as clWindowText are
        // resolved to the RGB value that RTF can hold.
        const std::string look = LowerCase(s.FontName) + " " + std::to_string(s.Size) + " " +
                                 std::to_string(s.Style.Mask()) + " " + std::to_string(ColorToRGB(s.Color)) +
                                 (s.Jump ? " -> " + (item->Tag.Text ? *item->Tag.Text : "") : "");
        // One entry per character makes "ab" followed by "cd" in the same look equal to a single
        // run "abcd".
        for (char c : doc.Items()->GetItemText(i)) out.push_back(std::string(1, c) + " " + look);
      }
    }
    return out;
  }
};

TEST_F(RFRTFRoundTrip, RandomDocumentsReadBack) {
  int markers = 0, pictures = 0, links = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    Reset();
    std::mt19937 rng(seed);
    Fill(rng);
    // Taken before saving, so it describes the document as it was built.
    const std::vector<std::string> written = Content(doc_, style_);
    for (const std::string& e : written) {
      markers += e.rfind("marker", 0) == 0;
      pictures += e.rfind("picture", 0) == 0;
      // This counts characters, not links: "link0" adds five.
      links += e.find(" -> http") != std::string::npos;
    }
    TMemoryStream rtf;
    ASSERT_TRUE(doc_.SaveRTFToStream(&rtf, clNone));
    const std::string bytes(static_cast<const char*>(rtf.Memory()), static_cast<std::size_t>(rtf.Size()));

    // A separate style and document receive the text, so nothing can match merely because it was
    // left over from the source. The style is declared first and thus outlives the document that
    // points to it.
    TRFStyle style(nullptr);
    style.ListStyles()->Clear();
    TRFDocument doc(&style);
    doc.Options |= rfoTagsArePChars;
    // Content looks for link targets in the tag, so the handler has to store them there.
    doc.OnReadHyperlink = [](const AnsiString& target, const AnsiString&, const AnsiString&, TRFTag& tag, Integer&) {
      tag.Text = target;
    };
    TRFRTFReaderProperties props;
    props.TextStyleMode = props.ParaStyleMode = rfrsAddIfNeeded;
    TStringStream in(bytes);
    int index = 0;
    ASSERT_EQ(props.InsertFromStream(&in, &doc, index), rtf_err_OK) << "seed " << seed;
    EXPECT_EQ(Content(doc, style), written) << "seed " << seed << "\n" << bytes;
  }
  // the documents held what the test is about
  EXPECT_GT(markers, 20);
  EXPECT_GT(pictures, 10);
  EXPECT_GT(links, 50);
}

// Bookmarks and the links to them keep their names through RTF, letters of any script too, whatever the font
// of the run they stand in; a character that is no letter or digit becomes "_" in both.
TEST_F(RFRTFRoundTrip, BookmarkNamesKeepTheirLetters) {
  TFontInfo* cyrillic = style_.TextStyles()->Add();
  cyrillic->Charset = 204;
  cyrillic->Jump = true;
  const int linkStyle = style_.TextStyles()->Count() - 1;
  const struct {
    const char *name, *read, *rtf;
  } names[] = {
      {"Gr%D0%96e", "Gr%D0%96e", "Gr\\u1046 e"},
      {"Gr\xF6\xDF" "e", "Gr\xF6\xDF" "e", "Gr\\u246 \\u223 e"},
      {"%E5%90%8D%E5%89%8D", "%E5%90%8D%E5%89%8D", "\\u21517 \\u21069 "},
      {"a b-1", "a_b_1", "a_b_1"},
  };
  for (const auto& n : names) {
    doc_.AddNamedCheckpoint(n.name, false, {});
    doc_.AddRawText("x", linkStyle, 0);
    auto* link = CreateRichFlowItem(linkStyle, &doc_);
    link->ParaNo = -1;
    // The "#" marks a target inside the document. The name behind it must change just as the
    // bookmark's does, "a b-1" to "a_b_1", or the link would lose its target.
    link->Tag.Text = AnsiString("#") + n.name;
    doc_.AddItem("link", link);
  }
  TMemoryStream rtf;
  ASSERT_TRUE(doc_.SaveRTFToStream(&rtf, clNone));
  const std::string bytes(static_cast<const char*>(rtf.Memory()), static_cast<std::size_t>(rtf.Size()));
  // The RTF is already copied into bytes, so the same document can be emptied and read into.
  Reset();
  int index = 0;
  ASSERT_EQ(Read(bytes, index), rtf_err_OK);
  std::vector<std::string> marks, targets;
  for (int i = 0; i < doc_.ItemCount(); ++i) {
    if (const TRFCPInfo* cp = doc_.GetItemCheckpoint(i)) marks.push_back(cp->Name);
    if (doc_.GetItem(i)->Tag.Text) targets.push_back(*doc_.GetItem(i)->Tag.Text);
  }
  std::vector<std::string> expectedMarks, expectedTargets;
  for (const auto& n : names) {
    EXPECT_NE(bytes.find(std::string("{\\*\\bkmkstart ") + n.rtf + "}"), std::string::npos) << n.rtf << "\n" << bytes;
    expectedMarks.push_back(n.read);
    expectedTargets.push_back(std::string("#") + n.read);
  }
  EXPECT_EQ(marks, expectedMarks);
  EXPECT_EQ(targets, expectedTargets);
}

}  // namespace
}  // namespace qz
