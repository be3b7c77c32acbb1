// The characters the Symbol font shows.
#pragma once

namespace qz {

// The character the Symbol font shows for a code of it: a byte 0x20-0x7E or 0xA0-0xFF (as the Windows-1252
// character of that byte) or its private-use form U+F020-U+F0FF; any other character is itself.
char16_t SymbolFontCharacter(char16_t c);

}  // namespace qz
