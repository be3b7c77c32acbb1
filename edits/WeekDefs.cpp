#include "edits/WeekDefs.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

const AnsiString SInvalidWeekDefinition = "%.8x ist keine gültige Wochen-Definition."_a;

bool ValidWeekDefinition(DWORD def) {
  if (def >= 0x100) return def <= 0x1FF;
  const DWORD firstDay = def & 0xF, minDays = def >> 4;
  return firstDay >= 1 && firstDay <= 7 && minDays >= 1 && minDays <= 7;
}

long long DayNumber(int year, Word month, Word day) {
  return static_cast<long long>(EncodeDate(static_cast<Word>(year), month, day));
}

// The calendar year of a day: estimated, then set by the first days of the years around it.
int YearOf(long long days) {
  int year = std::clamp(static_cast<int>(1900 + std::floor((days - 1) / 365.2425)), 1, 9999);
  while (year < 9999 && DayNumber(year + 1, 1, 1) <= days) ++year;
  while (year > 1 && DayNumber(year, 1, 1) > days) --year;
  return year;
}

}  // namespace

void CheckWeekDefinition(DWORD& def) {
  if (def == 0) def = DefaultWeekDefinition;
  if (!ValidWeekDefinition(def)) throw EConvertError(Format(SInvalidWeekDefinition, {static_cast<int>(def)}));
}

void DecodeWeek(int& year, int& week, int& dayOfWeek, TDateTime date, DWORD def) {
  CheckWeekDefinition(def);
  const long long days = static_cast<long long>(date);
  if (def >= 0x100) {
    year = YearOf(days);
    if (days < DayNumber(year, 4, 6)) --year;
    const long long n = days - DayNumber(year, 4, 6);
    week = static_cast<int>(n / 7 + 1);
    dayOfWeek = static_cast<int>(n % 7 + 1);
    return;
  }
  const int firstDay = static_cast<int>(def & 0xF), minDays = static_cast<int>(def >> 4);
  dayOfWeek = static_cast<int>((days + 2415027 - firstDay) % 7 + 1);
  const long long decisive = days - dayOfWeek + 8 - minDays;
  year = YearOf(decisive);
  week = static_cast<int>((decisive - DayNumber(year, 1, 1)) / 7 + 1);
}

}  // namespace qz
