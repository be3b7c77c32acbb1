#include "platform/rtl/CodePageConv.h"

#include "tests/support/CodePageOracle.h"
#include "tests/support/IconvOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace qz {
namespace {

TEST(CodePageConv, WindowsCalls) {
  char16_t w[8];
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab", 2, w, 1), 0);  // too short
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(9999, 0, "ab", 2, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x82", 1, w, 8), 0);
  bool usedDefault = false;
  char b[8];
  EXPECT_EQ(WideCharToMultiByte(1251, 0, u"\u0416\u4E00", 2, b, 8, "#", &usedDefault), 2);
  EXPECT_EQ(std::string(b, 2), "\xC6#");
  EXPECT_TRUE(usedDefault);
  std::u16string up = u"stra\u00DFe \u00E4\u03B1";
  CharUpperBuffW(up.data(), static_cast<DWORD>(up.size()));
  EXPECT_EQ(up, u"STRA\u00DFE \u00C4\u0391");
  char loc[8];
  EXPECT_EQ(GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, loc, 8), 5);
  EXPECT_STREQ(loc, "1252");
}

// The one table of character sets: every set's code page is one the conversions know, the single-byte sets'
// bytes read as that code page's; the rich edit control alone reads the OEM set as 437.
TEST(CodePageConv, CharacterSetsMeanTheirCodePages) {
  const std::pair<Byte, unsigned> cases[] = {{0, 1252},    {1, 0},      {2, 0},      {77, 10000}, {128, 932},
                                             {130, 1361},  {177, 1255}, {178, 1256}, {204, 1251}, {222, 874},
                                             {238, 1250},  {254, 437},  {255, 850},  {99, 0}};
  for (const auto& [charset, codePage] : cases) {
    EXPECT_EQ(CharsetCodePage(charset), codePage) << int{charset};
    EXPECT_EQ(RichEditCharsetCodePage(charset), charset == 255 ? 437u : codePage) << int{charset};
  }
  for (int charset = 0; charset < 256; ++charset) {
    if (const unsigned codePage = CharsetCodePage(static_cast<Byte>(charset))) {
      EXPECT_TRUE(IsValidCodePage(codePage)) << charset;
    }
  }
}

TEST(CodePageConv, LeadBytesAreTheBytesThatCannotStandAlone) {
  struct Case {
    unsigned codePage;
    Byte byte;
    bool lead;
  } cases[] = {{932, 0x81, true}, {932, 0xA5, false}, {932, 0xE0, true}, {932, 0xFD, false}, {936, 0x80, false},
               {936, 0xB0, true}, {949, 0xFE, true}, {950, 0xA4, true}, {1361, 0x84, true}, {1361, 0xD4, false},
               {1252, 0x81, false}, {CP_ACP, 0xE4, false}, {1251, 0xC0, false}};
  for (const Case& c : cases) EXPECT_EQ(c.lead, IsDBCSLeadByteEx(c.codePage, c.byte)) << c.codePage << " " << +c.byte;
  for (unsigned cp : {932u, 936u, 949u, 950u}) {
    for (int b = 0; b < 256; ++b) {
      const char alone = static_cast<char>(b);
      char16_t w[2];
      const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &alone, 1, w, 2);
      if (IsDBCSLeadByteEx(cp, static_cast<Byte>(b))) {
        EXPECT_EQ(0, n) << cp << " " << b;
      } else if (b < 0x80) {
        EXPECT_EQ(1, n) << cp << " " << b;
      }
    }
  }
}

std::u16string Decode(unsigned codePage, std::string_view bytes) {
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  EXPECT_EQ(n, MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n));
  return out;
}

std::string Encode(unsigned codePage, std::u16string_view text) {
  const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  EXPECT_EQ(n, WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                                   nullptr));
  return out;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) out += "0123456789ABCDEF"[b >> 4], out += "0123456789ABCDEF"[b & 15], out += ' ';
  return out;
}

// The code pages Python's codecs do not read as Windows does (936, 950) and those read by a converter alone
// (20932, 65001) against iconv called by the test: each byte, each double-byte pair, random texts of their
// characters both ways and those texts cut at every character.
TEST(CodePageConv, CodePagesWithoutVendorTableConvertAsIconv) {
  const std::vector<unsigned> vendor = test::CodePageOracle::Get().CodePages();
  std::mt19937 rng(35);
  for (unsigned codePage : NamedCodePages()) {
    if (std::find(vendor.begin(), vendor.end(), codePage) != vendor.end()) continue;
    SCOPED_TRACE("code page " + std::to_string(codePage));
    const test::IconvOracle oracle(codePage);
    ASSERT_TRUE(oracle.Valid());
    ASSERT_TRUE(IsValidCodePage(codePage));
    std::vector<std::string> characters;  // the byte sequences of single characters
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      const std::u16string ours = Decode(codePage, byte);
      if (const auto expected = oracle.Decode(byte)) {
        EXPECT_EQ(ours, *expected) << Hex(byte);
        characters.push_back(byte);
      } else {
        // a byte the code page does not define is one "?" (Windows-1252 keeps its five as their own codes)
        EXPECT_TRUE(ours == u"?" || (codePage == 1252 && ours == std::u16string(1, static_cast<char16_t>(b))))
            << Hex(byte);
      }
    }
    if (!IsSingleByteCodePage(codePage)) {
      for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
          const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
          const auto expected = oracle.Decode(pair);
          if (!expected || expected->size() != 1) continue;
          EXPECT_EQ(Decode(codePage, pair), *expected) << Hex(pair);
          characters.push_back(pair);
        }
      EXPECT_GT(characters.size(), 2000u);
    }
    for (const std::string& c : characters) {
      const std::u16string text = *oracle.Decode(c);
      if (const auto bytes = oracle.Encode(text)) {
        EXPECT_EQ(Encode(codePage, text), *bytes) << Hex(c);
      }
    }
    for (int n = 0; n < 60; ++n) {
      std::string bytes;
      std::vector<std::size_t> cuts;
      for (int k = 1 + static_cast<int>(rng() % 24); k > 0; --k) {
        bytes += characters[rng() % characters.size()];
        cuts.push_back(bytes.size());
      }
      const std::u16string text = *oracle.Decode(bytes);
      SCOPED_TRACE(Hex(bytes));
      EXPECT_EQ(Decode(codePage, bytes), text);
      for (std::size_t cut : cuts) {
        const std::string_view all = bytes, head = all.substr(0, cut), tail = all.substr(cut);
        EXPECT_EQ(Decode(codePage, head) + Decode(codePage, tail), *oracle.Decode(head) + *oracle.Decode(tail)) << cut;
      }
      const auto encoded = oracle.Encode(text);
      if (!encoded) continue;
      EXPECT_EQ(Encode(codePage, text), *encoded);
      for (std::size_t cut = 1; cut < text.size(); ++cut) {
        if (text[cut] >= 0xDC00 && text[cut] <= 0xDFFF) continue;
        const std::u16string_view all = text, head = all.substr(0, cut), tail = all.substr(cut);
        const auto h = oracle.Encode(head), t = oracle.Encode(tail);
        if (h && t) {
          EXPECT_EQ(Encode(codePage, head) + Encode(codePage, tail), *h + *t) << cut;
        }
      }
    }
  }
}

// Every byte and every double-byte pair reads as the vendor's table (Python's codecs): a byte or pair it does
// not define is one "?" (a lead byte before a byte that trails no pair stands alone); random texts of
// characters read as their characters one after another (a letter and its point in 1255 and 1258 stay two);
// every character is written as bytes that read back as it.
TEST(CodePageConv, EveryCodePageReadsAsTheVendorsTable) {
  const test::CodePageOracle& oracle = test::CodePageOracle::Get();
  std::mt19937 rng(116);
  ASSERT_GE(oracle.CodePages().size(), 16u);
  for (unsigned codePage : oracle.CodePages()) {
    SCOPED_TRACE("code page " + std::to_string(codePage));
    std::set<unsigned char> trails;  // bytes that end a defined pair
    for (const auto& [bytes, text] : oracle.Entries(codePage))
      if (bytes.size() == 2 && text) trails.insert(static_cast<unsigned char>(bytes[1]));
    std::vector<std::string> characters;
    for (const auto& [bytes, text] : oracle.Entries(codePage)) {
      const std::u16string ours = Decode(codePage, bytes);
      if (text) {
        EXPECT_EQ(ours, *text) << Hex(bytes);
        characters.push_back(bytes);
      } else if (codePage == 1252) {  // Windows keeps the five bytes it does not define as their own codes
        EXPECT_EQ(ours, std::u16string(1, static_cast<unsigned char>(bytes[0]))) << Hex(bytes);
      } else if (bytes.size() == 1 || (IsDBCSLeadByteEx(codePage, static_cast<Byte>(bytes[0])) &&
                                       trails.count(static_cast<unsigned char>(bytes[1])))) {
        EXPECT_EQ(ours, u"?") << Hex(bytes);
      } else {
        EXPECT_EQ(ours, Decode(codePage, bytes.substr(0, 1)) + Decode(codePage, bytes.substr(1))) << Hex(bytes);
      }
    }
    for (const std::string& c : characters) {
      const std::u16string text = *oracle.Decode(codePage, c);
      bool usedDefault = false;
      char out[8];
      const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out, 8, nullptr,
                                        &usedDefault);
      EXPECT_FALSE(usedDefault) << Hex(c);
      EXPECT_EQ(oracle.Decode(codePage, std::string_view(out, static_cast<std::size_t>(n))), text) << Hex(c);
    }
    for (int n = 0; n < 200; ++n) {
      std::string bytes;
      for (int k = 1 + static_cast<int>(rng() % 24); k > 0; --k) bytes += characters[rng() % characters.size()];
      const std::u16string text = *oracle.Decode(codePage, bytes);
      EXPECT_EQ(Decode(codePage, bytes), text) << Hex(bytes);
      EXPECT_EQ(oracle.Decode(codePage, Encode(codePage, text)), text) << Hex(bytes);
    }
  }
}

// Every Hebrew letter before every point and every Vietnamese vowel before every tone mark: two characters.
TEST(CodePageConv, ALetterAndItsMarkStayTwoCharacters) {
  const test::CodePageOracle& oracle = test::CodePageOracle::Get();
  for (unsigned codePage : {1255u, 1258u}) {
    int pairs = 0;
    for (int letter = 0x41; letter <= 0xFF; ++letter)
      for (int mark = 0xC0; mark <= 0xFF; ++mark) {
        const std::string bytes{static_cast<char>(letter), static_cast<char>(mark)};
        const auto text = oracle.Decode(codePage, bytes);
        if (!text) continue;
        ++pairs;
        EXPECT_EQ(Decode(codePage, bytes), *text) << codePage << " " << Hex(bytes);
      }
    EXPECT_GT(pairs, 486);
  }
}

// A bad byte amid letters is one "?" and takes no neighbour with it, also where the converter holds a letter back;
// the Mac code page has the characters of Apple's later table, as Windows reads it.
TEST(CodePageConv, ABadByteIsOneQuestionMarkBetweenItsNeighbours) {
  struct Case {
    unsigned codePage;
    std::string bytes;
    std::u16string text;
  } cases[] = {{1255, "\xF9\xEC\xE5\xED", u"\u05E9\u05DC\u05D5\u05DD"},
               {1255, "\xF9\xFF\xEC", u"\u05E9?\u05DC"},
               {1255, "\xF9\xCA", u"\u05E9?"},
               {1258, "Vi\xEA\xF2t Nam", u"Vi\u00EA\u0323t Nam"},
               {932, "\x81\xAD" "a\x81 b", u"?a? b"},
               {1361, "\x5C\xD9\xE8", u"\\?"},
               {1258, "a\xEA", u"a\u00EA"},
               {932, "\x82\xA0\x82", u"\u3042?"},
               {936, "\xC4\xE3\xFF\xBA\xC3", u"\u4F60?\u597D"},
               {65001, "\xC3\xA4\xFF\xC3\xB6", u"\u00E4?\u00F6"},
               {10000, "\xC6\xF0\xB9", u"\u2206\uF8FF\u03C0"}};
  for (const Case& c : cases) EXPECT_EQ(Decode(c.codePage, c.bytes), c.text) << c.codePage << " " << Hex(c.bytes);
  EXPECT_EQ(Encode(10000, u"\u2206\uF8FF\u03C0"), "\xC6\xF0\xB9");
}

}  // namespace
}  // namespace qz
