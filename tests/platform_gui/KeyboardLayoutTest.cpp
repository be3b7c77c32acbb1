/*
 * Checks a keyboard layout's character-to-key and key-to-scan-code lookups against one table of
 * German keys, mapping scan codes both ways so each row must round-trip.
 */
#include "platform/gui/KeyboardLayout.h"

#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(KeyboardLayout, GermanKeysWithShiftStatesAndScanCodes) {
  HKL layout = GetKeyboardLayout(0);
  struct Case {
    char ch;
    // Low byte is the virtual key, high byte the shift state: 1 is Shift, 6 is Ctrl+Alt (AltGr).
    short scan;
    UINT scanCode;
  } cases[] = {
      {'q', 'Q', 16},           {'Q', 0x100 | 'Q', 16},     {'z', 'Z', 21},           {'y', 'Y', 44},
      {'\xDF', VK_OEM_4, 12},   {'?', 0x100 | VK_OEM_4, 12}, {'\\', 0x600 | VK_OEM_4, 12}, {'@', 0x600 | 'Q', 16},
      {'\x80', 0x600 | 'E', 18}, {'#', VK_OEM_2, 43},       {'<', VK_OEM_102, 86},    {'\xF6', VK_OEM_3, 39},
      {'^', VK_OEM_5, 41},      {'-', VK_OEM_MINUS, 53},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VkKeyScanEx(c.ch, layout), c.scan) << c.ch;
    // The mask drops the shift state, which has no scan code: '?' gives 0x1DB, so 0xDB is looked
    // up.
    EXPECT_EQ(MapVirtualKeyEx(c.scan & 0xFF, MAPVK_VK_TO_VSC, layout), c.scanCode) << c.ch;
    EXPECT_EQ(MapVirtualKeyEx(c.scanCode, MAPVK_VSC_TO_VK, layout), static_cast<UINT>(c.scan & 0xFF)) << c.ch;
  }
  // The two lookups report a miss differently: -1 here, 0 below.
  EXPECT_EQ(VkKeyScanEx('\x01', layout), -1);
  EXPECT_EQ(MapVirtualKeyEx(200, MAPVK_VSC_TO_VK, layout), 0u);
}

}  // namespace
}  // namespace qz
