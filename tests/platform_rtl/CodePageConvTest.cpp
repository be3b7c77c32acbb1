#include "platform/rtl/CodePageConv.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qz
