// Week numbers under a week definition: the first day of the week and how many days of the new year
// week 1 holds (0x41: ISO 8601), or weeks counted from 6 April (0x100 to 0x1FF).
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

constexpr DWORD DefaultWeekDefinition = 0x41;

// Replaces 0 by the default; EConvertError "%.8x ist keine gültige Wochen-Definition." for an invalid one.
void CheckWeekDefinition(DWORD& def);
// The week's year, the week and the day's position in it (1 on the week's first day).
void DecodeWeek(int& year, int& week, int& dayOfWeek, TDateTime date, DWORD def);

}  // namespace qz
