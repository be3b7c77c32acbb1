/*
 * Checks a date-time kept as a floating-point day count, whose whole part counts days from 30
 * December 1899 and whose fraction is the time of day. Calendar fields are encoded into that
 * number and decoded again, then the number is formatted as German text and parsed back. Encoded
 * values serve as the expected results of the later tests, so a fault in the encoding shows up
 * there too.
 */
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz {

TEST(RtlDateTime, EncodeAndDecode) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  Word y, m, d, h, n, s, ms;
  DecodeDate(45351.75, y, m, d);
  // Packing the fields into one decimal number lets a single comparison check them all.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
  DecodeTime(EncodeTime(13, 45, 30, 250), h, n, s, ms);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 134530250);
  DecodeTime(0.99999999999, h, n, s, ms);  // rounds up to the next midnight
  EXPECT_EQ(h + n + s + ms, 0);
  DecodeDateTime(-1.25, y, m, d, h, n, s, ms);  // day part by truncation, time from the fraction's size
  // -1.25 splits into day -1, which is 29 December 1899, and a quarter of a day, which is 6 hours.
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 2, 29)), 5);  // Thursday
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(DaysInAMonth(2023, 2), 28);
  try {
    EncodeDate(2023, 2, 29);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Ungültiges Argument zum Codieren des Datums"_a);
  }
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  // The day is cut to the target month's length: 31 January plus one month gives 29 February.
  EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31)), EncodeDate(2024, 2, 29));
  EXPECT_EQ(UnixToDateTime(0), UnixDateDelta);
  // 10957 days after 1 January 1970, times 86400 seconds.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(2000, 1, 1)), 946684800);
}

TEST(RtlDateTime, FormatDateTimeSpecifiers) {
  const TDateTime dt = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
  // "mm" means minutes after an hour and months elsewhere; "/" yields the locale's date separator,
  // here a dot. "AMPM" takes the locale's own marker, which is empty here, yet still switches to
  // the 12-hour clock.
  const struct {
    const char* format;
    const char* text;
  } cases[] = {
      {"d.m.yy", "5.3.24"},
      {"dd.mm.yyyy", "05.03.2024"},
      {"ddd dddd", "Di Dienstag"},
      {"mmm mmmm", "Mrz März"},
      {"hh:mm:ss", "14:07:09"},
      {"h:n:s.zzz z", "14:7:9.045 45"},
      {"hh:nn am/pm", "02:07 pm"},
      {"h AMPM", "2 "},
      {"yyyy/mm/dd", "2024.03.05"},
      {"'Heute:' dd\"!\"", "Heute: 05!"},
      {"c", "05.03.2024 14:07:09"},
      {"ddddd t", "05.03.2024 14:07"},
      {"dddddd", "Dienstag, 5. März 2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, dt), Utf8ToAnsi(c.text)) << c.format;
  // A time of exactly midnight is left out of the text.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05.03.2024");
  EXPECT_EQ(TimeToStr(EncodeTime(8, 0, 5, 0)), "08:00:05");
}

TEST(RtlDateTime, Parsing) {
  EXPECT_EQ(StrToDate("05.03.2024"), EncodeDate(2024, 3, 5));
  EXPECT_EQ(StrToDate(" 5.3.24 "), EncodeDate(2024, 3, 5));
  EXPECT_EQ(StrToDate("1.1.80"), EncodeDate(1980, 1, 1));  // two-digit years: the 100 years from 50 years ago
  EXPECT_EQ(StrToDate("1.1.60"), EncodeDate(2060, 1, 1));
  EXPECT_DOUBLE_EQ(StrToTime("14:07"), EncodeTime(14, 7, 0, 0));
  EXPECT_DOUBLE_EQ(StrToTime("14:07:09,045"), EncodeTime(14, 7, 9, 45));
  EXPECT_DOUBLE_EQ(StrToTime("2:30 pm"), EncodeTime(14, 30, 0, 0));
  EXPECT_DOUBLE_EQ(StrToTime("12 AM"), 0);
  EXPECT_DOUBLE_EQ(StrToDateTime("05.03.2024 14:07:09"), EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("05.03.2024"), EncodeDate(2024, 3, 5));
  TDateTime v;
  // A bare "14" is neither a date nor a time, though "12 AM" above passes because of its marker.
  for (const char* bad : {"", "31.02.2024", "5/3/2024", "05.03.2024x", "abc", "25:00", "14"})
    EXPECT_FALSE(TryStrToDateTime(bad, v)) << bad;
  try {
    StrToDate("32.01.2024");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'32.01.2024' ist kein gültiges Datum"_a);
  }
  try {
    StrToTime("x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x' ist keine gültige Zeit"_a);
  }
  TFormatSettings us = DefaultFormatSettings();
  // Field order comes from this format, so "3/5/2024" reads as 5 March.
  us.ShortDateFormat = "M/d/yyyy";
  us.DateSeparator = '/';
  EXPECT_EQ(StrToDate("3/5/2024", us), EncodeDate(2024, 3, 5));
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5), us), "3/5/2024");
}

TEST(RtlDateTime, RoundTripThroughText) {
  // Milliseconds are zero because the default text carries only seconds.
  const TDateTime dt = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0);
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(dt)), dt);
  const TDateTime now = Now();
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  EXPECT_EQ(Date(), std::trunc(Date()));
}

}  // namespace qz
