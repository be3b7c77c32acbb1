#include "richtext/model/RFHTMLExport.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFUnicode.h"

#include "platform/controls/ImgList.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace qz {
namespace {

// A document with hyperlinks that go to "#n" for link number n.
class TLinkDocument : public TRFDocument {
 public:
  using TRFDocument::TRFDocument;
  void GetItemHintForHTML(int linkNo, TCustomRFData*, int, int, AnsiString& target, AnsiString& extras) override {
    target = "#a\"" + IntToStr(linkNo);
    extras.clear();
  }
};

class RFHTMLExport : public ::testing::Test {
 protected:
  RFHTMLExport() : style_(nullptr), doc_(&style_) {
    RFRegisterItemClasses();
    TFontInfo* bold = style_.TextStyles()->Add();
    bold->Style = {fsBold};
    bold->Unicode = true;
    const int boldNo = style_.TextStyles()->Count() - 1;
    style_.TextStyles()->Add()->Jump = true;
    const int jumpNo = style_.TextStyles()->Count() - 1;
    doc_.AddNamedCheckpoint("top", false, {});
    doc_.AddRawText("a < b & \"c\"", 0, 0);
    doc_.AddRawText(RFWideStringToRawUnicode(u" \u20AC\u0416"), boldNo, -1);
    auto* rule = static_cast<TRFBreakItemInfo*>(CreateRichFlowItem(rfsBreak, &doc_));
    rule->Color = clRed;
    rule->Style = 3;
    rule->LineWidth = 2;
    rule->Hint = "<rule>";
    doc_.AddItem("", rule);
    doc_.AddRawText("link", jumpNo, 0);
    TCustomRFItemInfo* tab = CreateRichFlowItem(rfsTab, &doc_);
    tab->ParaNo = -1;
    doc_.AddItem("", tab);
    doc_.AddRawText("", 0, 0);
  }
  AnsiString Html(TRFHTMLSaveOptions options) {
    TStringStream st;
    EXPECT_TRUE(doc_.SaveHTMLToStream(&st, "", "T&T <1>", options, clNone, 0, 0, 0, 0));
    return st.DataString();
  }
  TRFStyle style_;
  TLinkDocument doc_;
};

// Errors libxml2's HTML parser reports for the text.
int ParseErrors(const AnsiString& html) {
  int errors = 0;
  xmlSetStructuredErrorFunc(&errors, [](void* count, xmlErrorPtr error) {
    if (error->level >= XML_ERR_ERROR) ++*static_cast<int*>(count);
  });
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, nullptr, HTML_PARSE_NONET);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  EXPECT_NE(doc, nullptr);
  xmlFreeDoc(doc);
  return errors;
}

TEST_F(RFHTMLExport, FontTagFlavour) {
  const AnsiString html = Html(0);
  EXPECT_EQ(html,
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Windows-1252\">\r\n"
            "<title>T&amp;T &lt;1&gt;</title>\r\n"
            "</head>\r\n"
            "<body leftmargin=0 topmargin=0 rightmargin=0 bottommargin=0>\r\n"
            "<font size=2 color=\"#000000\" face=\"Arial\">\r\n"
            "<div>\r\n"
            "<a name=\"RichFlowCheckpoint0\"></a>a &lt; b &amp; \"c\"<b>&nbsp;&#8364;&#1046;</b></div>\r\n"
            "<hr noshade size=2 title=\"&lt;rule&gt;\" color=\"#ff0000\">\r\n"
            "<div><a href=\"#a&quot;0\">link</a> &nbsp; &nbsp; &nbsp; &nbsp;</div>\r\n"
            "<div><br></div>\r\n"
            "</font>\r\n"
            "</body></html>\r\n");
  EXPECT_EQ(ParseErrors(html), 0);
}

TEST_F(RFHTMLExport, XhtmlUtf8AndParts) {
  const AnsiString html = Html(rfsoXHTML | rfsoUTF8 | rfsoUseCheckpointsNames | rfsoPageBreaks);
  EXPECT_EQ(html.substr(0, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_NE(html.find("<a id=\"top\"></a>"), AnsiString::npos);  // XHTML has no name
  EXPECT_NE(html.find("\xE2\x82\xAC\xD0\x96"), AnsiString::npos);  // the euro sign and Zhe as UTF-8
  EXPECT_NE(html.find("<hr noshade=\"noshade\" size=\"2\" title=\"&lt;rule&gt;\" style=\"color : #ff0000; "
                      "border-style: dotted\" />"),
            AnsiString::npos);
  EXPECT_NE(html.find("<br />"), AnsiString::npos);
  EXPECT_EQ(ParseErrors(html), 0);
  EXPECT_EQ(Html(rfsoOnlyTail), "</body></html>\r\n");
  TRFDocument noStyle;
  TStringStream st;
  EXPECT_FALSE(noStyle.SaveHTMLToStream(&st, "", "", 0, clNone, 0, 0, 0, 0));
}

// The text of the body as libxml2 reads the file: in the encoding the file declares (Latin-1 without one).
std::string BodyTextAsRead(const AnsiString& html) {
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, nullptr,
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (!doc) return {};
  xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(doc));
  std::string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  xmlFreeDoc(doc);
  return text;
}

// The target of the first link of the body as libxml2 reads it.
std::string FirstLinkAsRead(const AnsiString& html) {
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, nullptr,
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (!doc) return {};
  std::string target;
  std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
    for (; node && target.empty(); node = node->next) {
      if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "a") == 0)
        if (xmlChar* href = xmlGetProp(node, BAD_CAST "href")) {
          target = reinterpret_cast<const char*>(href);
          xmlFree(href);
        }
      walk(node->children);
    }
  };
  walk(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return target;
}

// A document whose hyperlinks go to "Grüße.html".
class TUmlautLinkDocument : public TRFDocument {
 public:
  using TRFDocument::TRFDocument;
  void GetItemHintForHTML(int, TCustomRFData*, int, int, AnsiString& target, AnsiString& extras) override {
    target = "Gr\xFC\xDF" "e.html";
    extras.clear();
  }
};

// Text of the system code page, of another one and Unicode text, and a link target: a peer reads every
// character in each flavour and encoding.
TEST(RFHTMLEncoding, APeerReadsEveryCharacter) {
  RFRegisterItemClasses();
  TRFStyle style(nullptr);
  style.TextStyles()->Add()->Jump = true;
  const int jumpNo = style.TextStyles()->Count() - 1;
  TFontInfo* cyrillic = style.TextStyles()->Add();
  cyrillic->Charset = 204;  // Cyrillic, Windows-1251
  const int cyrillicNo = style.TextStyles()->Count() - 1;
  style.TextStyles()->Add()->Unicode = true;
  TUmlautLinkDocument doc(&style);
  doc.AddRawText("link", jumpNo, 0);
  doc.AddRawText("Gr\xFC\xDF" "e \x80 ", 0, 0);
  doc.AddRawText("\xC6 \xC6", cyrillicNo, -1);
  doc.AddRawText(RFWideStringToRawUnicode(u"\u03A9\U0001F600"), cyrillicNo + 1, -1);
  const std::string expected = "Gr\u00FC\u00DFe \u20AC \u0416 \u0416\u03A9\U0001F600";
  for (TRFHTMLSaveOptions options : {TRFHTMLSaveOptions{0}, rfsoUTF8, rfsoXHTML, rfsoXHTML | rfsoUTF8})
    for (bool css : {false, true}) {
      TStringStream st;
      TColor current = clNone;
      if (css) ASSERT_TRUE(doc.SaveHTMLToStreamEx(&st, "", "", "", "", "", "", options, clNone, current, 0, 0, 0, 0));
      else ASSERT_TRUE(doc.SaveHTMLToStream(&st, "", "", options, clNone, 0, 0, 0, 0));
      const std::string read = BodyTextAsRead(st.DataString());
      EXPECT_NE(read.find(expected), std::string::npos) << "options " << options << " css " << css << ": " << read;
      EXPECT_EQ(FirstLinkAsRead(st.DataString()), "Gr\u00FC\u00DFe.html") << "options " << options << " css " << css;
    }
}

// A document whose hyperlinks go to the targets given by item.
class TTargetsDocument : public TRFDocument {
 public:
  using TRFDocument::TRFDocument;
  void GetItemHintForHTML(int, TCustomRFData*, int itemNo, int, AnsiString& target, AnsiString& extras) override {
    target = Targets.at(itemNo);
    extras.clear();
  }
  std::map<int, AnsiString> Targets;
};

// What libxml2 reads of a file: the title, the text of the body, the link targets and the anchors' names (id or
// name); the charset declared before the title.
struct TReadHTML {
  std::string Title, Body;
  std::set<std::string> Targets, Anchors;
  int Errors = 0;
};

TReadHTML ReadHTML(const AnsiString& html) {
  TReadHTML read;
  xmlSetStructuredErrorFunc(&read.Errors, [](void* count, xmlErrorPtr error) {
    if (error->level >= XML_ERR_ERROR) ++*static_cast<int*>(count);
  });
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, nullptr, HTML_PARSE_NONET);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (!doc) return read;
  auto text = [](xmlNodePtr node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string s(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return s;
  };
  auto attribute = [](xmlNodePtr node, const char* name, std::set<std::string>& into) {
    if (xmlChar* value = xmlGetProp(node, BAD_CAST name)) {
      into.insert(reinterpret_cast<const char*>(value));
      xmlFree(value);
    }
  };
  std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
    for (; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      const std::string name = reinterpret_cast<const char*>(node->name);
      if (name == "title") read.Title = text(node);
      if (name == "body") {
        read.Body = text(node);  // a space kept visible as a no-break space is a space
        for (std::size_t at; (at = read.Body.find("\u00A0")) != std::string::npos;) read.Body.replace(at, 2, " ");
      }
      if (name == "a") {
        attribute(node, "href", read.Targets);
        attribute(node, "name", read.Anchors);
        attribute(node, "id", read.Anchors);
      }
      walk(node->children);
    }
  };
  walk(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  return read;
}

// Documents whose text style 0 is in each 8-bit code page, with text of other code pages and Unicode text,
// bookmarks and links to them (names beyond Windows-1252 too) and an outside link: libxml2 reads the title, the
// text, every link target and every anchor as the document holds them, in every flavour, in the encoding the
// file declares before its title (the expected texts are Python's codecs' reading of the bytes).
TEST(RFHTMLEncoding, EveryFlavourReadsAsTheDocumentHolds) {
  RFRegisterItemClasses();
  const struct {
    Byte charset;
    const char *bytes, *text, *declared;
  } pages[] = {
      {ANSI_CHARSET, "Gr\xFC\xDF" "e \x80", "Gr\u00FC\u00DFe \u20AC", "Windows-1252"},
      {204, "\xC6\xE8\xE2", "\u0416\u0438\u0432", "Windows-1251"},
      {161, "\xC1\xE2", "\u0391\u03B2", "Windows-1253"},
      {OEM_CHARSET, "\x81\x84\x9C", "\u00FC\u00E4\u00A3", "ibm850"},
      {77, "\x8A\x9A\xA5", "\u00E4\u00F6\u2022", "macintosh"},
  };
  for (const auto& page : pages) {
    TRFStyle style(nullptr);
    style.TextStyles()->GetItem(0)->Charset = page.charset;
    const int western = style.TextStyles()->Count();
    style.TextStyles()->Add()->Charset = ANSI_CHARSET;
    style.TextStyles()->Add()->Charset = 204;  // Cyrillic
    style.TextStyles()->Add()->Unicode = true;
    TFontInfo* jump = style.TextStyles()->Add();
    jump->Jump = true;
    jump->Charset = ANSI_CHARSET;
    const int jumpNo = style.TextStyles()->Count() - 1;
    TTargetsDocument doc(&style);
    doc.AddNamedCheckpoint("Ziel", false, {});
    doc.AddRawText(page.bytes, 0, 0);
    doc.AddRawText(" \xFC", western, -1);
    doc.AddRawText(" \xC6", western + 1, -1);
    doc.AddRawText(RFWideStringToRawUnicode(u" \u03A9\U0001F600"), western + 2, -1);
    doc.AddNamedCheckpoint("Gr%D0%96e", false, {});
    doc.AddRawText("x", 0, 0);
    doc.AddNamedCheckpoint("Gr\xF6\xDF" "e", false, {});
    doc.AddRawText("y", 0, 0);
    for (const char* target : {"#Ziel", "#Gr%D0%96e", "#Gr\xF6\xDF" "e", "Gr\xFC\xDF" "e.html"}) {
      doc.Targets[doc.ItemCount()] = target;
      doc.AddRawText("link", jumpNo, doc.Targets.size() == 1 ? 0 : -1);
    }
    const std::string body = std::string(page.text) + " \u00FC \u0416 \u03A9\U0001F600";
    const std::set<std::string> targets = {"#Ziel", "#Gr\u0416e", "#Gr\u00F6\u00DFe", "Gr\u00FC\u00DFe.html"};
    const std::set<std::string> anchors = {"Ziel", "Gr\u0416e", "Gr\u00F6\u00DFe"};
    for (TRFHTMLSaveOptions encoding : {TRFHTMLSaveOptions{0}, rfsoUTF8})
      for (TRFHTMLSaveOptions xhtml : {TRFHTMLSaveOptions{0}, rfsoXHTML})
        for (bool css : {false, true}) {
          const TRFHTMLSaveOptions options = encoding | xhtml | rfsoUseCheckpointsNames;
          SCOPED_TRACE(testing::Message() << page.declared << " options " << options << " css " << css);
          TStringStream st;
          TColor current = clNone;
          const AnsiString title = "Gr\xF6\xDF" "e & \x80";
          if (css) ASSERT_TRUE(doc.SaveHTMLToStreamEx(&st, "", title, "", "", "", "", options, clNone, current, 0, 0, 0, 0));
          else ASSERT_TRUE(doc.SaveHTMLToStream(&st, "", title, options, clNone, 0, 0, 0, 0));
          const AnsiString html = st.DataString();
          const AnsiString declared = encoding ? "UTF-8" : page.declared;
          const std::size_t declaration = html.find("charset=" + declared + "\"");
          ASSERT_NE(declaration, AnsiString::npos) << html;
          EXPECT_LT(declaration, html.find("<title>"));
          const TReadHTML read = ReadHTML(html);
          EXPECT_EQ(read.Errors, 0) << html;
          EXPECT_EQ(read.Title, "Gr\u00F6\u00DFe & \u20AC");
          EXPECT_NE(read.Body.find(body), std::string::npos) << read.Body;
          EXPECT_EQ(read.Targets, targets);
          EXPECT_EQ(read.Anchors, anchors);
        }
  }
}

AnsiString CssHtml(TRFDocument& doc, TRFHTMLSaveOptions options, TColor color = clNone, TColor* current = nullptr) {
  TStringStream st;
  TColor scratch = clNone;
  EXPECT_TRUE(doc.SaveHTMLToStreamEx(&st, "", "T", "", "", "", "", options, color, current ? *current : scratch, 1, 2,
                                     3, 4));
  return st.DataString();
}

TEST_F(RFHTMLExport, StyleSheetFlavour) {
  const AnsiString html = CssHtml(doc_, 0, clYellow);
  EXPECT_EQ(html.substr(0, 77), "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html><head>");
  EXPECT_NE(html.find("<style type=\"text/css\"><!--\r\nbody {\r\n  margin: 2px 3px 4px 1px;\r\n"
                      "  background-color: #ffff00;\r\n}\r\n"),
            AnsiString::npos)
      << html;
  EXPECT_NE(html.find(".rfts6"), AnsiString::npos);  // the style sheet
  EXPECT_NE(html.find("-->"), AnsiString::npos);
  const std::size_t body = html.find("<body>\r\n");
  ASSERT_NE(body, AnsiString::npos);
  EXPECT_EQ(html.substr(body),
            "<body>\r\n"
            "\r\n<p><a name=\"RichFlowCheckpoint0\"></a>a &lt; b &amp; \"c\"<span class=rfts6>&nbsp;&#8364;&#1046;</span></p>\r\n"
            "<hr noshade size=2 title=\"&lt;rule&gt;\" style=\"color : #ff0000; border-style: dotted\">"
            "\r\n<p><a class=rfts7 href=\"#a&quot;0\">link</a> &nbsp; &nbsp; &nbsp; &nbsp;</p>\r\n"
            "<p><br></p>\r\n"
            "\r\n</body></html>\r\n");
  EXPECT_EQ(ParseErrors(html), 0);
  // adjacent items of one non-link style share a span; inline styles; XHTML
  doc_.AddRawText("x", 1, 0);
  doc_.AddRawText("y", 1, -1);
  const AnsiString shared = CssHtml(doc_, rfsoOnlyBody);
  EXPECT_NE(shared.find("<p><span class=rfts1>xy</span></p>"), AnsiString::npos) << shared;
  const AnsiString inlined = CssHtml(doc_, rfsoInlineCSS);
  EXPECT_EQ(inlined.find(".rfts1"), AnsiString::npos);
  EXPECT_NE(inlined.find("<p style=\""), AnsiString::npos);
  EXPECT_NE(inlined.find("<span style=\" font-size: 10pt;"), AnsiString::npos) << inlined.substr(inlined.find("<body"));
  const AnsiString xhtml = CssHtml(doc_, rfsoXHTML | rfsoUTF8);
  EXPECT_NE(xhtml.find("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\""), AnsiString::npos);
  EXPECT_EQ(xhtml.find("<!--"), AnsiString::npos);
  EXPECT_NE(xhtml.find("<br />"), AnsiString::npos);
  EXPECT_EQ(ParseErrors(xhtml), 0);
  // a paragraph background becomes the current colour
  TParaInfo* shaded = style_.ParaStyles()->Add();
  shaded->Background()->Color = clAqua;
  doc_.AddRawText("z", 0, style_.ParaStyles()->Count() - 1);
  TColor current = clNone;
  const AnsiString last = CssHtml(doc_, rfsoOnlyBody, clYellow, &current);
  EXPECT_EQ(current, clAqua);
  EXPECT_NE(last.find("<p class=rfps" + IntToStr(style_.ParaStyles()->Count() - 1) + ">z</p>"), AnsiString::npos)
      << last;
}

TEST_F(RFHTMLExport, PictureFilesForHTML) {
  const AnsiString folder = AnsiString(::testing::TempDir()) + "rfhtml-pictures/";
  ForceDirectories(folder + "pics");
  for (const char* stale : {"pics/img1.bmp", "pics/img2.bmp", "pics/img3.jpg"}) DeleteFile(folder + stale);
  TBitmap existing;
  existing.SetSize(1, 1);
  existing.SaveToFile(folder + "pics/img1.bmp");
  int number = 0;
  AnsiString name;
  doc_.GetNextFileName(folder, "pics/img", name, false, number, ".bmp");
  EXPECT_EQ(name, folder + "pics/img2.bmp");
  EXPECT_EQ(number, 2);
  number = 0;
  doc_.GetNextFileName(folder, "pics/img", name, true, number, ".bmp");  // may be overwritten
  EXPECT_EQ(number, 1);
  TPngImage png;  // drawn on a bitmap and saved as one
  PixelBuffer pixels;
  pixels.width = 2;
  pixels.height = 1;
  pixels.pixels = {0xFF00FF00u, 0xFFFF0000u};
  png.FromPixels(pixels);
  number = 1;
  AnsiString location;
  doc_.SavePictureForHTML(0, "pics/img", location, &png, clBlue, false, number, folder);
  EXPECT_EQ(location, "pics/img2.bmp");
  TBitmap saved;
  saved.LoadFromFile(folder + "pics/img2.bmp");
  EXPECT_EQ(saved.Canvas()->Pixels(0, 0), clLime);
  EXPECT_EQ(saved.Canvas()->Pixels(1, 0), clRed);
  doc_.SavePictureForHTML(1, "pics/img", location, &png, clNone, false, number, folder);
  EXPECT_EQ(location, "pics/img3.jpg");
  EXPECT_TRUE(FileExists(folder + "pics/img3.jpg"));
}


// A list paragraph whose level each case sets up: a yellow picture of 16 x 8 and an image list of red, green and
// blue 4 x 4 images are at hand; picture files go to a folder of their own.
class RFHTMLMarkers : public ::testing::Test {
 protected:
  RFHTMLMarkers() : style_(nullptr), doc_(&style_), images_(nullptr) {
    RFRegisterItemClasses();
    images_.SetWidth(4);
    images_.SetHeight(4);
    for (TColor color : {clRed, clLime, clBlue}) {
      TBitmap image;
      image.SetSize(4, 4);
      image.Canvas()->Brush()->SetColor(color);
      image.Canvas()->FillRect(TRect{0, 0, 4, 4});
      images_.Add(&image, nullptr);
    }
    level_ = style_.ListStyles()->Add()->Levels()->Add();
    level_->ImageList = &images_;
    TBitmap picture;
    picture.SetSize(16, 8);
    picture.Canvas()->Brush()->SetColor(clYellow);
    picture.Canvas()->FillRect(TRect{0, 0, 16, 8});
    level_->Picture()->Assign(&picture);
    level_->Font()->SetName("Arial");
    level_->Font()->SetSize(8);
    marker_ = TRFMarkerItemInfo::CreateMarker(&doc_, 0, 0, 1, false);
    doc_.AddItem("", marker_);
    doc_.AddRawText("Text", 0, -1);
    ForceDirectories(folder_);
  }
  // The whole output of the style-sheet flavour (css) or the font-tag flavour, its pictures written anew.
  AnsiString Save(bool css, TRFHTMLSaveOptions options) {
    for (const char* stale : {"img1.bmp", "img2.bmp"}) DeleteFile(folder_ + stale);
    TStringStream st;
    TColor current = clNone;
    if (css)
      EXPECT_TRUE(doc_.SaveHTMLToStreamEx(&st, folder_, "", "img", "", "", "", options, clNone, current, 0, 0, 0, 0));
    else
      EXPECT_TRUE(doc_.SaveHTMLToStream(&st, folder_, "", options, clNone, 0, 0, 0, 0, "img"));
    return st.DataString();
  }
  // One per test: tests run side by side, and a picture left by another makes the writer pick the next name.
  const AnsiString folder_ = AnsiString(::testing::TempDir()) + "rfhtml-markers-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
  TRFStyle style_;
  TRFDocument doc_;
  TImageList images_;
  TRFListLevel* level_;
  TRFMarkerItemInfo* marker_;
};

// Markers written as text: pictures as img elements, symbol fonts and Unicode bullets as character
// references, the level's font as a span with CSS or as font tags; a missing image writes nothing.
TEST_F(RFHTMLMarkers, MarkersWrittenAsText) {
  const TRFHTMLSaveOptions text = rfsoMarkersAsText | rfsoOnlyBody | rfsoNoStyle0Tags;
  struct Case {
    const char* name;
    TRFListType type;
    const char* font;
    const char* displayText;
    Integer counter, imageIndex;
    bool noSize, css;
    TRFHTMLSaveOptions options;
    const char* expected;  // nullptr: no img element and no marker text
    TColor pictureColor;   // of the written picture file (clNone: no file)
  } cases[] = {
      {"picture with size", rflstPicture, "Arial", "", 1, 0, false, false, text | rfsoImageSizes,
       "<img width=16 height=8 src=\"img1.bmp\">\r\n", clYellow},
      {"picture without size", rflstPicture, "Arial", "", 1, 0, true, true, text | rfsoImageSizes,
       "<img src=\"img1.bmp\">\r\n", clYellow},
      {"picture with border", rflstPicture, "Arial", "", 1, 0, false, false, text | rfsoImageBorders,
       "<img border=0 src=\"img1.bmp\">\r\n", clYellow},
      {"image list", rflstImageList, "Arial", "", 3, 1, false, false, text | rfsoImageSizes,
       "<img width=4 height=4 src=\"img1.bmp\">\r\n", clLime},
      {"counter, css box", rflstImageListCounter, "Arial", "", 3, 0, false, true, text,
       "<span style=\"width:10px\"><img src=\"img1.bmp\"></span>\r\n", clBlue},
      {"index past the list", rflstImageListCounter, "Arial", "", 4, 0, false, false, text, nullptr, clNone},
      {"negative index", rflstImageList, "Arial", "", 1, -1, false, true, text, nullptr, clNone},
      {"wingdings 167", rflstBullet, "Wingdings", "\xA7", 1, 0, false, false, text, "&#9642;</font>", clNone},
      {"wingdings outside the table", rflstBullet, "wingdings", "!\x80", 1, 0, false, false, text,
       "&#8226;&#48;</font>", clNone},
      {"symbol", rflstBullet, "Symbol", "\xB7" "a", 1, 0, false, false, text, "&#8226;&alpha;</font>", clNone},
      {"unicode bullet", rflstUnicodeBullet, "Wingdings", "", 1, 0, false, false, text, "&#9658;&#8226;</font>",
       clNone},
      {"css span", rflstDecimal, "Arial", "3.", 3, 0, false, true, text,
       "<span style=\"font-size: 8pt; font-family: 'Arial'; color: #000000; width: 10px;\">3.</span>\r\n", clNone},
      {"list item, no marker text", rflstPicture, "Arial", "", 1, 0, false, false, rfsoOnlyBody, nullptr, clNone},
  };
  level_->FormatStringW = u"\u25BA\u2022";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    level_->ListType = c.type;
    level_->Font()->SetName(c.font);
    level_->ImageIndex = c.imageIndex;
    marker_->DisplayText = c.displayText;
    marker_->Counter = c.counter;
    marker_->NoHTMLImageSize = c.noSize;
    const AnsiString html = Save(c.css, c.options);
    if (c.expected) EXPECT_NE(html.find(c.expected), AnsiString::npos) << html;
    else EXPECT_EQ(html.find("<img"), AnsiString::npos) << html;
    EXPECT_EQ(FileExists(folder_ + "img1.bmp"), c.pictureColor != clNone);
    if (c.pictureColor != clNone) {
      TBitmap written;
      written.LoadFromFile(folder_ + "img1.bmp");
      EXPECT_EQ(written.Canvas()->Pixels(1, 1), c.pictureColor);
    }
    EXPECT_EQ(ParseErrors(html), 0) << html;
  }
}

// A list item of the style-sheet flavour shows a picture level's image as its list-style image and takes
// the level's indent; with inline styles both stand in one style attribute. The font-tag flavour's list
// items carry none of it.
TEST_F(RFHTMLMarkers, ListItemsCarryThePictureAndTheIndent) {
  TParaInfo* para = style_.ParaStyles()->GetItem(0);
  para->LeftIndent = 30;
  level_->ListType = rflstPicture;
  level_->LeftIndent = 20;
  level_->MarkerIndent = 5;
  level_->FirstIndent = 10;
  const AnsiString classes = Save(true, rfsoOnlyBody);
  EXPECT_NE(classes.find("<li style=\"list-style-image: url('img1.bmp'); margin-left: 0; text-indent: 10px\">Text"),
            AnsiString::npos)
      << classes;
  const AnsiString inlined = Save(true, rfsoOnlyBody | rfsoInlineCSS);
  const std::size_t li = inlined.find("<li style=\"");
  ASSERT_NE(li, AnsiString::npos) << inlined;
  const AnsiString tag = inlined.substr(li, inlined.find('>', li) - li);
  EXPECT_EQ(tag.find("style=", 11), AnsiString::npos) << tag;  // one style attribute
  EXPECT_NE(tag.find("; list-style-image: url('img1.bmp'); margin-left: 0; text-indent: 10px\""), AnsiString::npos)
      << tag;
  EXPECT_EQ(ParseErrors(inlined), 0);
  // The level's own indent matches the paragraph's: only the picture; an image-list level past its list
  // and the font-tag flavour: a plain list item.
  para->LeftIndent = 0;
  level_->MarkerIndent = 20;
  EXPECT_NE(Save(true, rfsoOnlyBody).find("<li style=\"list-style-image: url('img1.bmp')\">"), AnsiString::npos);
  level_->ListType = rflstImageList;
  level_->ImageIndex = 3;
  EXPECT_NE(Save(true, rfsoOnlyBody).find("<li>Text"), AnsiString::npos);
  level_->ListType = rflstPicture;
  EXPECT_NE(Save(false, rfsoOnlyBody | rfsoNoStyle0Tags).find("<li>Text"), AnsiString::npos);
}

}  // namespace
}  // namespace qz
