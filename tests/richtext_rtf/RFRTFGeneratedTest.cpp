// Generated RTF in the forms word processors write text in (groups with their own \uc, document code pages, fonts
// of every charset the reader knows, byte runs as hex escapes and \bin data, \u with negative values and surrogate
// pairs, separators, tables, hyperlink fields) read in every import mode against an oracle of its characters (an
// independent decoder for the bytes); what is read keeps them through every writer and its reader.
#include "RFImportFixture.h"

#include "richtext/model/RFUnicode.h"
#include "tests/support/RichTextRoundTrip.h"

#include "tests/support/IconvOracle.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/SymbolFont.h"

#include <array>
#include <map>
#include <random>

namespace qz {
namespace {

// The characters of a code page that tests write as bytes: its bytes 0x80-0xFF and double-byte pairs that stand
// for one character, by an independent decoder; no combining marks, which the decoder would join with a letter
// before them.
const std::vector<std::pair<std::string, std::u16string>>& CodePageCharacters(unsigned codePage) {
  static std::map<unsigned, std::vector<std::pair<std::string, std::u16string>>> cache;
  auto& list = cache[codePage];
  if (!list.empty()) return list;
  const test::IconvOracle oracle(codePage);
  const auto add = [&](const std::string& bytes) {
    const auto text = oracle.Decode(bytes);
    if (!text || text->size() != 1) return;
    const char16_t c = (*text)[0];
    if (c < 0xA0 || (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05C7)) return;
    list.emplace_back(bytes, *text);
  };
  for (int b = 0x80; b <= 0xFF; ++b) add(std::string(1, static_cast<char>(b)));
  if (!IsSingleByteCodePage(codePage))
    for (int lead = 0x81; lead <= 0xFE; lead += 3)
      for (int trail = 0x40; trail <= 0xFE; trail += 5) add({static_cast<char>(lead), static_cast<char>(trail)});
  return list;
}

// Codes of the Symbol font and the characters it shows for them, from its character chart.
const std::pair<char, char16_t> SymbolCodes[] = {
    {'a', u'\u03B1'},    {'b', u'\u03B2'},    {'c', u'\u03C7'},    {'D', u'\u0394'},    {'1', u'1'},
    {' ', u' '},         {'\xA5', u'\u221E'}, {'\xB3', u'\u2265'}, {'\xB7', u'\u2022'}, {'\xB4', u'\u00D7'},
    {'\xD6', u'\u221A'}, {'\xC6', u'\u2205'}};

// A random RTF text and the characters it holds, as read with Unicode and as read without (\u read as its
// substitutes); breaks hold none. Its fonts span the charsets and code pages the reader knows, its documents the
// code pages \ansicpg, \mac, \pc and \pca name; byte runs come as hex escapes and as \bin data.
class GeneratedRtf {
 public:
  explicit GeneratedRtf(unsigned seed) : rng_(seed) {
    static const std::pair<const char*, unsigned> documents[] = {
        {"\\ansi\\ansicpg1252", 1252}, {"\\ansi\\ansicpg1251", 1251}, {"\\ansi\\ansicpg1253", 1253},
        {"\\ansi\\ansicpg1255", 1255}, {"\\ansi\\ansicpg1258", 1258}, {"\\ansi\\ansicpg874", 874},
        {"\\ansi\\ansicpg932", 932},   {"\\ansi\\ansicpg936", 936},   {"\\ansi\\ansicpg949", 949},
        {"\\ansi\\ansicpg950", 950},   {"\\mac", 10000},              {"\\pc", 437},
        {"\\pca", 850}};
    const auto& document = documents[Pick(std::size(documents))];
    docCodePage_ = document.second;
    rtf_ = std::string("{\\rtf1") + document.first + "{\\fonttbl";
    for (std::size_t f = 0; f < std::size(Fonts); ++f)
      rtf_ += "{\\f" + std::to_string(f) + Fonts[f].Declaration + ";}";
    rtf_ += "}\\uc1 ";
    for (int n = 0, count = 20 + Pick(40); n < count; ++n) Element();
    while (levels_.size() > 1) Close();
    rtf_ += "}";
  }
  const std::string& Rtf() const { return rtf_; }
  const std::u16string& Characters(bool unicode) const { return unicode ? chars_ : substituted_; }

 private:
  struct Font {
    const char* Declaration;
    unsigned CodePage;  // 0: the document's; 2: the Symbol font's codes
  };
  static constexpr Font Fonts[] = {
      {"\\fcharset0 Arial", 1252},     {"\\fcharset204 Arial Cyr", 1251},   {"\\fcharset161 Arial Greek", 1253},
      {"\\fcharset1 Default", 0},      {"\\fcharset177 David", 1255},       {"\\fcharset163 Tahoma", 1258},
      {"\\fcharset222 Tahoma", 874},   {"\\fcharset128 MS Mincho", 932},    {"\\fcharset134 SimSun", 936},
      {"\\fcharset129 Gulim", 949},    {"\\fcharset136 MingLiU", 950},      {"\\fcharset77 Geneva", 10000},
      {"\\fcharset254 Terminal", 437}, {"\\fcharset0\\cpg850 Lucida", 850}, {"\\fcharset2 Symbol", 2}};

  struct Level {
    std::size_t Font = 0;
    int Skip = 1;  // \uc
  };

  int Pick(std::size_t n) { return static_cast<int>(rng_() % n); }
  Level& Live() { return levels_.back(); }

  unsigned FontCodePage() const {
    const unsigned cp = Fonts[levels_.back().Font].CodePage;
    return cp ? cp : docCodePage_;
  }
  bool InSymbolFont() const { return FontCodePage() == 2; }

  void Add(std::u16string_view both) { Add(both, both); }
  void Add(std::u16string_view unicode, std::u16string_view substituted) {
    chars_ += unicode;
    substituted_ += substituted;
  }

  void Close() {
    rtf_ += "}";
    levels_.pop_back();
  }

  static std::string HexEscaped(std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char b : bytes) out += std::string("\\'") + hex[(b >> 4) & 15] + hex[b & 15];
    return out;
  }

  // One character of the font as its bytes and what it reads as.
  std::pair<std::string, std::u16string> FontCharacter() {
    if (InSymbolFont()) {
      const auto& code = SymbolCodes[Pick(std::size(SymbolCodes))];
      return {std::string(1, code.first), std::u16string(1, code.second)};
    }
    const auto& list = CodePageCharacters(FontCodePage());
    return list[static_cast<std::size_t>(Pick(list.size()))];
  }

  // \u and its substitutes, one "?" per unit as \uc asks.
  std::string Unicode(std::u16string_view units) {
    std::string out;
    for (char16_t u : units) {
      out += "\\u" + std::to_string(static_cast<std::int16_t>(u));
      out += std::string(static_cast<std::size_t>(Live().Skip), '?');
      if (Live().Skip == 0) out += ' ';
    }
    return out;
  }
  // What the substitutes of that many units read as without Unicode.
  std::u16string Substitutes(std::size_t units) {
    return std::u16string(units * static_cast<std::size_t>(Live().Skip), u'?');
  }

  void Element() {
    switch (Pick(11)) {
      case 0: {  // a group, with a \uc and a font of its own or not
        levels_.push_back(Live());
        rtf_ += "{";
        if (Pick(2)) rtf_ += "\\uc" + std::to_string(Live().Skip = Pick(3)) + " ";
        if (Pick(2)) {
          Live().Font = static_cast<std::size_t>(Pick(std::size(Fonts)));
          rtf_ += "\\f" + std::to_string(Live().Font) + " ";
        }
        return;
      }
      case 1:
        if (levels_.size() > 1) Close();
        return;
      case 2: {  // ASCII
        const char c = "abc1 ."[Pick(6)];
        rtf_ += c;
        if (InSymbolFont())
          for (const auto& code : SymbolCodes)
            if (code.first == c) return Add(std::u16string(1, code.second));
        return Add(std::u16string(1, static_cast<char16_t>(c)));
      }
      case 3: {  // a character of the font's code page as hex escapes
        const auto c = FontCharacter();
        rtf_ += HexEscaped(c.first);
        return Add(c.second);
      }
      case 4: {  // characters as \bin data, braces and backslashes among them
        std::string data;
        std::u16string text;
        for (int n = 1 + Pick(3); n > 0; --n) {
          if (!InSymbolFont() && Pick(3) == 0) {
            const char raw = "{}\\"[Pick(3)];
            data += raw;
            text += static_cast<char16_t>(raw);
            continue;
          }
          const auto c = FontCharacter();
          data += c.first;
          text += c.second;
        }
        rtf_ += "\\bin" + std::to_string(data.size()) + " " + data;
        return Add(text);
      }
      case 5:
      case 6: {  // \u, negative for units above 0x7FFF
        if (InSymbolFont()) return;
        static const std::u16string_view picks[] = {u"\u00E4", u"\u03A9", u"\u0416", u"\u20AC", u"\u2713",
                                                     u"\u65E5", u"\U0001F600", u"\u05E9", u"\uFB01"};
        const std::u16string_view c = picks[Pick(9)];
        rtf_ += Unicode(c);
        return Add(c, Substitutes(c.size()));
      }
      case 7: {  // a break: a separator, VT, \line or \par
        static const char* const breaks[] = {"\\line ", "\\par "};
        if (Pick(2)) {
          rtf_ += breaks[Pick(2)];
        } else {
          rtf_ += Unicode(std::u16string(1, u"\u2028\u2029\v"[Pick(3)]));
          Add(u"", Substitutes(1));
        }
        return;
      }
      case 8: {  // a table row of two cells at the outer level
        if (levels_.size() > 1 || InSymbolFont()) return;
        rtf_ += "\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl ";
        for (const char* cell : {"c1", "c2"}) {
          rtf_ += std::string(cell) + "\\cell ";
          Add(std::u16string(cell, cell + 2));
        }
        rtf_ += "\\row\\pard ";
        return;
      }
      case 9: {  // a hyperlink whose instruction holds bytes of the code page, \u and \bin; its result is text
        if (InSymbolFont()) return;
        const auto c = FontCharacter();
        rtf_ += "{\\field{\\*\\fldinst HYPERLINK \"http://example.org/" + HexEscaped(c.first) + Unicode(u"\u0416") +
                "\\bin1 x\"}{\\fldrslt link}}";
        return Add(u"link");
      }
      default: {  // \u with a byte of the code page as its substitute; without \uc the byte is a character
        if (InSymbolFont() || !IsSingleByteCodePage(FontCodePage())) return;
        rtf_ += "\\u1046\\'c6";
        if (Live().Skip == 2) rtf_ += '?';
        const char byte = '\xC6';
        const std::u16string c6 = test::IconvOracle(FontCodePage()).Decode(std::string_view(&byte, 1)).value_or(u"?");
        Add(Live().Skip == 0 ? u"\u0416" + c6 : std::u16string(u"\u0416"), Live().Skip == 2 ? c6 + u"?" : c6);
        return;
      }
    }
  }

  std::mt19937 rng_;
  unsigned docCodePage_ = 1252;
  std::vector<Level> levels_{Level{}};
  std::string rtf_;
  std::u16string chars_, substituted_;
};

// The characters of the document's text items as they show: a Symbol-font style's codes as that font's glyphs.
std::u16string ShownCharacters(TRFDocument& doc) {
  std::u16string chars;
  doc.EnumItems([&](TCustomRFData* d, int i, bool&) {
    const TCustomRFItemInfo* item = d->GetItem(i);
    if (item->StyleNo < 0) return;
    const int style = d->GetActualStyle(item);
    std::u16string text = d->ItemTextToWide(item->ItemText, item->IsUnicode(), style);
    if (d->GetRFStyle()->TextStyles()->GetItem(style)->FontName == "Symbol")
      for (char16_t& c : text) c = SymbolFontCharacter(c);
    chars += text;
  });
  return chars;
}

class RFRTFGenerated : public RFImportFixture {};

TEST_F(RFRTFGenerated, TextReadsAsWrittenAndKeepsThroughEveryWriter) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    const GeneratedRtf g(seed);
    const TRFReaderUnicode unicodeMode = std::array{rfruMixed, rfruOnlyUnicode, rfruNoUnicode}[seed % 3];
    for (const TRFReaderStyleMode mode : {rfrsAddIfNeeded, rfrsUseClosest, rfrsUseSpecified}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " mode " + std::to_string(mode) + " Unicode mode " +
                   std::to_string(unicodeMode) + "\n" + g.Rtf());
      Reset();
      props_.UnicodeMode = unicodeMode;
      props_.TextStyleMode = props_.ParaStyleMode = mode;
      int index = 0;
      ASSERT_EQ(Read(g.Rtf(), index), rtf_err_OK);
      EXPECT_EQ(test::Utf8(ShownCharacters(doc_)), test::Utf8(g.Characters(unicodeMode != rfruNoUnicode)));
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
      // code pages of letters and marks, read a character a byte: a run of one letter too, a letter and its point
      {"{\\rtf1\\ansi\\ansicpg1255 \\'f9\\'ec\\'e5\\'ed\\par}", u"\u05E9\u05DC\u05D5\u05DD"},
      {"{\\rtf1\\ansi\\ansicpg1255 \\'f9}", u"\u05E9"},
      {"{\\rtf1\\ansi\\ansicpg1255 \\'f9\\'d1}", u"\u05E9\u05C1"},
      {"{\\rtf1\\ansi\\ansicpg1258 Vi\\'ea\\'f2t Nam}", u"Vi\u00EA\u0323t Nam"},  // vowel and tone mark: two
      {"{\\rtf1{\\fonttbl{\\f1\\fcharset177 David;}}\\f1 \\'f9\\'ec\\'e5\\'ed}", u"\u05E9\u05DC\u05D5\u05DD"},
      {"{\\rtf1{\\fonttbl{\\f1\\fcharset163 Tahoma;}}\\f1 Vi\\'ea\\'f2t}", u"Vi\u00EA\u0323t"},
      // the document's code page by \mac, \pc and \pca; a font's by its Mac and PC charsets and by \cpg
      {"{\\rtf1\\mac a\\'8a\\'9a \\'c6\\'b9\\'ad\\'b0}", u"a\u00E4\u00F6 \u2206\u03C0\u2260\u221E"},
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
