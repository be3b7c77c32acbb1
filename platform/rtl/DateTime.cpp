/*
 * Converts TDateTime values, which count days with the time of day as the fraction, to and from
 * calendar fields, text, Unix seconds and time stamps. Decoding goes through SplitDateTime and the
 * civil-day functions; encoding checks its fields first and comes in a Try form that answers false
 * and a form that throws. DateFormatter walks a format string and expands nested formats
 * recursively, while Scanner feeds the parsers from left to right. Before day zero the fraction
 * still counts the time forward from midnight, so day and time are combined by subtraction there.
 * The overloads without settings use the global FormatSettings.
 */
#include "platform/rtl/DateTime.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>
#include <ctime>

namespace qz {

// The first row is for common years, the second for leap years, so the result of IsLeapYear serves
// as the row index.
const Word MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

namespace {

// Days since 1 January 1970 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count to the year before, which puts the leap day at the end of the
  // shifted year and keeps it out of the month formula.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years, so yoe stays within 0 to
  // 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: April is month 1 of the shifted year, and (153 + 2) / 5 gives the 31 days
  // of March before it.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1 January 1970 the era is 4 and doe is 135080, so
  // 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe before dividing by 365, as the last day of a leap year would
  // otherwise fall into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// The day number (as Trunc) and the milliseconds of the day, rounded as a whole.
struct Split {
  long long day;
  int msec;
};

Split SplitDateTime(TDateTime dt) {
  // Rounding the whole value before splitting lets a time just short of midnight carry into the
  // day: 1.9999999999 becomes day 2 with 0 ms, not day 1 with 86400000 ms.
  const long double total = std::nearbyint(static_cast<long double>(dt) * MSecsPerDay);
  // Infinite, NaN and huge values are read as 0, since converting them to an integer would be
  // undefined.
  const long long ms = std::isfinite(total) && std::fabs(total) < 9e18L ? static_cast<long long>(total) : 0;
  // Division truncates toward zero and the remainder loses its sign: -1.25 is day -1 at 06:00.
  return {ms / MSecsPerDay, static_cast<int>(std::llabs(ms % MSecsPerDay))};
}

AnsiString Pad2(int v) { return v < 10 ? '0' + std::to_string(v) : std::to_string(v); }

// Pads with zeros on the left up to n characters; a longer number is kept whole.
AnsiString PadN(int v, int n) {
  AnsiString s = std::to_string(v);
  if (static_cast<int>(s.size()) < n) s.insert(0, n - s.size(), '0');
  return s;
}

// Needs i no greater than s.size(), because the unsigned subtraction would wrap otherwise.
bool StartsText(std::string_view s, std::size_t i, std::string_view word) {
  return s.size() - i >= word.size() && AnsiSameText(s.substr(i, word.size()), word);
}

// ---- FormatDateTime ----

class DateFormatter {
 public:
  // The settings are held by reference and must outlive the formatter.
  DateFormatter(TDateTime dt, const TFormatSettings& fs) : fs_(fs) {
    DecodeDateTime(dt, year_, month_, day_, hour_, min_, sec_, msec_);
    dow_ = DayOfWeek(dt);
    // Milliseconds do not count here, so a value 500 ms after midnight is still printed by "c" as
    // a date alone.
    hasTime_ = hour_ != 0 || min_ != 0 || sec_ != 0;
  }

  void Append(std::string_view f, int depth) {
    // Bounds the recursion: a ShortDateFormat that itself contains "c" or "ddddd" would expand
    // without end.
    if (depth > 2) return;
    // Decided for each format string on its own, so an am/pm mark in a nested time format does not
    // change the hours of the outer one.
    const bool twelve = UsesAmPm(f);
    char last = 0;
    for (std::size_t i = 0; i < f.size();) {
      const char c = f[i];
      const char u = AnsiUpperChar(c);
      std::size_t run = 1;
      if (u >= 'A' && u <= 'Z')
        while (i + run < f.size() && AnsiUpperChar(f[i + run]) == u) ++run;
      switch (u) {
        case '\'':
        case '"': {
          const std::size_t end = f.find(c, i + 1);
          // Quoted text is copied as it stands, and a missing closing quote takes in the rest. The
          // continue leaves `last` alone, so in h' Uhr 'm the "m" still means minutes.
          out_ += f.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
          i = end == std::string_view::npos ? f.size() : end + 1;
          continue;
        }
        case 'C':
          Append(fs_.ShortDateFormat, depth + 1);
          if (hasTime_) {
            out_ += ' ';
            Append(fs_.LongTimeFormat, depth + 1);
          }
          // Only one letter is used up, so "cc" writes date and time twice.
          run = 1;
          break;
        case 'D': Day(run, depth); break;
        case 'M':
          if (last == 'H') Number(min_, run >= 2);
          else Month(run);
          break;
        case 'Y': out_ += run <= 2 ? Pad2(year_ % 100) : PadN(year_, 4); break;
        case 'H': {
          int h = hour_;
          // Hours 0 and 12 both show as 12, and 13 shows as 1.
          if (twelve) h = h % 12 == 0 ? 12 : h % 12;
          Number(h, run >= 2);
          break;
        }
        case 'N': Number(min_, run >= 2); break;
        case 'S': Number(sec_, run >= 2); break;
        case 'Z': out_ += run >= 3 ? PadN(msec_, 3) : std::to_string(msec_); break;
        case 'T': Append(run == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, depth + 1); break;
        case 'A':
          // AmPm looks at the text from i on and answers how much it used, which replaces the
          // count of repeated letters.
          run = AmPm(f, i);
          break;
        case '/':
          // A zero character as separator means that nothing is written.
          if (fs_.DateSeparator) out_ += fs_.DateSeparator;
          break;
        case ':':
          if (fs_.TimeSeparator) out_ += fs_.TimeSeparator;
          break;
        default: out_.append(f.substr(i, run)); break;
      }
      // Separators and blanks do not reset it, so "hh:mm" gives minutes; after that `last` is 'M',
      // and a further "mm" gives the month.
      if (u >= 'A' && u <= 'Z') last = u;  // "m" right after "h" means minutes
      i += run;
    }
  }

  // Moves the text out, so it is meant to be called once, after Append.
  AnsiString Result() { return std::move(out_); }

 private:
  // Skips quoted stretches, so a literal such as 'a/p' does not switch to the twelve-hour clock.
  static bool UsesAmPm(std::string_view f) {
    char quote = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (quote) {
        if (f[i] == quote) quote = 0;
      } else if (f[i] == '\'' || f[i] == '"') {
        quote = f[i];
      } else if (StartsText(f, i, "am/pm") || StartsText(f, i, "a/p") || StartsText(f, i, "ampm")) {
        return true;
      }
    }
    return false;
  }

  void Number(int v, bool two) { out_ += two ? Pad2(v) : std::to_string(v); }

  void Day(std::size_t run, int depth) {
    switch (run) {
      case 1: Number(day_, false); break;
      case 2: Number(day_, true); break;
      // dow_ runs from 1 for Sunday to 7 for Saturday, so the name arrays have to start with
      // Sunday.
      case 3: out_ += fs_.ShortDayNames[dow_ - 1]; break;
      case 4: out_ += fs_.LongDayNames[dow_ - 1]; break;
      case 5: Append(fs_.ShortDateFormat, depth + 1); break;
      default: Append(fs_.LongDateFormat, depth + 1); break;
    }
  }

  void Month(std::size_t run) {
    if (run <= 2) Number(month_, run == 2);
    else out_ += run == 3 ? fs_.ShortMonthNames[month_ - 1] : fs_.LongMonthNames[month_ - 1];
  }

  // am/pm, a/p and ampm; returns the characters used.
  std::size_t AmPm(std::string_view f, std::size_t i) {
    const bool pm = hour_ >= 12;
    if (StartsText(f, i, "am/pm")) {
      // The letters are taken from the format itself, which keeps their case: "AM/PM" gives "PM"
      // and "am/pm" gives "pm".
      out_ += pm ? f.substr(i + 3, 2) : f.substr(i, 2);
      return 5;
    }
    if (StartsText(f, i, "a/p")) {
      out_ += pm ? f[i + 2] : f[i];
      return 3;
    }
    if (StartsText(f, i, "ampm")) {
      out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
      return 4;
    }
    out_ += f[i];
    return 1;
  }

  const TFormatSettings& fs_;
  AnsiString out_;
  Word year_, month_, day_, hour_, min_, sec_, msec_;
  int dow_;
  bool hasTime_;
};

// ---- parsing ----

enum class DateOrder { MDY, DMY, YMD };

// The first y, m or d in the format settles the order: "dd.mm.yyyy" is DMY. A format with none of
// them counts as DMY.
DateOrder OrderOf(std::string_view shortDateFormat) {
  for (char c : shortDateFormat) {
    switch (AnsiUpperChar(c)) {
      case 'Y': return DateOrder::YMD;
      case 'M': return DateOrder::MDY;
      case 'D': return DateOrder::DMY;
      default: break;
    }
  }
  return DateOrder::DMY;
}

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}
  void Blanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  bool Char(char c) {
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == c) return ++pos_, true;
    return false;
  }
  // Reads at most four digits and fails when a fifth follows. The length includes leading zeros,
  // which lets ScanDate tell the year "05" from "0005".
  bool Number(int& value, int& length) {
    Blanks();
    const std::size_t start = pos_;
    value = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && pos_ - start < 4)
      value = value * 10 + (s_[pos_++] - '0');
    length = static_cast<int>(pos_ - start);
    return length > 0 && (pos_ >= s_.size() || s_[pos_] < '0' || s_[pos_] > '9');
  }
  bool Word(std::string_view w) {
    // An empty word never matches; otherwise an empty am/pm setting would be found at any
    // position. Blanks are not skipped here, so the caller does that first.
    if (w.empty() || s_.size() - pos_ < w.size() || !AnsiSameText(s_.substr(pos_, w.size()), w)) return false;
    pos_ += w.size();
    return true;
  }
  bool AtEnd() {
    Blanks();
    return pos_ >= s_.size();
  }
  std::size_t pos_ = 0;

 private:
  std::string_view s_;
};

int CurrentYear() {
  Word y, m, d;
  DecodeDate(Date(), y, m, d);
  return y;
}

bool ScanDate(Scanner& sc, const TFormatSettings& fs, TDateTime& date) {
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
  // The year may be missing even after a second separator: "24.12." is read as a date of the
  // current year.
  const bool three = sc.Char(fs.DateSeparator) && sc.Number(n3, l3);
  int y, m, d, yearLength;
  const DateOrder order = OrderOf(fs.ShortDateFormat);
  if (!three) {
    y = CurrentYear(), yearLength = 4;
    if (order == DateOrder::DMY) d = n1, m = n2;
    else m = n1, d = n2;
  } else if (order == DateOrder::YMD) {
    y = n1, yearLength = l1, m = n2, d = n3;
  } else {
    y = n3, yearLength = l3;
    if (order == DateOrder::DMY) d = n1, m = n2;
    else m = n1, d = n2;
  }
  if (yearLength <= 2) {
    const int current = CurrentYear();
    if (fs.TwoDigitYearCenturyWindow > 0) {
      // With a current year of 2024 and a window of 50 the range starts at 1974: 80 becomes 1980,
      // while 30 first becomes 1930 and is then moved to 2030.
      const int century = current - fs.TwoDigitYearCenturyWindow;
      y += century / 100 * 100;
      if (y < century) y += 100;
    } else {
      y += current / 100 * 100;
    }
  }
  return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date);
}

bool ScanAmPm(Scanner& sc, const TFormatSettings& fs, int& offset) {
  sc.Blanks();
  // The longer words are tried before the single letter; taking "A" first would leave the "M" of
  // "AM" behind and fail the end check.
  if (sc.Word(fs.TimeAMString) || sc.Word("AM") || sc.Word("A")) return offset = 0, true;
  if (sc.Word(fs.TimePMString) || sc.Word("PM") || sc.Word("P")) return offset = 12, true;
  return false;
}

bool ScanTime(Scanner& sc, const TFormatSettings& fs, TDateTime& time) {
  int hour, min = 0, sec = 0, msec = 0, len;
  if (!sc.Number(hour, len)) return false;
  bool separated = false;
  if (sc.Char(fs.TimeSeparator)) {
    separated = true;
    if (!sc.Number(min, len)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(sec, len)) return false;
      if (sc.Char(fs.DecimalSeparator) && !sc.Number(msec, len)) return false;
    }
  }
  int offset = -1;
  if (ScanAmPm(sc, fs, offset)) {
    if (hour == 0 || hour > 12) return false;
    // 12 am becomes 0, 12 pm stays 12 and 3 pm becomes 15.
    hour = hour % 12 + offset;
  } else if (!separated) {
    // A lone number is no time: "7" is refused, while "7:00" and "7 pm" are accepted.
    return false;
  }
  return TryEncodeTime(static_cast<Word>(hour), static_cast<Word>(min), static_cast<Word>(sec),
                       static_cast<Word>(msec), time);
}

[[noreturn]] void Invalid(const char* message, std::string_view s) {
  // The message is a UTF-8 literal and is converted to Windows-1252 before s is put in.
  throw EConvertError(Format(Utf8ToAnsi(message), {s}));
}

}  // namespace

bool IsLeapYear(Word year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

Word DaysInAMonth(Word year, Word month) {
  return month >= 1 && month <= 12 ? MonthDays[IsLeapYear(year)][month - 1] : 0;
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date) {
  // The month is checked before the day limit is looked up. On failure `date` is left untouched.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  date = static_cast<TDateTime>(DaysFromCivil(year, month, day) + UnixDateDelta);
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Ungültiges Argument zum Codieren des Datums"_a);
  return d;
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time) {
  if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000) return false;
  time = static_cast<TDateTime>((hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay);
  return true;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError("Ungültiges Argument zum Codieren der Zeit"_a);
  return t;
}

TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec) {
  const TDateTime d = EncodeDate(year, month, day);
  const TDateTime t = EncodeTime(hour, min, sec, msec);
  // Keeps the time counting forward from midnight before day zero: day -1 at 06:00 is -1.25, which
  // SplitDateTime reads back the same way.
  return d >= 0 ? d + t : d - t;
}

void DecodeDate(TDateTime date, Word& year, Word& month, Word& day) {
  const Split s = SplitDateTime(date);
  long long y;
  unsigned m, d;
  CivilFromDays(s.day - UnixDateDelta, y, m, d);
  if (y < 1 || y > 9999) {
    // Years outside 1 to 9999 have no fields here and give zeros for all three, which
    // TryEncodeDate would refuse.
    year = month = day = 0;
    return;
  }
  year = static_cast<Word>(y), month = static_cast<Word>(m), day = static_cast<Word>(d);
}

void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec) {
  int ms = SplitDateTime(time).msec;
  hour = static_cast<Word>(ms / 3600000), ms %= 3600000;
  min = static_cast<Word>(ms / 60000), ms %= 60000;
  sec = static_cast<Word>(ms / 1000);
  msec = static_cast<Word>(ms % 1000);
}

void DecodeDateTime(TDateTime dt, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec) {
  DecodeDate(dt, year, month, day);
  DecodeTime(dt, hour, min, sec, msec);
}

int DayOfWeek(TDateTime date) {
  const long long d = SplitDateTime(date).day + DateDelta;  // 1 January 0001 (day 1) was a Monday
  // The second modulo brings negative remainders into 0 to 6, so days before the year 1 also give
  // 1 for Sunday to 7 for Saturday.
  return static_cast<int>(((d % 7) + 7) % 7) + 1;
}

TDateTime TimeTToLocalDateTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<TDateTime>(DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + UnixDateDelta) +
         (tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec) / SecsPerDay;
}

std::time_t LocalDateTimeToTimeT(TDateTime dt) {
  Word y, mo, d, h, mi, s, ms;
  DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d;
  tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  // Lets mktime find out whether daylight saving applies at that local time; a fixed 0 would shift
  // summer times by the daylight-saving offset. Milliseconds are dropped.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The nanoseconds are cut, not rounded, to whole milliseconds and added here because the time_t
  // conversion knows only seconds.
  return TimeTToLocalDateTime(ts.tv_sec) + (ts.tv_nsec / 1000000) / static_cast<double>(MSecsPerDay);
}

TDateTime Date() { return std::trunc(Now()); }
TDateTime Time() {
  // One reading serves both terms; two calls could fall on either side of midnight.
  const TDateTime n = Now();
  return n - std::trunc(n);
}

TDateTime IncMonth(TDateTime date, int months) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  // Counts months through from year 0 so that years carry over: November 2023 plus 3 is 24289,
  // which gives year 2024, remainder 1, hence February.
  const int total = y * 12 + (m - 1) + months;
  const Word ny = static_cast<Word>(total / 12), nm = static_cast<Word>(total % 12 + 1);
  // Limits the day to the length of the new month: 31 January plus one month is 28 or 29 February.
  const Word nd = std::min(d, DaysInAMonth(ny, nm));
  const TDateTime frac = date - std::trunc(date);
  return EncodeDate(ny, nm, nd) + frac;
}

Int64 DateTimeToUnix(TDateTime dt) {
  // Rounds to the nearest second, since a day fraction seldom holds one exactly. No time zone is
  // applied, unlike in LocalDateTimeToTimeT.
  return static_cast<Int64>(std::llround((static_cast<long double>(dt) - UnixDateDelta) * SecsPerDay));
}

TDateTime UnixToDateTime(Int64 seconds) {
  return static_cast<TDateTime>(static_cast<long double>(seconds) / SecsPerDay + UnixDateDelta);
}

AnsiString FormatDateTime(std::string_view format, TDateTime dt) { return FormatDateTime(format, dt, FormatSettings); }
AnsiString FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs) {
  DateFormatter f(dt, fs);
  // An empty format stands for "c", the short date with the time added when it is not midnight.
  f.Append(format.empty() ? std::string_view("c") : format, 0);
  return f.Result();
}

AnsiString DateToStr(TDateTime dt) { return DateToStr(dt, FormatSettings); }
AnsiString DateToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("ddddd", dt, fs); }
AnsiString TimeToStr(TDateTime dt) { return TimeToStr(dt, FormatSettings); }
AnsiString TimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("tt", dt, fs); }
AnsiString DateTimeToStr(TDateTime dt) { return DateTimeToStr(dt, FormatSettings); }
AnsiString DateTimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("c", dt, fs); }

bool TryStrToDate(std::string_view s, TDateTime& value) { return TryStrToDate(s, value, FormatSettings); }
bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc(s);
  TDateTime d;
  // Text left over after the date makes the whole string invalid, and `value` is written only on
  // success.
  if (!ScanDate(sc, fs, d) || !sc.AtEnd()) return false;
  value = d;
  return true;
}

bool TryStrToTime(std::string_view s, TDateTime& value) { return TryStrToTime(s, value, FormatSettings); }
bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc(s);
  TDateTime t;
  if (!ScanTime(sc, fs, t) || !sc.AtEnd()) return false;
  value = t;
  return true;
}

bool TryStrToDateTime(std::string_view s, TDateTime& value) { return TryStrToDateTime(s, value, FormatSettings); }
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc(s);
  TDateTime d, t = 0;
  if (ScanDate(sc, fs, d)) {
    // Once a date has been read, whatever follows must be a complete time; there is no falling
    // back to another reading.
    if (!sc.AtEnd() && (!ScanTime(sc, fs, t) || !sc.AtEnd())) return false;
    value = d >= 0 ? d + t : d - t;
    return true;
  }
  // Text that does not begin with a date is parsed again from its start as a time alone.
  return TryStrToTime(s, value, fs);
}

TDateTime StrToDate(std::string_view s) { return StrToDate(s, FormatSettings); }
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDate(s, v, fs)) Invalid("'%s' ist kein gültiges Datum", s);
  return v;
}

TDateTime StrToTime(std::string_view s) { return StrToTime(s, FormatSettings); }
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToTime(s, v, fs)) Invalid("'%s' ist keine gültige Zeit", s);
  return v;
}

TDateTime StrToDateTime(std::string_view s) { return StrToDateTime(s, FormatSettings); }
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, fs)) Invalid("'%s' ist kein gültiges Datum und Zeit", s);
  return v;
}

TDateTime StrToDateDef(std::string_view s, TDateTime def) {
  TDateTime v;
  return TryStrToDate(s, v) ? v : def;
}

TDateTime StrToDateTimeDef(std::string_view s, TDateTime def) {
  TDateTime v;
  return TryStrToDateTime(s, v) ? v : def;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  // Time is the count of milliseconds since midnight without a sign, also for values before day
  // zero.
  TTimeStamp stamp{static_cast<Integer>(std::llround(std::fabs(value - std::trunc(value)) * MSecsPerDay)),
                   static_cast<Integer>(DateDelta + std::trunc(value))};
  if (stamp.Time == MSecsPerDay) {  // rounded up to the next midnight
    stamp.Time = 0;
    ++stamp.Date;
  }
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  double days = stamp.Date - DateDelta;
  double time = static_cast<double>(stamp.Time) / MSecsPerDay;
  // Undoes the unsigned Time of DateTimeToTimeStamp: the fraction is subtracted for days before
  // zero.
  return days < 0 ? days - time : days + time;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  return static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  // Rounding down keeps Time from going negative: -1 ms is day -1 with 86399999 ms.
  double days = std::floor(msecs / MSecsPerDay);
  return {static_cast<Integer>(msecs - days * MSecsPerDay), static_cast<Integer>(days)};
}

}  // namespace qz
