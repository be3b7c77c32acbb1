// Single-byte code pages: the characters of bytes 0..255, and conversion between the OEM code page 850
// and Windows-1252.
#pragma once

#include "platform/rtl/Types.h"

#include <array>
#include <string_view>

namespace qz {

// The table of a Windows code page (Windows-1252 for code pages the system cannot convert).
const std::array<char16_t, 256>& CodePageTable(int codePage);
// Code page 850 text as Windows-1252 and back; a character the target lacks becomes '?'.
AnsiString OemToAnsi(std::string_view text);
AnsiString AnsiToOem(std::string_view text);
// `length` bytes of Windows-1252 text as code page 850 into dst (the same length).
bool CharToOemBuff(const char* src, char* dst, DWORD length);

}  // namespace qz
