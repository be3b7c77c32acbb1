// Single-byte code pages of RTF text: the characters of bytes 0..255.
#pragma once

#include "platform/rtl/Types.h"

#include <array>

namespace qz {

// The table of a Windows code page (Windows-1252 for code pages the system cannot convert).
const std::array<char16_t, 256>& CodePageTable(int codePage);
// The code page of a font character set (ANSI_CHARSET ...); DEFAULT_CHARSET gives `documentCodePage`.
int CodePageOfCharset(Byte charset, int documentCodePage);

}  // namespace qz
