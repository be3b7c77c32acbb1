/*
 * Answers keyboard questions from one constant table, so the results do not depend on the layout
 * set on the user's machine. Both lookups walk the table from the top, return at the first match
 * and ignore the layout handle they are given. Nothing here changes at run time, so the calls need
 * no order.
 */
#include "platform/gui/KeyboardLayout.h"

#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"

#include <cstdint>

namespace qz {

namespace {

// One key of the layout: its virtual key, scan code and the Windows-1252 characters it types without
// shift, with Shift and with AltGr (Ctrl+Alt); 0 for none.
struct TKey {
  Byte Vk;
  Byte Scan;
  Byte Plain;
  Byte Shifted;
  Byte AltGr;
};

constexpr TKey GermanKeys[] = {
    {VK_OEM_5, 41, '^', 0xB0, 0},  // ^ °
    {'1', 2, '1', '!', 0},
    {'2', 3, '2', '"', 0xB2},  // ²
    {'3', 4, '3', 0xA7, 0xB3},  // § ³
    {'4', 5, '4', '$', 0},
    {'5', 6, '5', '%', 0},
    {'6', 7, '6', '&', 0},
    {'7', 8, '7', '/', '{'},
    {'8', 9, '8', '(', '['},
    {'9', 10, '9', ')', ']'},
    {'0', 11, '0', '=', '}'},
    {VK_OEM_4, 12, 0xDF, '?', '\\'},  // ß
    {VK_OEM_6, 13, 0xB4, '`', 0},     // ´
    {'Q', 16, 'q', 'Q', '@'},
    {'W', 17, 'w', 'W', 0},
    {'E', 18, 'e', 'E', 0x80},  // €
    {'R', 19, 'r', 'R', 0},
    {'T', 20, 't', 'T', 0},
    {'Z', 21, 'z', 'Z', 0},
    {'U', 22, 'u', 'U', 0},
    {'I', 23, 'i', 'I', 0},
    {'O', 24, 'o', 'O', 0},
    {'P', 25, 'p', 'P', 0},
    {VK_OEM_1, 26, 0xFC, 0xDC, 0},  // ü Ü
    {VK_OEM_PLUS, 27, '+', '*', '~'},
    {'A', 30, 'a', 'A', 0},
    {'S', 31, 's', 'S', 0},
    {'D', 32, 'd', 'D', 0},
    {'F', 33, 'f', 'F', 0},
    {'G', 34, 'g', 'G', 0},
    {'H', 35, 'h', 'H', 0},
    {'J', 36, 'j', 'J', 0},
    {'K', 37, 'k', 'K', 0},
    {'L', 38, 'l', 'L', 0},
    {VK_OEM_3, 39, 0xF6, 0xD6, 0},  // ö Ö
    {VK_OEM_7, 40, 0xE4, 0xC4, 0},  // ä Ä
    {VK_OEM_2, 43, '#', '\'', 0},
    {VK_OEM_102, 86, '<', '>', '|'},
    {'Y', 44, 'y', 'Y', 0},
    {'X', 45, 'x', 'X', 0},
    {'C', 46, 'c', 'C', 0},
    {'V', 47, 'v', 'V', 0},
    {'B', 48, 'b', 'B', 0},
    {'N', 49, 'n', 'N', 0},
    {'M', 50, 'm', 'M', 0xB5},  // µ
    {VK_OEM_COMMA, 51, ',', ';', 0},
    {VK_OEM_PERIOD, 52, '.', ':', 0},
    {VK_OEM_MINUS, 53, '-', '_', 0},
    {VK_SPACE, 57, ' ', ' ', 0},
};

// The low word, 0x0407, is the Windows language identifier of German (Germany). The handle is this
// number cast to a pointer, so it must not be dereferenced.
constexpr std::uintptr_t GermanLayout = 0x04070407;

}  // namespace

HKL GetKeyboardLayout(DWORD) { return reinterpret_cast<HKL>(GermanLayout); }

short VkKeyScanEx(char ch, HKL) {
  // Where char is signed, 'ü' arrives as -4 and would not equal the table's 0xFC without this
  // cast.
  auto c = static_cast<Byte>(ch);
  for (const TKey& k : GermanKeys) {
    // Tested before Shifted so that a space, which has both, needs no Shift.
    if (k.Plain == c) return k.Vk;
    if (k.Shifted == c) return static_cast<short>(k.Vk | 0x100);
    // Ctrl (2) and Alt (4) together: '@' gives 0x51 | 0x600 = 0x651.
    if (k.AltGr == c) return static_cast<short>(k.Vk | 0x600);
  }
  return -1;
}

// Letter keys are stored in upper case: 'Z' gives 21 and 21 gives 'Z', but 'z' (0x7A) matches no
// row and gives 0, as does another mapType.
UINT MapVirtualKeyEx(UINT code, UINT mapType, HKL) {
  for (const TKey& k : GermanKeys) {
    if (mapType == MAPVK_VK_TO_VSC && k.Vk == code) return k.Scan;
    if (mapType == MAPVK_VSC_TO_VK && k.Scan == code) return k.Vk;
  }
  return 0;
}

}  // namespace qz
