// One document with every item kind, written as RFF (both forms), HTML and RTF and compared with checked-in
// files (QZ_UPDATE_GOLDEN=1 writes them anew).
#include "richtext/model/RFBackground.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFHTMLExport.h"
#include "richtext/model/RFImageListItems.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/model/RFUnicode.h"

#include "platform/controls/ControlClasses.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/StdCtrls.h"
#include "platform/richedit/Rtf.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Random.h"

#include "tests/richtext_model/TestDocParameters.h"
#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <cstdlib>

namespace qz {
namespace {

// Returns a new bitmap that the caller has to own. FillRect covers the whole area, so the pixel
// bytes that reach the golden files depend on size and colour alone.
TBitmap* Picture(int w, int h, TColor color) {
  auto* b = new TBitmap;
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

// The bitmap is only a source and is freed on return; the caller owns the converted graphic.
template <class T>
T* Converted(TColor color) {
  std::unique_ptr<TBitmap> b(Picture(4, 4, color));
  auto* g = new T;
  g->Assign(b.get());
  return g;
}

// Every hyperlink goes to one address with a quote in it.
class TLinkedDocument : public TRFDocument {
 public:
  using TRFDocument::TRFDocument;
  // The quotes make the writers escape the target. The RTF test, for one, looks for them as %22.
  void GetItemHintForHTML(int, TCustomRFData*, int, int, AnsiString& target, AnsiString& extras) override {
    target = "https://example.com/?q=\"x\"";
    extras.clear();
  }
};

class RFGolden : public ::testing::Test {
 protected:
  RFGolden() : style_(nullptr), doc_(&style_), images_(nullptr) {
    RFRegisterItemClasses();
    RegisterControlClasses();
    style_.TextStyles()->Add()->Unicode = true;
    // Taken right after Add, so it is the index of the new Unicode style; Fill passes it as the
    // style of its Unicode text.
    unicode_ = style_.TextStyles()->Count() - 1;
    for (const char* name : {"Numbers", "Bullets"}) {
      TRFListInfo* list = style_.ListStyles()->Add();
      list->StyleName = name;
      // The identifier follows from the index, 1 for Numbers and 2 for Bullets, so it is the same
      // in each run.
      list->SetListID(list->Index() + 1);
      for (int i = 0; i < 2; ++i) {
        TRFListLevel* level = list->Levels()->Add();
        level->ListType = name[0] == 'N' ? rflstDecimal : rflstBullet;
        // The second numbered level uses both arguments, giving 1.1. where the first level gives
        // 1. only.
        level->FormatString = name[0] == 'N' ? (i == 0 ? "%0:s." : "%0:s.%1:s.") : "-";
      }
    }
    // Replaces the bullet type the loop has just set on this level. Fill reaches it because its
    // last marker uses 1 both as list and as level.
    TRFListLevel* pictures = style_.ListStyles()->GetItem(1)->Levels()->GetItem(1);  // the bullet item's level
    pictures->ListType = rflstImageList;
    pictures->ImageList = &images_;
    images_.SetWidth(4);
    images_.SetHeight(4);
    // The strip is 8 wide and the list's images are 4 wide, so one Add yields images 0 and 1. The
    // width and height must be set first, and the hotspot's HotImageIndex of 1 needs the second
    // image.
    std::unique_ptr<TBitmap> strip(Picture(8, 4, clBlue));
    images_.Add(strip.get(), nullptr);
    images_.SetTag(1);
    // Answers to the same number as the tag above and to no other. The RFF test hands this
    // callback to its copy, which therefore uses the fixture's own image list.
    doc_.OnRFFImageListNeeded = [this](Integer n) { return n == 1 ? &images_ : nullptr; };
    doc_.GetDocProperties()->Add("title=every kind");
    auto* parameters = new TTestDocParameters;
    parameters->Lines = {"Units=rfuMillimeters", "LeftMargin=25"};
    doc_.DocParameters.reset(parameters);
    background_.SetImage(Picture(2, 2, clYellow));
    background_.Style = bsCentered;
    // Comes last, since the items refer to the Unicode style, both list styles and the image list
    // by index or pointer.
    Fill();
  }

  // Sets the paragraph before the item enters the document: -1 continues the current paragraph,
  // while 0 starts a new one in paragraph style 0. The item is returned so that callers can go on
  // setting its fields.
  template <class T>
  T* Add(T* item, Integer paraNo, const char* name = "") {
    item->ParaNo = paraNo;
    doc_.AddItem(name, item);
    return item;
  }

  // The order of these calls is the order of the items in the output, so moving or adding one
  // changes the golden files.
  void Fill() {
    doc_.AddNamedCheckpoint("start", true, {});
    doc_.AddRawText("Plain & <text>", 0, 0);
    // Three ranges of characters: U+00E4 is in Latin-1, the euro sign only in Windows-1252, and
    // U+9000 in neither, so a writer cannot get by with one 8-bit code page.
    doc_.AddRawText(RFWideStringToRawUnicode(u" \u00E4\u20AC\u9000"), unicode_, -1);
    Add(TRFGraphicItemInfo::CreateWithPicture(Picture(3, 2, clRed), 0), -1, "bmp")->Alt = "red";
    Add(TRFGraphicItemInfo::CreateWithPicture(Converted<TPngImage>(clLime), 1), -1, "png");
    Add(TRFHotGraphicItemInfo::CreateWithPicture(Converted<TJPEGImage>(clWhite), 0), -1, "jpeg");
    Add(static_cast<TRFBreakItemInfo*>(CreateRichFlowItem(rfsBreak, &doc_)), 0);
    auto* bullet = Add(static_cast<TRFBulletItemInfo*>(CreateRichFlowItem(rfsBullet, &doc_)), 0, "bullet");
    bullet->ImageList = &images_;
    auto* hotspot = Add(static_cast<TRFHotspotItemInfo*>(CreateRichFlowItem(rfsHotspot, &doc_)), -1, "hot");
    hotspot->ImageList = &images_;
    hotspot->HotImageIndex = 1;
    Add(static_cast<TRFTabItemInfo*>(CreateRichFlowItem(rfsTab, &doc_)), -1);
    Add(TRFLabelItemInfo::CreateLabel(&doc_, "label", 0), -1, "lab");
    Add(TRFSeqItemInfo::CreateSeq(&doc_, "Figure", rfseqUpperRoman, 0, 0, false), -1, "seq");
    doc_.AddNamedCheckpoint("notes", false, {});
    doc_.AddRawText("Notes", 0, 0);
    // The list names the base type because the two notes have different pointer types, from which
    // a plain braced list could not be deduced.
    for (TCustomRFNoteItemInfo* note : std::initializer_list<TCustomRFNoteItemInfo*>{
             TRFFootnoteItemInfo::CreateEx(&doc_, 0, 0, false), TRFEndnoteItemInfo::CreateEx(&doc_, 0, 0, false)}) {
      Add(note, -1);
      // A note's text lives in its own document, not in doc_. The reference item goes in first and
      // the words follow in the same paragraph.
      TRFNoteData* text = note->NoteDocument.get();
      text->AddItem("", TRFNoteReferenceItemInfo::CreateEx(text, 0));
      text->AddRawText(" note text", 0, -1);
    }
    // The number serves as list and as level: two items at level 0 of Numbers, then one at level 1
    // of Bullets, the image-list level.
    for (Integer list : {0, 0, 1}) {
      Add(TRFMarkerItemInfo::CreateMarker(&doc_, list, list, 0, false), 0);
      doc_.AddRawText(list ? "bullet item" : "numbered item", 0, -1);
    }
    auto* button = new TButton(nullptr);
    button->SetCaption("Press");
    Add(TRFControlItemInfo::CreateWithControl(button, 0), 0, "button");
  }

  static AnsiString Folder() { return QZ_RICHTEXT_GOLDEN; }

  void CompareWithFile(const AnsiString& name, const AnsiString& bytes) {
    CompareWithGoldenFile(Folder() + "/" + name, bytes);
  }

  // Uses EXPECT because gtest's ASSERT macros need a function that returns void; a failed save
  // still returns the bytes written so far. The colour clAqua is what the load test expects back.
  AnsiString SaveRFF(TRFDocument& doc, TRFLayoutInfo* layout, TRFBackground* background) {
    TStringStream st;
    EXPECT_TRUE(doc.SaveRFFToStream(&st, layout, background, clAqua));
    return st.DataString();
  }

  // Declared before doc_, which keeps a pointer to it from the constructor, so the style is
  // destroyed after the document.
  TRFStyle style_;
  TLinkedDocument doc_;
  TImageList images_;
  TRFBackground background_{false};
  int unicode_ = 0;
};

// Errors libxml2's HTML parser reports for the text.
int ParseErrors(const AnsiString& html) {
  int errors = 0;
  // The lambda captures nothing so that it converts to a C function pointer; the counter travels
  // through the void pointer. Warnings are not counted.
  xmlSetStructuredErrorFunc(&errors, [](void* count, xmlErrorPtr error) {
    if (error->level >= XML_ERR_ERROR) ++*static_cast<int*>(count);
  });
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, nullptr, HTML_PARSE_NONET);
  // The handler is global to the parser and points at a local variable, so it has to be removed
  // before the function returns.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  EXPECT_NE(doc, nullptr);
  xmlFreeDoc(doc);
  return errors;
}

TEST_F(RFGolden, RffOfEveryItemKindLoadsAndSavesTheSameBytes) {
  TRFLayoutInfo layout;
  layout.LeftMargin = 10;
  layout.MaxTextWidth = 500;
  // The option is added with OR and never cleared, so the text form has to come first; the binary
  // pass builds on it.
  for (TRFFOptions binary : {TRFFOptions{0}, rffoSaveBinary}) {
    doc_.RFFOptions = static_cast<TRFFOptions>(doc_.RFFOptions | binary);
    const AnsiString rff = SaveRFF(doc_, &layout, &background_);
    CompareWithFile(binary ? "every-kind-binary.rff" : "every-kind.rff", rff);
    TRFStyle style(nullptr);
    TRFDocument copy(&style);
    // The copy needs the same options, or its own save below would use another form and differ
    // from the first.
    copy.RFFOptions = doc_.RFFOptions;
    copy.OnRFFImageListNeeded = doc_.OnRFFImageListNeeded;
    copy.DocParameters.reset(new TTestDocParameters);
    // These start out different from what was saved, the colour as clNone instead of clAqua, so a
    // match shows that the values came from the stream.
    TRFLayoutInfo read;
    TRFBackground background(true);
    TColor color = clNone;
    TStringStream in(rff);
    ASSERT_TRUE(copy.LoadRFFFromStream(&in, &read, &background, &color)) << binary;
    EXPECT_EQ(copy.RFFWarnings, 0);
    EXPECT_EQ(copy.ItemCount(), doc_.ItemCount());
    EXPECT_EQ(color, clAqua);
    // Saves with the layout and background just read, so a property lost in loading shows up as a
    // difference in bytes.
    EXPECT_EQ(SaveRFF(copy, &read, &background), rff) << binary;
  }
}

TEST_F(RFGolden, HtmlOfEveryItemKindParses) {
  const AnsiString folder = AnsiString(::testing::TempDir()) + "rfgolden/";
  ForceDirectories(folder);
  for (bool css : {false, true})
    for (TRFHTMLSaveOptions options : {TRFHTMLSaveOptions{0}, rfsoXHTML | rfsoUTF8 | rfsoImageSizes}) {
      // A picture left by an earlier pass or run would make the writer take the next free number,
      // and the names in the HTML would no longer match the golden file.
      for (int n = 1; n < 10; ++n)
        for (const char* extension : {".bmp", ".jpg"}) DeleteFile(folder + "img" + std::to_string(n) + extension);
      TStringStream st;
      TColor current = clNone;
      if (css)
        ASSERT_TRUE(doc_.SaveHTMLToStreamEx(&st, folder, "Every kind", "img", "", "", "", options, clAqua, current, 0,
                                            0, 0, 0, &background_));
      else
        ASSERT_TRUE(doc_.SaveHTMLToStream(&st, folder, "Every kind", options | rfsoUseCheckpointsNames, clNone, 0, 0,
                                          0, 0, "img"));
      const AnsiString html = st.DataString();
      // Two flavours times two option sets give four files, from every-kind.htm to
      // every-kind-css-xhtml.htm.
      CompareWithFile(AnsiString("every-kind") + (css ? "-css" : "") + (options ? "-xhtml.htm" : ".htm"), html);
      EXPECT_EQ(ParseErrors(html), 0);
    }
}

TEST_F(RFGolden, RtfOfEveryItemKindReadsBack) {
  RandSeed = 29;  // list identifiers come from the seeded generator
  TStringStream st;
  ASSERT_TRUE(doc_.SaveRTFToStream(&st, clNone));
  const AnsiString rtf = st.DataString();
  CompareWithFile("every-kind.rtf", rtf);
  const ReadResult read = ReadRtf(rtf, CharFormat());
  ASSERT_FALSE(read.failed);
  const std::u16string& chars = read.text.Chars();
  // The first piece spans two items, the plain text and the Unicode text with its leading space,
  // so it is found only if nothing comes between them.
  for (const char16_t* piece : {u"Plain & <text> \u00E4\u20AC\u9000", u"label", u"Notes", u"numbered item"})
    EXPECT_NE(chars.find(piece), std::u16string::npos) << std::string(piece, piece + std::char_traits<char16_t>::length(piece));
  // A bare quote would end the quoted argument of the field early, hence %22.
  EXPECT_NE(rtf.find("HYPERLINK \"https://example.com/?q=%22x%22\""), AnsiString::npos);
}

}  // namespace
}  // namespace qz
