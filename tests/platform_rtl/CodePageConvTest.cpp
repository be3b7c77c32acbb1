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

}  // namespace
}  // namespace qz
