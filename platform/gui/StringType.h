// Character classes of Unicode text (GetStringTypeEx). Only CT_CTYPE2, the bidirectional class taken from
// the toolkit's character directions, is answered; other kinds and a null text fail. count -1: up to and
// with the terminating zero.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

constexpr DWORD CT_CTYPE1 = 1, CT_CTYPE2 = 2, CT_CTYPE3 = 4;
constexpr Word C2_NOTAPPLICABLE = 0, C2_LEFTTORIGHT = 1, C2_RIGHTTOLEFT = 2, C2_EUROPENUMBER = 3,
               C2_EUROPESEPARATOR = 4, C2_EUROPETERMINATOR = 5, C2_ARABICNUMBER = 6, C2_COMMONSEPARATOR = 7,
               C2_BLOCKSEPARATOR = 8, C2_SEGMENTSEPARATOR = 9, C2_WHITESPACE = 10, C2_OTHERNEUTRAL = 11;

bool GetStringTypeExW(DWORD locale, DWORD infoType, const char16_t* text, int count, Word* charType);

}  // namespace qz
