// Generated RTF in the forms word processors write text in (groups with their own \uc, \ansicpg, fonts of
// other charsets, byte runs, \u with negative values and surrogate pairs, separators, tables) read against an
// oracle of its characters; what is read keeps them through every writer and its reader.
#include "RFImportFixture.h"

#include "richtext/model/RFUnicode.h"
#include "tests/support/RichTextRoundTrip.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/SymbolFont.h"

#include <random>

namespace qz {
namespace {

// A random RTF text and the characters it holds; breaks hold none.
class GeneratedRtf {
 public:
  explicit GeneratedRtf(unsigned seed) : rng_(seed) {
    const unsigned codePages[] = {1252, 1251, 1253};
    docCodePage_ = codePages[Pick(3)];
    rtf_ = "{\\rtf1\\ansi\\ansicpg" + std::to_string(docCodePage_) +
           "{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial Cyr;}{\\f2\\fcharset161 Arial Greek;}"
           "{\\f3\\fcharset1 Default;}}\\uc1 ";
    for (int n = 0, count = 20 + Pick(40); n < count; ++n) Element();
    while (levels_.size() > 1) Close();
    rtf_ += "}";
  }
  const std::string& Rtf() const { return rtf_; }
  const std::u16string& Characters() const { return chars_; }

 private:
  struct Level {
    int Font = 0;
    int Skip = 1;  // \uc
  };

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  Level& Live() { return levels_.back(); }

  unsigned FontCodePage() const {
    static const unsigned byFont[] = {1252, 1251, 1253, 0};
    const unsigned cp = byFont[levels_.back().Font];
    return cp ? cp : docCodePage_;
  }

  void Close() {
    rtf_ += "}";
    levels_.pop_back();
  }

  // \u and its substitutes, one "?" per unit as \uc asks.
  void Unicode(std::u16string_view units) {
    for (char16_t u : units) {
      rtf_ += "\\u" + std::to_string(static_cast<std::int16_t>(u));
      rtf_ += std::string(static_cast<std::size_t>(Live().Skip), '?');
      if (Live().Skip == 0) rtf_ += ' ';
    }
  }

  void Element() {
    switch (Pick(9)) {
      case 0: {  // a group, with a \uc and a font of its own or not
        levels_.push_back(Live());
        rtf_ += "{";
        if (Pick(2)) rtf_ += "\\uc" + std::to_string(Live().Skip = Pick(3)) + " ";
        if (Pick(2)) rtf_ += "\\f" + std::to_string(Live().Font = Pick(4)) + " ";
        return;
      }
      case 1:
        if (levels_.size() > 1) Close();
        return;
      case 2: {  // ASCII
        const char c = "abcXYZ019 .,"[Pick(12)];
        rtf_ += c;
        chars_ += static_cast<char16_t>(c);
        return;
      }
      case 3: {  // a byte of the font's code page
        for (;;) {
          const auto byte = static_cast<char>(0xC0 + Pick(64));
          char16_t ch = 0;
          if (MultiByteToWideChar(FontCodePage(), MB_ERR_INVALID_CHARS, &byte, 1, &ch, 1) != 1) continue;
          static const char hex[] = "0123456789abcdef";
          rtf_ += std::string("\\'") + hex[(byte >> 4) & 15] + hex[byte & 15];
          chars_ += ch;
          return;
        }
      }
      case 4:
      case 5: {  // \u, negative for units above 0x7FFF
        static const std::u16string_view picks[] = {u"\u00E4", u"\u03A9", u"\u0416", u"\u20AC", u"\u2713",
                                                     u"\u65E5", u"\U0001F600", u"\u05E9", u"\uFB01"};
        const std::u16string_view c = picks[Pick(9)];
        Unicode(c);
        chars_ += c;
        return;
      }
      case 6: {  // a break: a separator, VT, \line or \par
        static const char* const breaks[] = {"\\line ", "\\par "};
        if (Pick(2)) rtf_ += breaks[Pick(2)];
        else Unicode(std::u16string(1, u"\u2028\u2029\v"[Pick(3)]));
        return;
      }
      case 7:  // a table row of two cells at the outer level
        if (levels_.size() > 1) return;
        rtf_ += "\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl ";
        for (const char* cell : {"c1", "c2"}) {
          rtf_ += std::string(cell) + "\\cell ";
          chars_ += std::u16string(cell, cell + 2);
        }
        rtf_ += "\\row\\pard ";
        return;
      default: {  // \u with a byte of the code page as its substitute; without \uc the byte is a character
        rtf_ += "\\u1046\\'c6";
        if (Live().Skip == 2) rtf_ += '?';
        chars_ += u"\u0416";
        if (Live().Skip == 0) {
          char16_t ch = 0;
          const char byte = '\xC6';
          MultiByteToWideChar(FontCodePage(), 0, &byte, 1, &ch, 1);
          chars_ += ch;
        }
        return;
      }
    }
  }

  std::mt19937 rng_;
  unsigned docCodePage_ = 1252;
  std::vector<Level> levels_{Level{}};
  std::string rtf_;
  std::u16string chars_;
};

class RFRTFGenerated : public RFImportFixture {};

TEST_F(RFRTFGenerated, TextReadsAsWrittenAndKeepsThroughEveryWriter) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    const GeneratedRtf g(seed);
    for (const TRFReaderStyleMode mode : {rfrsAddIfNeeded, rfrsUseClosest}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " mode " + std::to_string(mode) + "\n" + g.Rtf());
      Reset();
      props_.UnicodeMode = seed % 2 ? rfruMixed : rfruOnlyUnicode;
      props_.TextStyleMode = props_.ParaStyleMode = mode;
      int index = 0;
      ASSERT_EQ(Read(g.Rtf(), index), rtf_err_OK);
      EXPECT_EQ(test::Utf8(test::ItemCharacters(doc_)), test::Utf8(g.Characters()));
      EXPECT_EQ(test::RoundTripFault(doc_), "");
    }
  }
}

// The forms each on its own, as word processors write them.
TEST_F(RFRTFGenerated, EachFormOfText) {
  const struct {
    const char* rtf;
    const char16_t* text;
  } cases[] = {
      {"{\\rtf1\\uc1 {\\uc2 A\\u937??B}\\u937?C}", u"A\u03A9B\u03A9C"},
      {"{\\rtf1 {\\uc0 A}\\u937?C}", u"A\u03A9C"},
      {"{\\rtf1 {\\uc0\\u1046 T}\\u-10179?\\u-8704?}", u"\u0416T\U0001F600"},
      {"{\\rtf1\\ansi\\ansicpg1251 \\'c6\\'c6}", u"\u0416\u0416"},
      {"{\\rtf1{\\fonttbl{\\f1\\fcharset204 Arial Cyr;}}\\f1 \\'c6\\'c6}", u"\u0416\u0416"},
      {"{\\rtf1{\\fonttbl{\\f1\\fcharset161 Arial Greek;}}\\f1 \\'d9}", u"\u03A9"},
      {"{\\rtf1\\ansi\\ansicpg1251\\uc1 x\\u252?y}", u"x\u00FCy"},
      {"{\\rtf1 a\\u8232?b\\u8233?c\\u11?d}", u"abcd"},
      {"{\\rtf1\\uc1 a\\u1046\\bin2 xyb}", u"a\u0416b"},  // \bin and its data are the one substitute
      {"{\\rtf1\\uc2 a\\u1046\\bin1 }?b\\bin2 {\\c}", u"a\u0416b{\\c"},
      // code pages whose converters hold a letter back for a following mark, a run of one letter too
      {"{\\rtf1\\ansi\\ansicpg1255 \\'f9\\'ec\\'e5\\'ed\\par}", u"\u05E9\u05DC\u05D5\u05DD"},
      {"{\\rtf1\\ansi\\ansicpg1255 \\'f9}", u"\u05E9"},
      {"{\\rtf1\\ansi\\ansicpg1258 Vi\\'ea\\'f2t Nam}", u"Vi\u1EC7t Nam"},
      {"{\\rtf1{\\fonttbl{\\f1\\fcharset177 David;}}\\f1 \\'f9\\'ec\\'e5\\'ed}", u"\u05E9\u05DC\u05D5\u05DD"},
      {"{\\rtf1{\\fonttbl{\\f1\\fcharset163 Tahoma;}}\\f1 Vi\\'ea\\'f2t}", u"Vi\u1EC7t"},
      // the document's code page by \mac, \pc and \pca; a font's by its Mac and PC charsets and by \cpg
      {"{\\rtf1\\mac a\\'8a\\'9a \\'b0\\'b9\\'ad}", u"a\u00E4\u00F6 \u221E\u03C0\u2260"},
      {"{\\rtf1\\pc \\'84\\'94\\'e1\\'d5}", u"\u00E4\u00F6\u00DF\u2552"},
      {"{\\rtf1\\pca \\'84\\'d5}", u"\u00E4\u0131"},
      {"{\\rtf1{\\fonttbl{\\f1\\fcharset77 Geneva;}}\\f1 \\'8a\\'b0\\'b9\\'ad}", u"\u00E4\u221E\u03C0\u2260"},
      {"{\\rtf1{\\fonttbl{\\f1\\fcharset254 Terminal;}}\\f1 \\'84\\'c4\\'b3}", u"\u00E4\u2500\u2502"},
      {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset0\\cpg1251 Arial;}}\\f1 \\'c6}", u"\u0416"},
  };
  for (const auto& c : cases) {
    for (const TRFReaderUnicode unicodeMode : {rfruMixed, rfruOnlyUnicode}) {
      SCOPED_TRACE(c.rtf);
      Reset();
      props_.UnicodeMode = unicodeMode;
      props_.TextStyleMode = props_.ParaStyleMode = rfrsAddIfNeeded;
      int index = 0;
      ASSERT_EQ(Read(c.rtf, index), rtf_err_OK);
      EXPECT_EQ(test::Utf8(test::ItemCharacters(doc_)), test::Utf8(c.text));
      EXPECT_EQ(test::RoundTripFault(doc_), "");
    }
  }
}

// A Symbol-font run is its glyph codes whatever the document's code page: \u-3913 with its byte as substitute,
// and bytes under \ansicpg1251, show what the font shows, in a style of the Symbol font (no Unicode one) or, in a
// style of another font, as those characters.
TEST_F(RFRTFGenerated, ASymbolFontRunShowsItsGlyphs) {
  const struct {
    const char* rtf;
    const char16_t* shown;
    bool unicode;  // read as Unicode, so kept in a Unicode style
  } cases[] = {
      {"{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}\\f1 \\u-3913\\'b7\\f0 x}", u"\u2022", true},
      {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}\\f1 \\'a5\\'b3\\f0 x}", u"\u221E\u2265",
       false},
  };
  for (const auto& c : cases) {
    for (const TRFReaderStyleMode mode : {rfrsAddIfNeeded, rfrsUseClosest}) {
      SCOPED_TRACE(std::string(c.rtf) + " mode " + std::to_string(mode));
      Reset();
      style_.TextStyles()->GetItem(0)->FontName = "Arial";
      props_.UnicodeMode = rfruMixed;
      props_.TextStyleMode = mode;
      int index = 0;
      ASSERT_EQ(Read(c.rtf, index), rtf_err_OK);
      ASSERT_EQ(doc_.ItemCount(), 2);
      const TCustomRFItemInfo* run = doc_.GetItem(0);
      const TFontInfo* style = style_.TextStyles()->GetItem(run->StyleNo);
      std::u16string shown = doc_.ItemTextToWide(run->ItemText, run->IsUnicode(), run->StyleNo);
      if (style->FontName == "Symbol")
        for (char16_t& ch : shown) ch = SymbolFontCharacter(ch);
      EXPECT_EQ(style->FontName, mode == rfrsAddIfNeeded ? "Symbol" : "Arial");
      if (mode == rfrsAddIfNeeded) {
        EXPECT_EQ(style->Unicode, c.unicode);
      }
      EXPECT_EQ(test::Utf8(shown), test::Utf8(c.shown));
    }
  }
}

}  // namespace
}  // namespace qz
