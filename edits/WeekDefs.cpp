/*
 * Turns a date into a year, a week and a position in the week under a packed week definition.
 * DecodeWeek first passes its own copy of the definition to CheckWeekDefinition, which replaces 0
 * and throws on an invalid value, so the arithmetic after it can rely on the ranges. Dates are
 * handled as day numbers: DayNumber makes one from a calendar date and YearOf finds the year of
 * one.
 */
#include "edits/WeekDefs.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <algorithm>

namespace qz {

namespace {

const AnsiString SInvalidWeekDefinition = "%.8x ist keine gültige Wochen-Definition."_a;

bool ValidWeekDefinition(DWORD def) {
  if (def >= 0x100) return def <= 0x1FF;
  // The low hex digit is the first day, the rest the minimum days: 0x41 gives 1 and 4, while 0x48
  // fails on first day 8.
  const DWORD firstDay = def & 0xF, minDays = def >> 4;
  return firstDay >= 1 && firstDay <= 7 && minDays >= 1 && minDays <= 7;
}

// Days of the proleptic Gregorian calendar counted in eras of 400 years from 1 March of year 0.
constexpr long long CivilDays(int year, int month, int day) {
  // Years start in March here, which puts the leap day at the end of the year.
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
}

constexpr long long kDayZero = CivilDays(1899, 12, 30);

// The day number (days since 30 December 1899) of a date.
constexpr long long DayNumber(int year, int month, int day) { return CivilDays(year, month, day) - kDayZero; }

// The calendar year of a day number, held between 1 and 9999.
int YearOf(long long days) {
  const long long z = days + kDayZero;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long dayOfEra = z - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
  const long long year = yearOfEra + era * 400 + (shiftedMonth >= 10);
  return static_cast<int>(std::clamp<long long>(year, 1, 9999));
}

static_assert(DayNumber(1899, 12, 30) == 0 && DayNumber(2025, 1, 1) == 45658 && DayNumber(1900, 3, 1) == 61);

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
    // 5 April 2025 belongs to 2024 and lies 364 days after 6 April 2024: week 53, day 1.
    if (days < DayNumber(year, 4, 6)) --year;
    const long long n = days - DayNumber(year, 4, 6);
    week = static_cast<int>(n / 7 + 1);
    dayOfWeek = static_cast<int>(n % 7 + 1);
    return;
  }
  const int firstDay = static_cast<int>(def & 0xF), minDays = static_cast<int>(def >> 4);
  dayOfWeek = static_cast<int>((days + 2415027 - firstDay) % 7 + 1);
  // The year that holds this day owns the week. For 30 December 2024 and 0x41 it is 2 January
  // 2025, so week 1 of 2025.
  const long long decisive = days - dayOfWeek + 8 - minDays;
  year = YearOf(decisive);
  week = static_cast<int>((decisive - DayNumber(year, 1, 1)) / 7 + 1);
}

}  // namespace qz
