// TDateTime: days since 30 December 1899 with the time of day as fraction; encoding, formatting, parsing.
#pragma once

#include "platform/rtl/FormatSettings.h"

#include <ctime>
#include <string_view>

namespace qz {

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = MinsPerDay * 60;
constexpr int MSecsPerDay = SecsPerDay * 1000;
constexpr int DateDelta = 693594;         // days from 1 January 0001 to 30 December 1899
constexpr int UnixDateDelta = 25569;      // days from 30 December 1899 to 1 January 1970

bool IsLeapYear(Word year);
Word DaysInAMonth(Word year, Word month);
// Days of the months of a common year (index 0) and a leap year (index 1).
extern const Word MonthDays[2][12];

// EncodeDate/EncodeTime raise EConvertError "Ungültiges Argument zum Codieren des Datums"/"...der Zeit".
TDateTime EncodeDate(Word year, Word month, Word day);
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date);
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time);
TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec);
void DecodeDate(TDateTime date, Word& year, Word& month, Word& day);
void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec);
void DecodeDateTime(TDateTime dt, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime date);

TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime IncMonth(TDateTime date, int months = 1);

// Unix seconds (UTC) and local time_t values.
Int64 DateTimeToUnix(TDateTime dt);
TDateTime UnixToDateTime(Int64 seconds);
TDateTime TimeTToLocalDateTime(std::time_t t);
std::time_t LocalDateTimeToTimeT(TDateTime dt);

// Specifiers: c d dd ddd dddd ddddd dddddd m mm mmm mmmm (minutes after h) yy yyyy h hh n nn s ss z zzz
// t tt am/pm a/p ampm / : 'literal' "literal".
AnsiString FormatDateTime(std::string_view format, TDateTime dt);
AnsiString FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs);
AnsiString DateToStr(TDateTime dt);
AnsiString DateToStr(TDateTime dt, const TFormatSettings& fs);
AnsiString TimeToStr(TDateTime dt);
AnsiString TimeToStr(TDateTime dt, const TFormatSettings& fs);
AnsiString DateTimeToStr(TDateTime dt);
AnsiString DateTimeToStr(TDateTime dt, const TFormatSettings& fs);

// Parsing with the order of day, month and year from ShortDateFormat; EConvertError on bad text.
TDateTime StrToDate(std::string_view s);
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs);
TDateTime StrToTime(std::string_view s);
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs);
TDateTime StrToDateTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs);
bool TryStrToDate(std::string_view s, TDateTime& value);
bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToTime(std::string_view s, TDateTime& value);
bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToDateTime(std::string_view s, TDateTime& value);
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToDateDef(std::string_view s, TDateTime def);
TDateTime StrToDateTimeDef(std::string_view s, TDateTime def);

// A date and time as a day number counted from 1 January 0001 (= 1) and the milliseconds of the day.
struct TTimeStamp {
  Integer Time;  // milliseconds since midnight
  Integer Date;  // day number, 1 January 0001 = 1
};
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
double TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

}  // namespace qz
