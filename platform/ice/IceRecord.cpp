/*
 * Turns a field definition text into fields with offsets, and converts single values to and from
 * the fixed-width bytes of a raw record. ParseFieldText parses and checks each field and has
 * LayOutFields place them; EncodeRaw and DecodeRaw then find a field by its Offset, so they need
 * fields that have been laid out. The table type decides which types are allowed, how a date is
 * stored and which bytes mean empty. Dates travel as Julian day numbers, with the "YYYYMMDD" text
 * as the step between them and the calendar. Bytes that hold no valid number, date or time of day
 * are reported through IceFail.
 */
#include "platform/ice/IceRecord.h"

#include "platform/ice/IceErrors.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qz {

namespace {

constexpr Integer kJulianOfDateZero = 2415019;  // TDateTime 0, 30 December 1899
constexpr Int64 kMsPerDay = 86400000;

struct TypeEntry {
  const char* name;
  UNSIGNED16 type;
  UNSIGNED32 length;  // 0: given in the field text
  bool dbfToo;        // allowed on CDX and NTX tables
};

constexpr TypeEntry kTypes[] = {
    {"Char", ICE_STRING, 0, true},         {"Character", ICE_STRING, 0, true},
    {"CIChar", ICE_CISTRING, 0, false},    {"Num", ICE_NUMERIC, 0, true},
    {"Numeric", ICE_NUMERIC, 0, true},     {"Logical", ICE_LOGICAL, 1, true},
    {"Date", ICE_DATE, 4, true},           {"CompactDate", ICE_COMPACTDATE, 3, true},
    {"Memo", ICE_MEMO, 4, true},           {"Binary", ICE_BINARY, 4, true},
    {"Image", ICE_IMAGE, 4, true},         {"VarChar", ICE_VARCHAR, 4, false},
    {"Double", ICE_DOUBLE, 8, true},       {"CurDouble", ICE_CURDOUBLE, 8, true},
    {"Integer", ICE_INTEGER, 4, true},     {"ShortInt", ICE_SHORTINT, 2, true},
    {"Time", ICE_TIME, 4, false},          {"TimeStamp", ICE_TIMESTAMP, 8, false},
    {"AutoInc", ICE_AUTOINC, 4, false},    {"Raw", ICE_RAW, 0, false},
};

bool IsDbf(UNSIGNED16 tableType) { return tableType == ICE_CDX || tableType == ICE_NTX; }

// The upper limit keeps the result within the 16 bits that Decimals is cast to. 0 passes here
// because a field may have no decimals; ParseOneField refuses it as a length.
UNSIGNED32 ParseNumber(const std::string& s, const AnsiString& field) {
  Integer n = 0;
  if (!TryStrToInt(Trim(s), n) || n < 0 || n > 65530) IceFail(ICE_INVALID_ARGUMENT, "(field " + field + ")");
  return static_cast<UNSIGNED32>(n);
}

// parts holds the name, the type and the sizes the type takes: "PRICE,Numeric,10,2" gives length
// and decimals, "RATE,Double,4" only decimals. Sizes after other fixed-length types are ignored.
IceField ParseOneField(const std::vector<AnsiString>& parts, UNSIGNED16 tableType) {
  IceField f;
  f.Name = Trim(parts[0]);
  if (f.Name.empty() || f.Name.size() > ICE_MAX_FIELD_NAME || parts.size() < 2)
    IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
  const AnsiString typeName = Trim(parts[1]);
  const TypeEntry* entry = nullptr;
  for (const auto& t : kTypes)
    if (SameText(typeName, t.name)) entry = &t;
  if (!entry || (IsDbf(tableType) && !entry->dbfToo)) IceFail(ICE_INVALID_FIELD, "(field " + f.Name + ")");
  f.Type = entry->type;
  f.Length = entry->length;
  // From here on the length, 4 or 8, tells EncodeRaw and DecodeRaw whether the date is a binary
  // number or text.
  if (f.Type == ICE_DATE && IsDbf(tableType)) f.Length = 8;  // "YYYYMMDD"
  if (entry->length == 0) {
    if (parts.size() < 3) IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
    f.Length = ParseNumber(parts[2], f.Name);
    if (f.Length == 0) IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
  }
  if (f.Type == ICE_NUMERIC && parts.size() > 3) f.Decimals = static_cast<UNSIGNED16>(ParseNumber(parts[3], f.Name));
  if ((f.Type == ICE_DOUBLE || f.Type == ICE_CURDOUBLE) && parts.size() > 2)
    f.Decimals = static_cast<UNSIGNED16>(ParseNumber(parts[2], f.Name));
  // Decimals need room for the point and a digit before it: length 5 takes 3 decimals (5 > 5 is
  // false) but not 4 (6 > 5). Without decimals a length of 1 is enough.
  if (f.Type == ICE_NUMERIC && (f.Length > 32 || f.Decimals + 2u > f.Length + (f.Decimals == 0 ? 1u : 0u)))
    IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
  return f;
}

// Gives one piece more than there are separators, so even an empty text has a first piece and
// parts[0] can be read without a check.
std::vector<AnsiString> Split(std::string_view text, char sep) {
  std::vector<AnsiString> r;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == sep) {
      r.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  return r;
}

// Copied as bytes because fields are packed and a number may start at an odd offset, for example
// after a one-byte logical. The machine's byte order is kept.
template <class T>
void Put(char* at, T v) {
  std::memcpy(at, &v, sizeof v);
}

template <class T>
T Get(const char* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

bool AllBytes(const char* p, UNSIGNED32 n, bool blanksToo) {
  for (UNSIGNED32 i = 0; i < n; ++i)
    if (p[i] != '\0' && !(blanksToo && p[i] == ' ')) return false;
  return true;
}

Int64 AsInt(const IceValue& v) {
  if (auto* i = std::get_if<Int64>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return std::llround(*d);
  IceFail(ICE_INVALID_ARGUMENT, "(not a number)");
}

double AsDouble(const IceValue& v) {
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<Int64>(&v)) return static_cast<double>(*i);
  IceFail(ICE_INVALID_ARGUMENT, "(not a number)");
}

void EncodeEmpty(const IceField& f, UNSIGNED16 tableType, char* at) {
  if (IsDbf(tableType)) {
    // An ICE_CURDOUBLE emptied this way reads back as 0, since DecodeRaw looks for no empty mark
    // in doubles of CDX and NTX tables. The range test relies on the numeric order of the type
    // constants.
    const bool zeros = (f.Type >= ICE_MEMO && f.Type <= ICE_SHORTINT) || f.Type == ICE_CURDOUBLE;
    std::memset(at, zeros ? 0 : ' ', f.Length);
    return;
  }
  // Zero bytes already mean empty for text, numerics, dates and raw bytes; the cases below have
  // marks of their own. DecodeRaw tests for the same marks, so both must change together. A value
  // equal to its type's mark reads back as empty, such as -32768 in an ICE_SHORTINT.
  std::memset(at, 0, f.Length);
  switch (f.Type) {
    case ICE_LOGICAL: *at = ' '; break;
    case ICE_DOUBLE:
    case ICE_CURDOUBLE:
      Put<Integer>(at, 32);
      Put<Integer>(at + 4, std::numeric_limits<Integer>::min());
      break;
    case ICE_INTEGER: Put<Integer>(at, std::numeric_limits<Integer>::min()); break;
    case ICE_SHORTINT: Put<std::int16_t>(at, -32768); break;
    case ICE_TIME:
    case ICE_AUTOINC: Put<Integer>(at, -1); break;
    case ICE_TIMESTAMP: Put<Integer>(at + 4, -1); break;
    default: break;
  }
}

// Cuts or pads to the field's width: in a field of 3, "ABCD" becomes "ABC" and "A" gets two
// blanks. TrimTrailing removes the padding on reading, along with blanks the text itself ended in.
void EncodeText(const IceField& f, const std::string& s, char* at) {
  std::memset(at, ' ', f.Length);
  std::memcpy(at, s.data(), std::min<std::size_t>(s.size(), f.Length));
}

void EncodeNumeric(const IceField& f, double d, char* at) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%*.*f", static_cast<int>(f.Length), f.Decimals, d);
  // snprintf answers the length the whole number needs, even beyond buf, so huge values are caught
  // too. With length 6 and 2 decimals, 3.14159 fits as two blanks and "3.14".
  if (n < 0 || static_cast<UNSIGNED32>(n) > f.Length)
    std::memset(at, '*', f.Length);  // does not fit, as dBase writes it
  else
    std::memcpy(at, buf, f.Length);
}

void EncodeCompactDate(Integer julian, char* at) {
  const AnsiString t = DateTextFromJulian(julian);
  const int year = std::atoi(t.substr(0, 4).c_str()), month = std::atoi(t.substr(4, 2).c_str()),
            day = std::atoi(t.substr(6, 2).c_str());
  // Packs 15 bits of year, 4 of month and 5 of day into three bytes, high byte first; the month's
  // top bit ends the second byte. For 31 December 2024, v is 4048 + 1 = 4049, or 0F D1, and the
  // last byte is (4 << 5) | 31, or 9F.
  const int v = year * 2 + (month >> 3);
  at[0] = static_cast<char>(v >> 8);
  at[1] = static_cast<char>(v & 0xFF);
  at[2] = static_cast<char>(((month & 7) << 5) | day);
}

// Undoes the packing: 0F D1 9F gives year 4049 >> 1 = 2024, month 8 + 4 = 12 and day 31. Going
// through the date text makes an impossible date come out as 0, as does a year above 9999, whose
// text has nine characters.
Integer DecodeCompactDate(const char* at) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  const int v = (b[0] << 8) | b[1];
  const int year = v >> 1, month = (v & 1) * 8 + (b[2] >> 5), day = b[2] & 31;
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return JulianFromDateText(text);
}

IceValue DecodeNumeric(const IceField& f, const char* at) {
  AnsiString t = Trim(std::string_view(at, f.Length));
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.find('*') != AnsiString::npos) IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
  char* end = nullptr;
  const double d = std::strtod(t.c_str(), &end);
  // strtod also accepts words such as "inf" and "nan", which the isfinite test turns away. Text
  // without a number leaves end at the start.
  if (end == t.c_str() || *end != '\0' || !std::isfinite(d)) IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
  return d;
}

void RequireTimeOfDay(const IceField& f, Integer ms) {
  if (ms < 0 || ms >= kMsPerDay) IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
}

std::string TrimTrailing(const char* at, UNSIGNED32 n) {
  while (n > 0 && (at[n - 1] == ' ' || at[n - 1] == '\0')) --n;
  return std::string(at, n);
}

}  // namespace

// Empty items are skipped, so a closing ";" does no harm, and names that differ only in case count
// as duplicates. "NAME,Char,20;AGE,Integer" puts AGE at offset 20.
std::vector<IceField> ParseFieldText(std::string_view text, UNSIGNED16 tableType) {
  std::vector<IceField> fields;
  for (const AnsiString& item : Split(text, ';')) {
    if (Trim(item).empty()) continue;
    IceField f = ParseOneField(Split(item, ','), tableType);
    for (const auto& g : fields)
      if (SameText(g.Name, f.Name)) IceFail(ICE_INVALID_ARGUMENT, "(duplicate field " + f.Name + ")");
    fields.push_back(std::move(f));
  }
  if (fields.empty()) IceFail(ICE_INVALID_ARGUMENT, "(no fields)");
  LayOutFields(fields);
  return fields;
}

// Places the fields one after another without gaps and answers the record length. Must run again
// when a length or the order of the fields changes, or the offsets no longer match.
UNSIGNED32 LayOutFields(std::vector<IceField>& fields) {
  UNSIGNED32 offset = 0;
  for (auto& f : fields) {
    f.Offset = offset;
    offset += f.Length;
  }
  return offset;
}

// Relies on the blob types being numbered in one run from ICE_MEMO to ICE_VARCHAR.
bool IsBlobType(UNSIGNED16 type) { return type >= ICE_MEMO && type <= ICE_VARCHAR; }

// Logicals, dates, times and timestamps fall to INTEGER, in line with the whole numbers DecodeRaw
// gives for them.
const char* StorageType(UNSIGNED16 type) {
  switch (type) {
    case ICE_NUMERIC:
    case ICE_DOUBLE:
    case ICE_CURDOUBLE: return "REAL";
    case ICE_STRING:
    case ICE_CISTRING:
    case ICE_MEMO:
    case ICE_VARCHAR: return "TEXT";
    case ICE_RAW:
    case ICE_BINARY:
    case ICE_IMAGE: return "BLOB";
    default: return "INTEGER";
  }
}

// Writes only the bytes of this field, so raw must already span the whole record. Text and raw
// fields need a value that holds a string; std::get throws otherwise.
void EncodeRaw(const IceField& f, UNSIGNED16 tableType, const IceValue& value, char* raw) {
  char* at = raw + f.Offset;
  if (std::holds_alternative<std::monostate>(value)) return EncodeEmpty(f, tableType, at);
  switch (f.Type) {
    case ICE_LOGICAL: *at = AsInt(value) ? 'T' : 'F'; break;
    case ICE_NUMERIC: EncodeNumeric(f, AsDouble(value), at); break;
    case ICE_DATE:
      if (f.Length == 4)
        Put<Integer>(at, static_cast<Integer>(AsInt(value)));
      else
        EncodeText(f, DateTextFromJulian(static_cast<Integer>(AsInt(value))), at);
      break;
    case ICE_COMPACTDATE: EncodeCompactDate(static_cast<Integer>(AsInt(value)), at); break;
    case ICE_STRING:
    case ICE_CISTRING: EncodeText(f, std::get<std::string>(value), at); break;
    case ICE_RAW: {
      const auto& s = std::get<std::string>(value);
      std::memset(at, 0, f.Length);
      std::memcpy(at, s.data(), std::min<std::size_t>(s.size(), f.Length));
      break;
    }
    case ICE_DOUBLE:
    case ICE_CURDOUBLE: Put<double>(at, AsDouble(value)); break;
    case ICE_INTEGER:
    case ICE_TIME:
    case ICE_AUTOINC: Put<Integer>(at, static_cast<Integer>(AsInt(value))); break;
    case ICE_SHORTINT: Put<std::int16_t>(at, static_cast<std::int16_t>(AsInt(value))); break;
    case ICE_TIMESTAMP: {
      const Int64 v = AsInt(value);
      // Takes the remainder so that it is never negative: for v = -1, ms is 86399999 and the day
      // is -1, where plain % would give a time of -1.
      const Int64 ms = ((v % kMsPerDay) + kMsPerDay) % kMsPerDay;
      Put<Integer>(at, static_cast<Integer>((v - ms) / kMsPerDay));
      Put<Integer>(at + 4, static_cast<Integer>(ms));
      break;
    }
    default: Put<Integer>(at, -1); break;  // blob: not empty
  }
}

// Reads back what EncodeRaw writes, testing for empty bytes before it interprets them, as a mark
// would otherwise pass for a value or fail the checks.
IceValue DecodeRaw(const IceField& f, UNSIGNED16 tableType, const char* raw) {
  const char* at = raw + f.Offset;
  const bool dbf = IsDbf(tableType);
  switch (f.Type) {
    case ICE_LOGICAL:
      if (*at == ' ' || (dbf && *at == '\0')) return {};
      // strchr also finds the closing zero of its list, so the second test keeps a zero byte from
      // reading as true.
      return Int64(std::strchr("1TYty", *at) && *at ? 1 : 0);
    case ICE_NUMERIC:
      // Blanks count as empty only on CDX and NTX tables; elsewhere the bytes must all be zero.
      if (AllBytes(at, f.Length, dbf)) return {};
      return DecodeNumeric(f, at);
    case ICE_DATE: {
      if (f.Length == 4) {
        const Integer j = Get<Integer>(at);
        return j == 0 ? IceValue() : IceValue(Int64(j));
      }
      if (AllBytes(at, f.Length, true)) return {};
      const Integer j = JulianFromDateText(std::string_view(at, f.Length));
      if (j == 0) IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
      return Int64(j);
    }
    case ICE_COMPACTDATE: {
      if (AllBytes(at, 3, false)) return {};
      const Integer j = DecodeCompactDate(at);
      if (j == 0) IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
      return Int64(j);
    }
    case ICE_STRING:
    case ICE_CISTRING:
      if (AllBytes(at, f.Length, dbf)) return {};
      // On tables other than CDX and NTX, a field full of blanks arrives here and gives an empty
      // text, which is not the same as an empty value.
      return TrimTrailing(at, f.Length);
    case ICE_RAW:
      if (AllBytes(at, f.Length, dbf)) return {};
      return std::string(at, f.Length);
    case ICE_DOUBLE:
    case ICE_CURDOUBLE:
      if (!dbf && Get<Integer>(at) == 32 && Get<Integer>(at + 4) == std::numeric_limits<Integer>::min()) return {};
      return Get<double>(at);
    case ICE_INTEGER:
      if (!dbf && Get<Integer>(at) == std::numeric_limits<Integer>::min()) return {};
      return Int64(Get<Integer>(at));
    case ICE_SHORTINT:
      if (!dbf && Get<std::int16_t>(at) == -32768) return {};
      return Int64(Get<std::int16_t>(at));
    case ICE_TIME:
    case ICE_AUTOINC:
      if (Get<Integer>(at) == -1) return {};
      if (f.Type == ICE_TIME) RequireTimeOfDay(f, Get<Integer>(at));
      return Int64(Get<Integer>(at));
    case ICE_TIMESTAMP:
      // Day 0 alone marks the timestamp as empty; the time is checked only when there is a day.
      if (Get<Integer>(at) == 0) return {};
      RequireTimeOfDay(f, Get<Integer>(at + 4));
      return Int64(Get<Integer>(at)) * kMsPerDay + Get<Integer>(at + 4);
    default: return {};  // blobs are stored apart
  }
}

// Answers 0 for whatever is not a date, which callers must test for. Only eight digits that form a
// real calendar date pass, so "20230230" gives 0.
Integer JulianFromDateText(std::string_view text) {
  if (text.size() != 8) return 0;
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  const auto num = [&](std::size_t pos, std::size_t n) {
    return static_cast<Word>(std::atoi(AnsiString(text.substr(pos, n)).c_str()));
  };
  TDateTime d = 0;
  if (!TryEncodeDate(num(0, 4), num(4, 2), num(6, 2), d)) return 0;
  // Shifts the day count to the Julian one: 1 January 2000 is 36526 as TDateTime, and 36526 +
  // 2415019 = 2451545.
  return static_cast<Integer>(std::lround(d)) + kJulianOfDateZero;
}

// The reverse of JulianFromDateText: 2451545 gives "20000101". Days too early for the calendar
// give an empty text instead of a failure.
AnsiString DateTextFromJulian(Integer julian) {
  if (julian <= 1721425) return "";  // before 1 January of year 1
  Word y, m, d;
  DecodeDate(static_cast<TDateTime>(julian - kJulianOfDateZero), y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u%02u%02u", unsigned(y), unsigned(m), unsigned(d));
  return buf;
}

}  // namespace qz
