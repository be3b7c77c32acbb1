// The OEM code page 850 and Windows-1252, both ways.
#include "platform/rtl/CodePages.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(CodePagesTest, Oem850AndWindows1252ConvertBothWaysAndMarkWhatIsMissing) {
  struct Case {
    const char* oem;
    const char* ansi;
  } cases[] = {{"abc", "abc"}, {"\x81", "\xFC"}, {"\x84\x94", "\xE4\xF6"}, {"\xE1", "\xDF"}, {"\x9C", "\xA3"}};
  for (const Case& c : cases) {
    EXPECT_EQ(OemToAnsi(c.oem), c.ansi) << c.oem;
    EXPECT_EQ(AnsiToOem(c.ansi), c.oem) << c.ansi;
  }
  EXPECT_EQ(OemToAnsi("\xC4"), "?");  // a box-drawing line has no Windows-1252 character
  EXPECT_EQ(AnsiToOem("\x80"), "?");  // nor the euro sign a code page 850 one
  EXPECT_EQ(OemToAnsi(std::string_view("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(CodePageTable(850)[0x81], u'\u00FC');
  EXPECT_EQ(CodePageTable(4711)[0x80], u'\u20AC');  // unknown: Windows-1252
  EXPECT_EQ(CodePageTable(1255)[0xF9], u'\u05E9');  // a letter the converter holds back for a mark
  EXPECT_EQ(CodePageTable(1258)[0xEA], u'\u00EA');
}

}  // namespace
}  // namespace qz
