// Substring search forward by skip table and backward by scanning, with or without regard to case.
#pragma once

#include "platform/rtl/Types.h"

#include <string_view>

namespace qz {

// Upper-case form of every byte of the 8-bit code page.
const Byte* AnsiUpperTable();

// 1-based position of pattern in text, or 0. Forward: the first match beginning at start (>= 1) or later.
// Backward: the last match beginning at start or earlier; start 0, or a start from which the pattern would
// run past the text's end, means from the last position where it fits.
// A forward search with an empty pattern raises Exception "BufferLen is 0".
int FastSearchText(std::string_view pattern, std::string_view text, bool caseSensitive, bool forward, int start);

}  // namespace qz
