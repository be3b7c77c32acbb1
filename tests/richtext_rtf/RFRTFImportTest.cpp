// Reading RTF into documents: items, styles, lists, hyperlinks, pictures, notes, headers and footers.
#include "richtext/tables/rtf/RFRTF.h"

#include "RFImportFixture.h"

#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/model/RFUnicode.h"

#include "platform/controls/Metafile.h"
#include "tests/richtext_model/TestDocParameters.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using RFRTFImport = RFImportFixture;

// Covers the options object on its own, with nothing read: the defaults of a fresh reader, the
// refusal of negative style numbers, and what Assign carries over.
TEST_F(RFRTFImport, OptionsDefaultsAssignAndNegativeStyleNumbers) {
  EXPECT_EQ(props_.UnicodeMode, rfruNoUnicode);
  EXPECT_EQ(props_.TextStyleMode, rfrsUseClosest);
  EXPECT_TRUE(props_.SkipHiddenText && props_.ExtractMetafileBitmaps && props_.BasePathLinks);
  EXPECT_EQ(props_.ConvertHighlight, rtfhlColorTable);
  EXPECT_EQ(props_.CharsetForUnicode, 1);
  props_.SetParaStyleNo(3);
  // A refused number has to leave the old one standing, so the 3 set just before is read back
  // after the throw.
  EXPECT_THROW(props_.SetParaStyleNo(-1), ERichFlowError);
  EXPECT_EQ(props_.ParaStyleNo(), 3);
  TRFRTFReaderProperties other;
  other.UnicodeMode = rfruMixed;
  other.IgnoreTables = other.LineBreaksAsParagraphs = true;
  other.ConvertHighlight = rtfhlIgnore;
  other.SetTextStyleNo(2);
  other.BasePathLinks = false;
  other.ReadDocParameters = other.IgnoreBookmarks = true;
  // Assign overwrites as well as adds. The paragraph style number 3 set above becomes 0, because
  // the source never had one set, while its text style number 2 comes across.
  props_.Assign(&other);
  EXPECT_EQ(props_.UnicodeMode, rfruMixed);
  EXPECT_TRUE(props_.IgnoreTables && props_.LineBreaksAsParagraphs);
  EXPECT_EQ(props_.ConvertHighlight, rtfhlIgnore);
  EXPECT_EQ(props_.TextStyleNo(), 2);
  EXPECT_EQ(props_.ParaStyleNo(), 0);
  EXPECT_TRUE(props_.BasePathLinks);  // not copied
  // Both flags were switched on in the source and still read false here, so they stay out of
  // Assign like BasePathLinks. A caller that copies options must set these three itself.
  EXPECT_FALSE(props_.ReadDocParameters || props_.IgnoreBookmarks);
}

// The expected strings carry a prefix for how an item joins the one before it: "+" continues the
// same paragraph, "|" follows a line break inside it, "^" starts a new page, and no prefix is an
// ordinary new paragraph.
TEST_F(RFRTFImport, RunsBecomeItemsAtTheirPositions) {
  struct Case {
    const char* rtf;
    bool lineBreaksAsParas;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"{\\rtf1 one\\par two\\line three}", false, {"one", "two", "|three"}},
      {"{\\rtf1 one\\par two\\line three}", true, {"one", "two", "three"}},
      {"{\\rtf1 a{\\b b}\\tab c}", false, {"a", "+b", "+\t", "+c"}},
      {"{\\rtf1 shown{\\v hidden}}", false, {"shown"}},
      {"{\\rtf1 x\\page y}", false, {"x", "^y"}},
      // \pagebb holds to \pard; the first paragraph has nothing before it to break from
      {"{\\rtf1 x\\par\\pard\\pagebb y\\par z\\par\\pard w}", false, {"x", "^y", "^z", "w"}},
      {"{\\rtf1\\pard\\pagebb x\\par\\pard\\pagebb0 y}", false, {"x", "y"}},
      // a section starts a page unless the next one says otherwise (\sbknone, \sbkcol)
      {"{\\rtf1 x\\sect y\\sect\\sectd\\sbknone z\\sect\\sectd\\sbkodd w}", false, {"x", "^y", "z", "^w"}},
      {"{\\rtf1 x\\sect\\sectd\\sbkcol\\pard\\pagebb y}", false, {"x", "^y"}},
  };
  // The first two cases read the same RTF and differ only in LineBreaksAsParagraphs, which turns
  // "|three" into a paragraph of its own.
  for (const Case& c : cases) {
    Reset();
    props_.LineBreaksAsParagraphs = c.lineBreaksAsParas;
    int index = 0;
    EXPECT_EQ(Read(c.rtf, index), rtf_err_OK) << c.rtf;
    EXPECT_EQ(Dump(), c.items) << c.rtf;
    // On return the index names the first inserted item, which is 0 here because the document was
    // empty and reading began at 0.
    EXPECT_EQ(index, 0);
    // InsertedCount is one less than the number of new items: "one", "two" and "|three" give 2.
    // Code that wants the last new item can therefore add it to the returned index.
    EXPECT_EQ(props_.InsertedCount, static_cast<int>(c.items.size()) - 1);
  }
}

// Reads into the middle of a document that already has text, then reads an empty stream into the
// same document.
TEST_F(RFRTFImport, InsertsAtTheIndexWithBookmarksAndEmptyInput) {
  doc_.AddTextWithBreaks("first\nlast", 0, 0, 0, {});
  // Index 1 lies between "first" and "last", so the two new items take places 1 and 2 and "last"
  // moves to 3.
  int index = 1;
  EXPECT_EQ(Read("{\\rtf1 {\\*\\bkmkstart top}{\\*\\bkmkend top}a\\par b}", index), rtf_err_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(props_.InsertedCount, 1);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"first", "a", "b", "last"}));
  // The bookmark stands before "a" in the RTF, so it must end up on the item at 1 and not on the
  // document's old first item.
  ASSERT_NE(doc_.GetItemCheckpoint(1), nullptr);
  EXPECT_EQ(doc_.GetItemCheckpoint(1)->Name, "top");
  EXPECT_EQ(doc_.FirstCheckpoint, doc_.GetItemCheckpoint(1));
  index = 0;
  // Empty input is not an error. The index comes back as -1 because there is no first inserted
  // item, and the four items from the reading above stay as they were.
  EXPECT_EQ(Read("", index), rtf_err_OK);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(doc_.ItemCount(), 4);
}

// Errors do not roll back: the text read before the fault stays in the document and the code says
// why reading stopped. Cases with rtf_err_OK hold input that is odd but can be read past.
TEST_F(RFRTFImport, BadInputKeepsWhatWasReadAndReportsTheCode) {
  struct Case {
    std::string rtf;
    TRFRTFErrorCode code;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"{\\rtf1 a}}b", rtf_err_OK, {"a"}},  // reading ends with the outermost group
      {"{\\rtf1 a\\par b", rtf_err_UnclosedGroup, {"a", "b"}},
      {"{\\rtf1 a\\'zz}", rtf_err_InvalidHex, {"a"}},
      {"{\\rtf1 a\\", rtf_err_EndInControlWord, {"a"}},
      {"{\\rtf1 a" + std::string(2000, '{'), rtf_err_StateNotCreated, {"a"}},
      {"{\\rtf1 x{\\pict\\pngblip\\picw99999999\\pich99999999 0011}y}", rtf_err_OK, {"x", "y"}},  // left out
      {"{\\rtf1\\ls99\\ilvl-5 {\\*\\unknownword ignored}\\fs999999999 z}", rtf_err_OK, {"z"}},
      {"{\\rtf1\\trowd\\row\\cellx100\\clcbpat1 x}", rtf_err_OK, {"x"}},  // cell words after the row's last cell
  };
  for (const Case& c : cases) {
    Reset();
    // Adding paragraph styles is the mode in which list words lead to markers, as the list tests
    // below show, so the case with \ls99 is read with list handling at work and not passed over.
    props_.ParaStyleMode = rfrsAddIfNeeded;
    int index = 0;
    // The message is cut to 40 characters because one case holds 2000 opening braces.
    EXPECT_EQ(Read(c.rtf, index), c.code) << c.rtf.substr(0, 40);
    std::vector<std::string> texts;
    // Only text is compared. Items with a negative style number are not text, and empty text items
    // are passed over, so the cases need not say whether a fault leaves such items behind.
    for (int i = 0; i < doc_.ItemCount(); ++i)
      if (doc_.GetItem(i)->StyleNo >= 0 && !doc_.Items()->GetItemText(i).empty()) texts.push_back(doc_.Items()->GetItemText(i));
    EXPECT_EQ(texts, c.items) << c.rtf.substr(0, 40);
  }
}

// Uses a document that refuses items, so the failure comes from the target and not from the RTF.
TEST_F(RFRTFImport, RefusedFirstItemAbortsSilently) {
  TRefusingDocument refusing(&style_);
  TStringStream st("{\\rtf1 a\\par b}");
  int index = 0;
  // Called directly because the target here is the refusing document and not the fixture's own
  // doc_.
  const TRFRTFErrorCode code = props_.InsertFromStream(&st, &refusing, index);
  // Either code will do. What counts is that no exception leaves InsertFromStream, that Aborted is
  // set, and that the index is -1 with nothing inserted.
  EXPECT_TRUE(code == rtf_err_Exception || code == rtf_err_HandlerFailed);
  EXPECT_TRUE(props_.Aborted);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(refusing.ItemCount(), 0);
}

// Goes through three ways of choosing a text style: adding what is missing, taking the closest one
// present, and using a given number.
TEST_F(RFRTFImport, TextStylesByMode) {
  // The seven letters become items 0 to 6 in order. \b0 takes c back to the look of a, and e
  // spells out the same font and size inside a group, so a, c and e must meet in one style.
  const char* rtf = "{\\rtf1{\\fonttbl{\\f0 Times New Roman;}{\\f1\\fcharset204 Courier;}}\\f0\\fs24 a\\b b\\b0 c"
                    "{\\f1\\i d}{\\f0\\fs24 e}{\\caps f}{\\caps g}}";
  props_.TextStyleMode = rfrsAddIfNeeded;
  const int before = style_.TextStyles()->Count();
  int index = 0;
  ASSERT_EQ(Read(rtf, index), rtf_err_OK);
  // a/c/e share one style, b is bold, d italic Courier in charset 204, f and g all capitals
  EXPECT_EQ(style_.TextStyles()->Count(), before + 4);
  // Compares style numbers and not just properties, since equal looking styles added twice would
  // pass a property check and still swell the style sheet.
  EXPECT_EQ(doc_.GetItem(0)->StyleNo, doc_.GetItem(2)->StyleNo);
  EXPECT_EQ(doc_.GetItem(0)->StyleNo, doc_.GetItem(4)->StyleNo);
  EXPECT_EQ(doc_.GetItem(5)->StyleNo, doc_.GetItem(6)->StyleNo);
  const TFontInfo& plain = *style_.TextStyles()->GetItem(doc_.GetItem(0)->StyleNo);
  EXPECT_EQ(plain.FontName, "Times New Roman");
  // \fs counts half points, so \fs24 is 12 points.
  EXPECT_EQ(plain.Size, 12);
  EXPECT_FALSE(plain.Standard);
  EXPECT_TRUE(style_.TextStyles()->GetItem(doc_.GetItem(1)->StyleNo)->Style.Contains(fsBold));
  const TFontInfo& courier = *style_.TextStyles()->GetItem(doc_.GetItem(3)->StyleNo);
  // The charset comes from \fcharset204 in the font table entry, since the run itself only says
  // \f1.
  EXPECT_EQ(courier.Charset, 204);
  EXPECT_TRUE(courier.Style.Contains(fsItalic));
  EXPECT_TRUE(style_.TextStyles()->GetItem(doc_.GetItem(5)->StyleNo)->StyleEx.Contains(rffsAllCaps));
  EXPECT_EQ(added_, 4);

  // closest: the bold run takes the bold style of the same font, nothing is added
  Reset();
  TFontInfo* bold = style_.TextStyles()->Add();
  bold->FontName = "Arial";
  bold->Style = {fsBold};
  // Style 0 gets the same font as the new bold style, so the two differ in weight and the plain
  // run has a clear match in style 0.
  style_.TextStyles()->GetItem(0)->FontName = "Arial";
  ASSERT_EQ(Read("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\fs20 plain {\\b bold}}", index), rtf_err_OK);
  EXPECT_EQ(doc_.GetItem(0)->StyleNo, 0);
  // The bold style was added last, so it is still the last one only if reading added nothing after
  // it.
  EXPECT_EQ(doc_.GetItem(1)->StyleNo, style_.TextStyles()->Count() - 1);

  // specified: out of the style sheet falls back to 0
  Reset();
  props_.TextStyleMode = rfrsUseSpecified;
  // The setter takes 99 without a throw, as it only minds negative numbers here. The check against
  // the style sheet comes with the reading, and falls back to style 0.
  props_.SetTextStyleNo(99);
  ASSERT_EQ(Read("{\\rtf1 x}", index), rtf_err_OK);
  EXPECT_EQ(doc_.GetItem(0)->StyleNo, 0);
}

TEST_F(RFRTFImport, ForcedSymbolFontAndUnicodeModes) {
  props_.TextStyleMode = rfrsAddIfNeeded;
  props_.UnicodeMode = rfruMixed;
  int index = 0;
  // Backslashes are escaped twice: four in the source are two in the RTF, which stand for the
  // single one of a field switch such as \f or \s.
  ASSERT_EQ(Read("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\" \\\\s 10}{\\fldrslt r}}"
                 " \\u954?\\u945?}",
                 index),
            rtf_err_OK);
  ASSERT_EQ(doc_.ItemCount(), 4);  // the symbol, the field's result, " ", the Greek run
  // SYMBOL 183 is the character code in decimal, which is B7 in hex.
  EXPECT_EQ(doc_.Items()->GetItemText(0), "\xB7");
  // Charset 2 is the symbol charset and holds for this one character only. The field's result
  // right after it is back at charset 1.
  EXPECT_EQ(style_.TextStyles()->GetItem(doc_.GetItem(0)->StyleNo)->Charset, 2);
  EXPECT_EQ(style_.TextStyles()->GetItem(doc_.GetItem(1)->StyleNo)->Charset, 1);
  const TFontInfo& greek = *style_.TextStyles()->GetItem(doc_.GetItem(3)->StyleNo);
  EXPECT_TRUE(greek.Unicode);
  EXPECT_TRUE(doc_.GetItem(3)->IsUnicode());
  // The item text holds raw Unicode bytes, so it is converted before comparing. 954 is 3BA in hex
  // and 945 is 3B1, and the "?" after each is a substitute that must not show up as text.
  EXPECT_EQ(RFRawUnicodeToWideString(doc_.Items()->GetItemText(3)), u"\u03BA\u03B1");
  // without Unicode the substitutes are read
  Reset();
  props_.UnicodeMode = rfruNoUnicode;
  ASSERT_EQ(Read("{\\rtf1 \\u954?\\u945?}", index), rtf_err_OK);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"??"}));
}

// Right-to-left runs take their associated font as LibreOffice writes it (\rtlch\af in the paragraph's
// properties, \ltrch \rtlch at the run) and word processors do (\rtlch\af with bytes of its code page); left-to-
// right runs keep \f, and \af without \rtlch changes nothing.
TEST_F(RFRTFImport, RightToLeftRunsTakeTheirAssociatedFont) {
  // Styles have to be added in this mode, because the test tells the runs apart by the font name
  // of the style they got.
  props_.TextStyleMode = rfrsAddIfNeeded;
  props_.UnicodeMode = rfruMixed;
  int index = 0;
  ASSERT_EQ(Read("{\\rtf1{\\fonttbl{\\f0\\fcharset0 Liberation Serif;}{\\f1\\fcharset178 DejaVu Sans;}"
                 "{\\f2\\fcharset0 Liberation Sans;}}"
                 "\\pard\\plain \\rtlch\\af1\\afs24 \\ltrch\\hich\\af2\\loch\\f0\\fs24\\dbch\\af2 {\\loch Latin }"
                 "{\\ltrch \\rtlch\\alang1025 \\u1605\\'3f\\u1585\\'3f}{\\loch  end}\\par "
                 "\\pard\\plain\\f0 {\\rtlch\\af1 \\'c7\\'e1}{\\af1 x}\\par}",
                 index),
            rtf_err_OK);
  ASSERT_EQ(doc_.ItemCount(), 5);
  auto font = [&](int item) { return style_.TextStyles()->GetItem(doc_.GetItem(item)->StyleNo)->FontName; };
  // Items may hold Unicode or code page bytes, so the text is widened using the item's own flag
  // and style before it is compared.
  auto text = [&](int item) {
    const TCustomRFItemInfo* it = doc_.GetItem(item);
    return doc_.ItemTextToWide(it->ItemText, it->IsUnicode(), it->StyleNo);
  };
  EXPECT_EQ(font(0), "Liberation Serif");
  // 1605 is 645 in hex and 1585 is 631, the two characters expected here.
  EXPECT_EQ(text(1), u"\u0645\u0631");
  EXPECT_EQ(font(1), "DejaVu Sans");
  EXPECT_EQ(font(2), "Liberation Serif");
  EXPECT_EQ(text(3), u"\u0627\u0644");  // read in the associated font's code page, 1256
  EXPECT_EQ(font(3), "DejaVu Sans");
  EXPECT_EQ(style_.TextStyles()->GetItem(doc_.GetItem(3)->StyleNo)->Charset, 178);
  // The "x" has \af1 but no \rtlch, so it stays in the font of \f0.
  EXPECT_EQ(font(4), "Liberation Serif");
}

// Measures in RTF are twips, 1440 to the inch, while the styles hold pixels. The expected values
// are therefore fractions of the screen's pixels per inch and hold at any screen resolution.
TEST_F(RFRTFImport, ParagraphStylesByValue) {
  props_.ParaStyleMode = rfrsAddIfNeeded;
  const int before = style_.ParaStyles()->Count();
  int index = 0;
  ASSERT_EQ(Read("{\\rtf1\\pard\\sl-240\\slmult0 a\\par b\\par\\pard\\sl0\\slmult0 c\\par d\\par"
                 "\\pard\\qc\\li1440\\sb240\\tx720\\tqr\\tldot\\tx2880 e\\par"
                 "\\pard\\brdrt\\brdrs\\brdrw30\\brsp60\\brdrcf1 f\\par}",
                 index),
            rtf_err_OK);
  ASSERT_EQ(doc_.ItemCount(), 6);
  // No \pard stands between a and b, so b keeps the formatting of a. The same goes for c and d.
  EXPECT_EQ(doc_.GetItemPara(0), doc_.GetItemPara(1));
  EXPECT_EQ(doc_.GetItemPara(2), doc_.GetItemPara(3));
  TParaInfo& exact = *style_.ParaStyles()->GetItem(doc_.GetItemPara(0));
  EXPECT_EQ(exact.LineSpacingType, rflsLineHeightExact);
  // A negative \sl with \slmult0 is an exact line height. 240 twips are a sixth of an inch, 16
  // pixels at 96 per inch.
  EXPECT_EQ(exact.LineSpacing, RFGetScreenLogPixelsY() / 6);
  TParaInfo& single = *style_.ParaStyles()->GetItem(doc_.GetItemPara(2));
  EXPECT_EQ(single.LineSpacingType, rflsPercent);
  EXPECT_EQ(single.LineSpacing, 100);
  TParaInfo& centred = *style_.ParaStyles()->GetItem(doc_.GetItemPara(4));
  EXPECT_EQ(centred.Alignment, rfaCenter);
  EXPECT_EQ(centred.LeftIndent, RFGetScreenLogPixelsY());
  ASSERT_EQ(centred.Tabs()->Count(), 2);
  // \tqr and \tldot describe the next \tx only, so the tab at 2880 is right aligned with dots
  // while the one at 720 came before them.
  EXPECT_EQ(centred.Tabs()->GetItem(1)->Align, rftaRight);
  EXPECT_EQ(centred.Tabs()->GetItem(1)->Leader, ".");
  TParaInfo& boxed = *style_.ParaStyles()->GetItem(doc_.GetItemPara(5));
  EXPECT_EQ(boxed.Border()->Style, rfbSingle);
  // Only the top side may show, as \brdrt is the one border word given. It is the second of the
  // four values.
  EXPECT_TRUE(boxed.Border()->VisibleBorders()->IsEqualToValues(false, true, false, false));
  // \brsp60 is a twenty-fourth of an inch, 4 pixels at 96 per inch.
  EXPECT_EQ(boxed.Border()->BorderOffsets()->Top, RFGetScreenLogPixelsY() / 24);
  EXPECT_EQ(style_.ParaStyles()->Count(), before + 3);  // the single-spaced paragraphs found style 0

  // small scaled line spacings are single spacing for matching and adding alike
  Reset();
  ASSERT_EQ(Read("{\\rtf1\\pard\\sl20\\slmult0 a\\par\\pard\\sl20\\slmult0 b\\par}", index), rtf_err_OK);
  EXPECT_EQ(doc_.GetItemPara(0), 0);
  EXPECT_EQ(doc_.GetItemPara(1), 0);

  // closest: the centred paragraph takes the centred style
  Reset();
  props_.ParaStyleMode = rfrsUseClosest;
  ASSERT_EQ(Read("{\\rtf1\\pard a\\par\\pard\\qc b\\par}", index), rtf_err_OK);
  EXPECT_EQ(doc_.GetItemPara(0), 0);
  // Style 1 is the centred one in the fixture's style sheet, so this check depends on the order in
  // which the fixture sets up its styles.
  EXPECT_EQ(doc_.GetItemPara(1), 1);
}

// Follows a HYPERLINK instruction to the stored target: how \l adds a "#" part, how \o becomes the
// hint, and when the base path is put in front.
TEST_F(RFRTFImport, HyperlinkTargets) {
  struct Case {
    const char* instruction;
    const char* basePath;
    const char* target;
    const char* hint;
  };
  // Text passes three layers of escaping. The eight backslashes after "c:" are four in the RTF,
  // two in the field instruction and one in the target. The quotes around tip are unescaped in the
  // same way, by the C++ string, the RTF and the field in turn.
  const Case cases[] = {
      {"HYPERLINK \"http://x.org/a%20b\"", "/base/", "http://x.org/a b", ""},
      {"HYPERLINK \\\\l \"top\"", "/base/", "#top", ""},
      {"HYPERLINK \"page.htm\" \\\\l top \\\\o \"a \\\\\"tip\\\\\"\"", "/base/", "/base/page.htm#top", "a \"tip\""},
      {"HYPERLINK \"/doc.htm\"", "http://host.org/dir/", "http://host.org/doc.htm", ""},
      {"HYPERLINK \"c:\\\\\\\\dir\\\\\\\\f.htm\"", "/base/", "c:\\dir\\f.htm", ""},
      {"HYPERLINK \"//server/share\"", "/base/", "//server/share", ""},
  };
  // The base path goes only in front of a relative target. A full address, a drive path and a
  // "//server" path stay as they are, and "/doc.htm" takes just the host of the base, dropping its
  // "/dir/".
  for (const Case& c : cases) {
    Reset();
    props_.BasePath = c.basePath;
    int index = 0;
    ASSERT_EQ(Read(std::string("{\\rtf1 {\\field{\\*\\fldinst ") + c.instruction + "}{\\fldrslt link}} after}", index),
              rtf_err_OK);
    // Stops here if the text after the field is missing, because item 1 is looked up below.
    ASSERT_GE(doc_.ItemCount(), 2) << c.instruction;
    EXPECT_EQ(Target(0), c.target) << c.instruction;
    EXPECT_EQ(doc_.GetItem(0)->Hint, c.hint) << c.instruction;
    EXPECT_TRUE(style_.TextStyles()->GetItem(doc_.GetItem(0)->StyleNo)->Jump) << c.instruction;
    // The hyperlink style must end with the field and not run on into the text behind it.
    EXPECT_FALSE(style_.TextStyles()->GetItem(doc_.GetItem(1)->StyleNo)->Jump) << c.instruction;
  }
}

// A hyperlink's target and a bookmark's name keep their characters: bytes read in their code page, \u as its
// character whatever \uc says; a character Windows-1252 lacks is the percent escapes of its UTF-8, the same in a
// name and in a link to it.
TEST_F(RFRTFImport, TargetsAndBookmarkNamesKeepTheirCharacters) {
  const struct {
    const char* rtf;
    const char* target;
  } cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1251{\\field{\\*\\fldinst HYPERLINK \"http://x.org/\\'c6\\u252?\"}{\\fldrslt link}}}",
       "http://x.org/%D0%96\xFC"},
      {"{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x.org/{\\uc0\\u1046 }\\u-10179?\\u-8704?\"}{\\fldrslt link}}}",
       "http://x.org/%D0%96%F0%9F%98%80"},
      {"{\\rtf1\\ansi\\ansicpg932{\\field{\\*\\fldinst HYPERLINK \"http://x.org/\\'82\\'a0\"}{\\fldrslt link}}}",
       "http://x.org/%E3%81%82"},
      {"{\\rtf1{\\fonttbl{\\f1\\fcharset161 Arial Greek;}}{\\field{\\*\\fldinst \\f1 HYPERLINK \"http://x.org/\\'d9%E4\"}"
       "{\\fldrslt link}}}",
       "http://x.org/%CE%A9\xE4"},
      // runs of several code pages in one instruction: a pair cut by a group, a font change, a \\u between runs
      {"{\\rtf1{\\fonttbl{\\f1\\fcharset204 Arial Cyr;}{\\f2\\fcharset0 Arial;}{\\f3\\fcharset128 Mincho;}}{\\field{\\*\\fldinst "
       "\\f3 HYPERLINK \"http://x.org/\\'82{\\'a0}\\f1\\'c6\\'c6\\u937?\\'c6\\f2\\'c6\\'fc\"}{\\fldrslt link}}}",
       "http://x.org/%E3%81%82%D0%96%D0%96%CE%A9%D0%96\xC6\xFC"},
  };
  // In the last case the double-byte pair 82 A0 is split by a group, so the first byte must be
  // held until the second arrives. Each later run is then decoded in the code page of its own
  // font, which is why byte C6 is %D0%96 under \f1 and stays C6 under \f2.
  for (const auto& c : cases) {
    Reset();
    int index = 0;
    ASSERT_EQ(Read(c.rtf, index), rtf_err_OK) << c.rtf;
    ASSERT_EQ(doc_.ItemCount(), 1) << c.rtf;
    EXPECT_EQ(Target(0), c.target) << c.rtf;
  }
  Reset();
  int index = 0;
  ASSERT_EQ(Read("{\\rtf1\\ansi\\ansicpg1251{\\*\\bkmkstart \\'c3\\'eb\\'e0\\'e2\\'e0}{\\*\\bkmkend x}a "
                 "{\\field{\\*\\fldinst HYPERLINK \\\\l \"\\u1043?\\u1083?\\u1072?\\u1074?\\u1072?\"}{\\fldrslt link}}}",
                 index),
            rtf_err_OK);
  ASSERT_EQ(doc_.ItemCount(), 2);
  ASSERT_NE(doc_.GetItemCheckpoint(0), nullptr);
  EXPECT_EQ(doc_.GetItemCheckpoint(0)->Name, "%D0%93%D0%BB%D0%B0%D0%B2%D0%B0");
  EXPECT_EQ(Target(1), "#%D0%93%D0%BB%D0%B0%D0%B2%D0%B0");
}

// Follows \ls through the override table to a list, and from there to a marker item and a list
// style.
TEST_F(RFRTFImport, ListTablesMakeMarkersAndListStyles) {
  // Lists 1 and 2 are alike but for their ids, list 3 is a bullet, and \ls4 points to a list id
  // that the table does not hold. In \leveltext the first byte is the length and a byte such as
  // \'00 stands for the number of that level.
  const std::string lists =
      "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}"
      "{\\*\\listtable"
      "{\\list{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}"
      "{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}\\fi-360\\li1440}\\listid1}"
      "{\\list{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}"
      "{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}\\fi-360\\li1440}\\listid2}"
      "{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}\\f1\\fi-360\\li720}\\listid3}}"
      "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
      "{\\listoverride\\listid2\\listoverridecount0\\ls2}{\\listoverride\\listid3\\listoverridecount0\\ls3}"
      "{\\listoverride\\listid77\\listoverridecount0\\ls4}}";
  props_.ParaStyleMode = rfrsAddIfNeeded;
  const int before = style_.ListStyles()->Count();
  int index = 0;
  ASSERT_EQ(Read(lists + "\\pard\\ls1\\fi-360\\li720 one\\par\\ls1\\ilvl1\\fi-360\\li1440 sub\\par"
                         "\\pard\\ls2\\fi-360\\li720 other\\par\\pard\\ls3 dot\\par\\pard\\ls4 bad\\par\\pard plain\\par}",
                 index),
            rtf_err_OK);
  // A marker shows as its list and level, so "<0.1>" is the second level of the first list. The
  // paragraph with \ls4 has no list to go to and stays plain text.
  EXPECT_EQ(Dump(), (std::vector<std::string>{"<0.0>", "+one", "<0.1>", "+sub", "<1.0>", "+other", "<2.0>", "+dot",
                                              "bad", "plain"}));
  ASSERT_EQ(style_.ListStyles()->Count(), before + 3);  // equal lists get styles of their own
  TRFListInfo& decimal = *style_.ListStyles()->GetItem(before);
  EXPECT_FALSE(decimal.Standard);
  EXPECT_EQ(decimal.Levels()->GetItem(0)->ListType, rflstDecimal);
  // \'02\'00. is two characters long, the number of level 0 and a dot, and becomes "%s.". The
  // second level names level 1 in the same way and becomes "%1:s)".
  EXPECT_EQ(decimal.Levels()->GetItem(0)->FormatString, "%s.");
  EXPECT_EQ(decimal.Levels()->GetItem(1)->ListType, rflstLowerAlpha);
  EXPECT_EQ(decimal.Levels()->GetItem(1)->FormatString, "%1:s)");
  EXPECT_EQ(decimal.Levels()->GetItem(0)->LeftIndent, RFGetScreenLogPixelsY() / 2);
  EXPECT_EQ(decimal.Levels()->GetItem(0)->FirstIndent, 0);  // no \tx
  TRFListLevel& bullet = *style_.ListStyles()->GetItem(before + 2)->Levels()->GetItem(0);
  EXPECT_EQ(bullet.ListType, rflstBullet);
  EXPECT_EQ(bullet.FormatString, "\xB7");
  EXPECT_EQ(bullet.Font()->Name(), "Symbol");

  // the same text again finds the styles of the first reading
  Reset(false);
  // Reading equal lists twice must not add styles again. Within one text equal lists stay apart,
  // but across readings they are matched to those already there.
  ASSERT_EQ(Read(lists + "\\pard\\ls1\\fi-360\\li720 again\\par}", index), rtf_err_OK);
  EXPECT_EQ(style_.ListStyles()->Count(), before + 3);

  // closest paragraph styles: no markers
  Reset();
  props_.ParaStyleMode = rfrsUseClosest;
  ASSERT_EQ(Read(lists + "\\pard\\ls1 one\\par}", index), rtf_err_OK);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"one"}));
}

// A word processor's outline without numbers (\levelnfc255): a heading whose level has no text gets no marker, a
// level with text shows that text.
TEST_F(RFRTFImport, LevelsWithoutNumbers) {
  props_.ParaStyleMode = rfrsAddIfNeeded;
  const int before = style_.ListStyles()->Count();
  int index = 0;
  // The two levels differ only in their text: length 0 for the first, and five characters with no
  // number for the second. The \listtext groups are copies of the markers for readers without list
  // support and must not come out as text.
  ASSERT_EQ(Read("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\listtable{\\list\\listtemplateid1"
                 "{\\listlevel\\levelnfc255\\leveljc0\\levelstartat1\\levelfollow2{\\leveltext \\'00;}{\\levelnumbers;}\\fi0\\li0}"
                 "{\\listlevel\\levelnfc255\\leveljc0\\levelstartat1\\levelfollow2{\\leveltext \\'05Teil:;}{\\levelnumbers;}\\fi0\\li0}"
                 "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
                 "\\pard\\ilvl0\\outlinelevel0{\\listtext\\pard\\plain \\tab}\\ls1 Kapitel \\'c4rger\\par"
                 "\\pard\\ilvl1{\\listtext\\pard\\plain Teil:\\tab}\\ls1\\ilvl1 Abschnitt\\par}",
                 index),
            rtf_err_OK);
  // Only the second heading has a marker, and its level is 1 because \ilvl1 was given.
  EXPECT_EQ(Dump(), (std::vector<std::string>{"Kapitel \xC4rger", "<0.1>", "+Abschnitt"}));
  ASSERT_EQ(style_.ListStyles()->Count(), before + 1);
  const TRFListLevel& level = *style_.ListStyles()->GetItem(before)->Levels()->GetItem(1);
  EXPECT_EQ(level.ListType, rflstBullet);
  EXPECT_EQ(level.FormatString, "Teil:");
  // The marker text takes part in the plain text, followed by a space. The byte C4 of the item is
  // C3 84 once in UTF-8.
  EXPECT_EQ(RFWideStringToUtf8(doc_.GetPlainText(80)), "Kapitel \xC3\x84rger\r\nTeil: Abschnitt");
}

// In this older form each paragraph brings its own numbering in \pn and there is no list table, so
// the reader has to work out which paragraphs belong to one run of numbers.
TEST_F(RFRTFImport, OldStyleNumberingRestartsAfterAnUnnumberedParagraph) {
  props_.ParaStyleMode = rfrsAddIfNeeded;
  // \pntext holds the number as ready-made text and is passed over in favour of \pn. The dot in
  // \pntxta follows the number, which gives the format "%s." checked at the end.
  const char* pn = "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}";
  int index = 0;
  ASSERT_EQ(Read(std::string("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard") + pn + "a\\par" + pn + "b\\par\\pard c\\par" + pn +
                     "d\\par}",
                 index),
            rtf_err_OK);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"<0.0>", "+a", "<0.0>", "+b", "c", "<0.0>", "+d"}));
  // The markers are items 0, 2 and 5 of the dump above. The cast is unchecked, so these indexes
  // must follow any change to the text.
  auto marker = [this](int i) { return static_cast<TRFMarkerItemInfo*>(doc_.GetItem(i)); };
  EXPECT_TRUE(marker(0)->Reset);
  // b carries on from a with 2. The plain paragraph c breaks the run, so the marker of d resets
  // and counts from 1 although it shares the list style.
  EXPECT_FALSE(marker(2)->Reset);
  EXPECT_TRUE(marker(5)->Reset);
  EXPECT_EQ(marker(2)->Counter, 2);
  EXPECT_EQ(marker(5)->Counter, 1);
  EXPECT_EQ(style_.ListStyles()->GetItem(0)->Levels()->GetItem(0)->FormatString, "%s.");
}

TEST_F(RFRTFImport, PicturesAndTheirPlaceholders) {
  const std::string png = PngHex();
  int index = 0;
  // PNG through the PNG class, scaled
  ASSERT_EQ(Read("{\\rtf1 {\\pict\\pngblip\\picw2\\pich2\\picwgoal1440\\pichgoal1440\\picscalex50 " + png + "}}", index),
            rtf_err_OK);
  ASSERT_EQ(doc_.ItemCount(), 1);
  auto* picture = dynamic_cast<TRFGraphicItemInfo*>(doc_.GetItem(0));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->Image->InheritsFrom(TPngImage::StaticClass()));
  // The goal width of 1440 twips is one inch, halved by \picscalex50. No vertical scale was given,
  // and the height stays 0.
  EXPECT_EQ(picture->ImageWidth, RFGetScreenLogPixelsY() / 2);
  EXPECT_EQ(picture->ImageHeight, 0);

  // The class used for PNG is a global, so it is kept here and put back after the reading.
  // Otherwise the later PNG readings would find no class either.
  const TClass png_class = RFPngGraphicClass;
  RFPngGraphicClass = nullptr;
  // without a PNG class: \shppict gives way to \nonshppict, a bare \pngblip becomes the placeholder
  Reset();
  // Switched off because the checks below want the metafile itself as the image and not a bitmap
  // taken out of it.
  props_.ExtractMetafileBitmaps = false;
  ASSERT_EQ(Read("{\\rtf1 {\\*\\shppict{\\pict\\pngblip " + png + "}}{\\nonshppict{\\pict\\wmetafile8\\picw100\\pich100"
                 "\\picwgoal3000\\pichgoal1500\\picscalex50 " + WmfHex() + "}}{\\pict\\pngblip " + png + "}}",
                 index),
            rtf_err_OK);
  RFPngGraphicClass = png_class;
  ASSERT_EQ(doc_.ItemCount(), 2);
  auto* meta = dynamic_cast<TRFGraphicItemInfo*>(doc_.GetItem(0));
  ASSERT_NE(meta, nullptr);
  auto* metafile = dynamic_cast<TMetafile*>(meta->Image.get());
  ASSERT_NE(metafile, nullptr);
  // The RTF holds an old-style \wmetafile8 picture, yet the image arrives as an enhanced metafile.
  EXPECT_TRUE(metafile->Enhanced());
  // 3000 twips are 200 pixels at 96 per inch, and \picscalex50 makes that 100.
  EXPECT_EQ(meta->ImageWidth, RoundHalf(3000 * RFGetScreenLogPixelsY() / 1440.0 / 2));
  auto* placeholder = dynamic_cast<TRFGraphicItemInfo*>(doc_.GetItem(1));
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->Image->ClassType(), style_.InvalidPicture()->Graphic()->ClassType());

  // a picture inside a HYPERLINK field is a hot picture; IgnorePictures drops it
  Reset();
  ASSERT_EQ(Read("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://a.org\"}{\\fldrslt {\\pict\\pngblip " + png + "}}}}",
                 index),
            rtf_err_OK);
  ASSERT_EQ(doc_.ItemCount(), 1);
  EXPECT_EQ(doc_.GetItem(0)->StyleNo, rfsHotPicture);
  EXPECT_EQ(Target(0), "http://a.org");
  Reset();
  props_.IgnorePictures = true;
  ASSERT_EQ(Read("{\\rtf1 a{\\pict\\pngblip " + png + "}}", index), rtf_err_OK);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"a"}));
}

// A picture whose data cannot be read, or that has none, is left out and counted; the rest of the document is
// read.
TEST_F(RFRTFImport, DamagedPicturesAreLeftOutWithAWarning) {
  const std::string png = PngHex(), wmf = WmfHex();
  // The entries fall into three kinds: data cut off partway, little or nothing beyond a header,
  // and no data at all. They take in the PNG, JPEG, WMF, EMF and DIB forms.
  const std::string pictures[] = {
      "{\\pict\\pngblip " + png.substr(0, png.size() / 2) + "}",
      "{\\pict\\jpegblip ffd8ffe000104a4649460001}",
      "{\\pict\\wmetafile8\\picw100\\pich100 " + wmf.substr(0, 40) + "}",
      "{\\pict\\emfblip 0100000010000000}",
      "{\\pict\\emfblip 010000006c000000" + std::string(200, '7') + "}",
      "{\\pict\\dibitmap0 28000000}",
      "{\\pict\\dibitmap0 280000000a0000000a000000010018000000000000000000}",  // 10 x 10 without its pixels
      "{\\pict\\dibitmap0 }",
      "{\\pict\\pngblip}",
      "{\\pict\\emfblip}",
      "{\\pict\\wmetafile8\\picw100\\pich100}",
  };
  int index = 0;
  for (const std::string& picture : pictures) {
    Reset();
    EXPECT_EQ(Read("{\\rtf1 a" + picture + "b\\par c}", index), rtf_err_OK) << picture;
    // The picture leaves no trace in the layout: b still continues the paragraph of a, and c
    // starts the next one.
    EXPECT_EQ(Dump(), (std::vector<std::string>{"a", "+b", "c"})) << picture;
    EXPECT_EQ(props_.Warning(), "1 damaged picture left out") << picture;
  }
  // a damaged \shppict picture gives way to its \nonshppict alternative
  Reset();
  props_.ExtractMetafileBitmaps = false;
  ASSERT_EQ(Read("{\\rtf1 {\\*\\shppict{\\pict\\pngblip " + png.substr(0, 40) +
                     "}}{\\nonshppict{\\pict\\wmetafile8\\picw100\\pich100 " + wmf + "}}{\\pict\\pngblip 0011}}",
                 index),
            rtf_err_OK);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"[picture]"}));
  // The \shppict picture counts as damaged even though its alternative took its place. The bare
  // \pngblip at the end is the second.
  EXPECT_EQ(props_.Warning(), "2 damaged pictures left out");
  Reset();
  ASSERT_EQ(Read("{\\rtf1 x}", index), rtf_err_OK);
  EXPECT_EQ(props_.Warning(), "");
}

// Page words are read only on request and go into an object the document makes when needed. The
// steps cover defaults, a full set of words, sections, and a document with no place for them.
TEST_F(RFRTFImport, PageSetUpGoesIntoThePageParameters) {
  const std::string rtf = "{\\rtf1\\paperw15840\\paperh12240\\landscape\\margl720\\margr1080\\margt360\\margb2880"
                          "\\margmirror\\viewscale150\\viewzk2 {\\paperw5}x}";
  int index = 0;
  Reset();
  // The maker lets the document create its page parameters on demand. GetDocParameters(false) does
  // not create them, so it can tell whether reading did.
  doc_.DocParametersMaker = [] { return new TTestDocParameters; };
  ASSERT_EQ(Read(rtf, index), rtf_err_OK);
  EXPECT_EQ(doc_.GetDocParameters(false), nullptr);  // only when asked for
  props_.ReadDocParameters = true;
  ASSERT_EQ(Read("{\\rtf1\\margl3 x}", index), rtf_err_OK);
  ASSERT_NE(doc_.GetDocParameters(false), nullptr);
  const TRFPageTwips fresh;
  const TRFPageTwips page = doc_.GetDocParameters(false)->GetPageTwips();  // the words the RTF left out: RTF's own
  // Only \margl3 was given. The paper comes out as 12240 by 15840 twips, 8.5 by 11 inches, and the
  // right margin as 1800. These are the defaults of RTF and not those of a fresh TRFPageTwips, as
  // the next check shows for the height.
  EXPECT_EQ(std::vector<Integer>({page.PaperWidth, page.PaperHeight, page.LeftMargin, page.RightMargin}),
            std::vector<Integer>({12240, 15840, 3, 1800}));
  EXPECT_NE(page.PaperHeight, fresh.PaperHeight);
  Reset();
  // Clears what the reading before left, since the check below has to see that a text without page
  // words creates nothing.
  doc_.DocParameters.reset();
  props_.ReadDocParameters = true;
  ASSERT_EQ(Read("{\\rtf1 x}", index), rtf_err_OK);
  EXPECT_EQ(doc_.GetDocParameters(false), nullptr);  // no page words, no page set-up
  ASSERT_EQ(Read(rtf, index), rtf_err_OK);
  ASSERT_NE(doc_.GetDocParameters(false), nullptr);
  const TRFPageTwips read = doc_.GetDocParameters(false)->GetPageTwips();
  // The width is still 15840, so the \paperw5 in its own group near the end of the text had no
  // effect.
  EXPECT_EQ(std::vector<Integer>({read.PaperWidth, read.PaperHeight, read.LeftMargin, read.RightMargin, read.TopMargin,
                                  read.BottomMargin, read.Landscape, read.MirrorMargins, read.ViewScale, read.ViewZoomKind}),
            std::vector<Integer>({15840, 12240, 720, 1080, 360, 2880, 1, 1, 150, 2}));
  EXPECT_EQ(props_.Warning(), "");
  // a section's own words stand over the document's; the page of a later section cannot be kept
  doc_.DocParameters.reset();
  // The first section's landscape page wins over the document's 11906 by 16838. The second section
  // repeats it and loses nothing, while the third goes back to the document's page through \sectd
  // and so differs, which makes one section in the warning.
  ASSERT_EQ(Read("{\\rtf1\\paperw11906\\paperh16838\\margl1800\\sectd\\lndscpsxn\\pgwsxn16838\\pghsxn11906\\marglsxn567 "
                 "a\\sect\\sectd\\lndscpsxn\\pgwsxn16838\\pghsxn11906\\marglsxn567 b\\sect\\sectd c}",
                 index),
            rtf_err_OK);
  const TRFPageTwips first = doc_.GetDocParameters(false)->GetPageTwips();
  EXPECT_EQ(std::vector<Integer>({first.PaperWidth, first.PaperHeight, first.LeftMargin, first.Landscape}),
            std::vector<Integer>({16838, 11906, 567, 1}));
  EXPECT_EQ(props_.Warning(), "the page set-up of 1 section left out (the first one's holds)");
  // a document that cannot hold a page set-up says so
  doc_.DocParameters.reset();
  doc_.DocParametersMaker = nullptr;
  ASSERT_EQ(Read(rtf, index), rtf_err_OK);
  // The warning about the section is gone although there was no Reset in between, so the text
  // describes the latest reading only.
  EXPECT_EQ(props_.Warning(), "the page set-up left out");
}

// The defaults that table cells take.
class TDefaultStyles : public TRFRTFReaderProperties {
 public:
  using TRFRTFReaderProperties::GetDefaultParaNo;
  using TRFRTFReaderProperties::GetDefaultTextNo;
  // Hands over the style sheet and the document that GetDefaultParaNo works with, so it can be
  // called without reading any RTF.
  Integer DefaultParaNo(TRFStyle& style, TCustomRFData& doc, Byte alignment) {
    DocStyle = &style;
    TargetData = &doc;
    return GetDefaultParaNo(alignment);
  }
};

TEST_F(RFRTFImport, DefaultStylesOfCells) {
  TDefaultStyles d;
  d.ParaStyleMode = rfrsAddIfNeeded;
  const int before = style_.ParaStyles()->Count();
  EXPECT_EQ(d.DefaultParaNo(style_, doc_, 0), 0);
  // The new style's number equals the old count because styles are added at the end.
  EXPECT_EQ(d.DefaultParaNo(style_, doc_, 3), before);  // justified is added
  EXPECT_EQ(style_.ParaStyles()->GetItem(before)->Alignment, rfaJustify);
  EXPECT_EQ(d.DefaultParaNo(style_, doc_, 3), before);  // and found again
  // Changing style 0 means a new search for a plain left-aligned style would no longer match it.
  // Getting 0 again shows that the first answer was remembered.
  style_.ParaStyles()->GetItem(0)->LeftIndent = 10;
  EXPECT_EQ(d.DefaultParaNo(style_, doc_, 0), 0);  // kept from the first time
  d.SetTextStyleNo(4);
  // The given number 4 counts only in the mode that uses a specified style, so the default mode
  // answers 0.
  EXPECT_EQ(d.GetDefaultTextNo(), 0);
  d.TextStyleMode = rfrsUseSpecified;
  EXPECT_EQ(d.GetDefaultTextNo(), 4);
}

TEST_F(RFRTFImport, PictureItemsMadeByTheApplication) {
  int calls = 0;
  // The handler gets the decoded graphic and fills in the item to insert. One picture stands in
  // plain text and one in a hyperlink, and the hypertext flag tells them apart.
  props_.OnMakePictureItem = [&](TObject*, TCustomRFData* document, TGraphic* graphic, bool hypertext,
                                 TCustomRFItemInfo*& item, bool& freeGraphic, TRFRTFPicture* picture,
                                 const AnsiString&, AnsiString& itemText) {
    ++calls;
    EXPECT_EQ(document, &doc_);
    EXPECT_NE(picture, nullptr);
    if (hypertext) return;  // no item: nothing is inserted
    item = CreateRichFlowItem(rfsBreak, document);
    // The break item does not take the graphic over, so the handler asks for it to be freed.
    freeGraphic = graphic != nullptr;
    itemText = "made";
  };
  const std::string png = PngHex();
  int index = 0;
  ASSERT_EQ(Read("{\\rtf1 a{\\pict\\pngblip " + png + "}{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt {\\pict\\pngblip " +
                     png + "}}}}",
                 index),
            rtf_err_OK);
  EXPECT_EQ(calls, 2);
  // The break shows as its style number, -1. The hyperlinked picture is missing because the
  // handler left the item unset for it, although it was called for both.
  EXPECT_EQ(Dump(), (std::vector<std::string>{"a", "[-1]"}));
}

// Notes become items that own a document of their own, while headers and footers go to separate
// documents named in the options.
TEST_F(RFRTFImport, NotesSequencesHeadersAndFooters) {
  int index = 0;
  ASSERT_EQ(Read("{\\rtf1 a{\\super\\chftn}{\\footnote{\\super\\chftn} note one}b{\\footnote plain}"
                 "c{\\super\\chftn}{\\footnote\\ftnalt{\\super\\chftn} end}"
                 "{\\field{\\*\\fldinst SEQ @footnote@}{\\fldrslt 1}}}",
                 index),
            rtf_err_OK);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"a", "+[footnote]", "+b", "+[footnote]", "+c", "+[endnote]", "+[seq]"}));
  auto* first = dynamic_cast<TRFFootnoteItemInfo*>(doc_.GetItem(1));
  ASSERT_NE(first, nullptr);
  TCustomRFData& text = *first->NoteDocument;
  // \chftn inside the note becomes a reference item, and the text follows as the second item. The
  // note written without \chftn therefore holds its text alone.
  ASSERT_EQ(text.ItemCount(), 2);
  EXPECT_EQ(text.GetItem(0)->StyleNo, rfsNoteReference);
  EXPECT_EQ(text.Items()->GetItemText(1), " note one");
  EXPECT_EQ(static_cast<TRFFootnoteItemInfo*>(doc_.GetItem(3))->NoteDocument->ItemCount(), 1);  // no \chftn
  // \ftnalt is all that sets this note apart from the footnotes, and it turns the same group into
  // an endnote.
  auto* end = dynamic_cast<TRFEndnoteItemInfo*>(doc_.GetItem(5));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->SeqName, "@endnote@");
  EXPECT_EQ(end->NoteDocument->Items()->GetItemText(1), " end");
  // A sequence from a field gets an underscore in front when its name looks like those of the
  // notes, such as "@endnote@" above, so it does not mix with their numbering.
  EXPECT_EQ(static_cast<TRFSeqItemInfo*>(doc_.GetItem(6))->SeqName, "_@footnote@");

  // a note whose text ends in \par (as pandoc writes it) leaves its paragraph whole
  Reset();
  ASSERT_EQ(Read("{\\rtf1 {\\pard Text{\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard {\\pard Die Notiz.\\par}\n"
                 "} und weiter.\\par}{\\pard Ende.\\par}}",
                 index),
            rtf_err_OK);
  // The \par and \pard inside the note act on the note's own document only, so " und weiter."
  // still continues the paragraph that began with "Text".
  EXPECT_EQ(Dump(), (std::vector<std::string>{"Text", "+[footnote]", "+ und weiter.", "Ende."}));

  const char* headed = "{\\rtf1\\headery1440{\\header head}{\\footer foot}body}";
  Reset();
  ASSERT_EQ(Read(headed, index), rtf_err_OK);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"body"}));
  // Without a document to put them in, the header and footer are dropped and do not run into the
  // body. The position stays at -1, meaning none was read.
  EXPECT_EQ(props_.HeaderPosMM, -1);
  Reset();
  TRFDocument header(&style_), footer(&style_);
  // The footer starts with old text to show that reading replaces the content and does not add to
  // it. Only "foot" may be left.
  footer.AddTextWithBreaks("old", 0, 0, 0, {});
  props_.HeaderData = &header;
  props_.FooterData = &footer;
  ASSERT_EQ(Read(headed, index), rtf_err_OK);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"body"}));
  ASSERT_EQ(header.ItemCount(), 1);
  EXPECT_EQ(header.Items()->GetItemText(0), "head");
  ASSERT_EQ(footer.ItemCount(), 1);
  EXPECT_EQ(footer.Items()->GetItemText(0), "foot");
  // 1440 twips are 25.4 mm, kept as 25. The RTF gives no footer position, and 13 is the RTF
  // default of 720 twips, 12.7 mm, rounded.
  EXPECT_EQ(props_.HeaderPosMM, 25);
  EXPECT_EQ(props_.FooterPosMM, 13);
}

}  // namespace
}  // namespace qz
