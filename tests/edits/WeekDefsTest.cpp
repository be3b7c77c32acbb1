// Week numbers under the week definitions.
#include "edits/WeekDefs.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace qz {
namespace {

// The weekday is counted from the definition's own first day: Sunday 2026-01-04 is day 7 under
// 0x41 but day 1 under 0x17. Under 0x100 the year starts on 6 April and runs in blocks of seven
// days, so 5 April 2026 is day 365, 52 * 7 + 1: week 53, day 1.
TEST(WeekDefs, DecodesWeeksByTheRule) {
  const struct {
    int y, m, d;
    DWORD def;
    int year, week, dayOfWeek;
  } cases[] = {
      {2025, 12, 29, 0x41, 2026, 1, 1}, {2026, 1, 4, 0x41, 2026, 1, 7},   {2027, 1, 1, 0x41, 2026, 53, 5},
      {2026, 1, 1, 0x41, 2026, 1, 4},   {2026, 1, 1, 0, 2026, 1, 4},      {2025, 12, 31, 0x11, 2026, 1, 3},
      {2026, 4, 5, 0x100, 2025, 53, 1}, {2026, 4, 6, 0x1FF, 2026, 1, 1},  {2021, 1, 3, 0x41, 2020, 53, 7},
      {2026, 1, 3, 0x17, 2026, 1, 7},   {2026, 1, 4, 0x17, 2026, 2, 1},   {1899, 12, 30, 0x41, 1899, 52, 6},
  };
  for (const auto& c : cases) {
    int year = 0, week = 0, day = 0;
    // The fraction 0.75 is 18:00; the time of day must not change the result.
    DecodeWeek(year, week, day, EncodeDate(c.y, c.m, c.d) + 0.75, c.def);
    EXPECT_EQ(year, c.year) << c.y << "-" << c.m << "-" << c.d << " " << c.def;
    EXPECT_EQ(week, c.week) << c.y << "-" << c.m << "-" << c.d << " " << c.def;
    EXPECT_EQ(day, c.dayOfWeek) << c.y << "-" << c.m << "-" << c.d << " " << c.def;
  }
}

// ISO weeks of every day from 1901 to 2099 agree with the C library's "%G %V".
TEST(WeekDefs, IsoWeeksAgreeWithTheCLibrary) {
  int mismatches = 0;
  for (int days = static_cast<int>(EncodeDate(1901, 1, 1)); days < EncodeDate(2100, 1, 1); ++days) {
    Word y, m, d;
    DecodeDate(days, y, m, d);
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    // Noon keeps a daylight-saving shift of an hour from changing the date.
    t.tm_hour = 12;
    // Fills in tm_wday and tm_yday, which strftime and the weekday check below depend on.
    std::mktime(&t);
    char expected[16];
    std::strftime(expected, sizeof expected, "%G %V", &t);
    int year, week, day;
    DecodeWeek(year, week, day, days, 0x41);
    char ours[16];
    std::snprintf(ours, sizeof ours, "%d %02d", year, week);
    // Counts each mismatch but reports only the first four.
    if (std::strcmp(ours, expected) != 0 && ++mismatches < 5) ADD_FAILURE() << y << "-" << m << "-" << d << ": " << ours;
    // tm_wday has Sunday as 0: (0 + 6) % 7 + 1 = 7, and Monday gives 1.
    if (day != (t.tm_wday + 6) % 7 + 1 && ++mismatches < 5) ADD_FAILURE() << y << "-" << m << "-" << d << ": day " << day;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(WeekDefs, InvalidDefinitionsRaiseBeforeAnyOutput) {
  for (DWORD def : {0x48u, 0x04u, 0x200u, 0x80u, 0xFFFFFFFFu}) {
    int year = -1, week = -1, day = -1;
    EXPECT_THROW(DecodeWeek(year, week, day, 46000, def), EConvertError) << def;
    EXPECT_EQ(year, -1);
  }
  try {
    DWORD def = 0x48;
    CheckWeekDefinition(def);
    FAIL();
  } catch (const EConvertError& e) {
    // The escape ends at "l", which is no hex digit.
    EXPECT_STREQ(e.what(), "00000048 ist keine g\xFCltige Wochen-Definition.");
  }
  // Zero is replaced in place by 0x41.
  DWORD def = 0;
  CheckWeekDefinition(def);
  EXPECT_EQ(def, 0x41u);
}

}  // namespace
}  // namespace qz
