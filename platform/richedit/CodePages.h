// The code pages of RTF font character sets (the tables are the run-time library's).
#pragma once

#include "platform/rtl/CodePages.h"

namespace qz {

// The code page of a font character set (ANSI_CHARSET ...); DEFAULT_CHARSET gives `documentCodePage`.
int CodePageOfCharset(Byte charset, int documentCodePage);

}  // namespace qz
