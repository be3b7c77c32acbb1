// How a text file's bytes are read (UTF-16 or UTF-8 after their marks, UTF-8 or Windows-1252) and written.
#pragma once

#include "platform/rtl/Types.h"

#include <optional>
#include <string_view>

namespace qz {

// A file that starts with the UTF-8 mark is UTF-8, and so is one that is valid UTF-8 and holds a byte above
// 127 (German Windows-1252 text practically never is); anything else, an invalid or cut-off sequence too, is
// Windows-1252. The UTF-8 text without its mark, or nothing for a Windows-1252 file.
std::optional<std::string_view> Utf8FileText(std::string_view bytes);
// A text file's text: UTF-16 after its mark (FF FE low byte first, FE FF high byte first), a lone surrogate or
// a last odd byte read as U+FFFD; else UTF-8 as Utf8FileText says, each byte sequence in it that is not UTF-8
// (possible after the mark: a cut-off sequence, a stray byte, an encoded surrogate) read as U+FFFD; else
// Windows-1252.
WideString TextFileToWide(std::string_view bytes);
// Whether Windows-1252 holds the text: its bytes read back as the text, also as a text file (TextFileToWide).
// The one choice of 8-bit text for every text that leaves as plain text.
bool Cp1252HoldsText(std::u16string_view text);
// The bytes of a text file that TextFileToWide reads as `text`: Windows-1252 where it holds the text, else
// UTF-8 with its mark.
AnsiString WideToTextFile(std::u16string_view text);

}  // namespace qz
