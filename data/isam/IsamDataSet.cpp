/*
 * Lets a framework dataset read and write an ISAM table through the engine's C calls. Opening a
 * table reads its columns into two parallel lists, lays out one record buffer and selects an index
 * order; GetRecord then fills such buffers while moving the engine's cursor. Field reads and
 * writes go through StateBuffer, which picks the buffer for the current state, and through
 * IsamReadColumn and IsamWriteColumn, which translate between stored bytes and framework values.
 * Posting sends changed columns back to the engine. Index orders, scopes, ranges, filters and
 * searches all steer that same cursor, so the methods save, restore or resynchronise its position.
 */
#include "data/isam/IsamDataSet.h"

#include "data/isam/IsamBlob.h"
#include "platform/classes/Threads.h"
#include "platform/db/Fields.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ice/Ice.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/TryFinally.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qz {

namespace {

// InternalOpen makes no cache call for rcStandard, so the 10 is sent only when the option is
// changed on an open table.
UNSIGNED16 RecordCacheSize(TIsamRecordCache cache) { return cache == rcNone ? 0 : cache == rcStandard ? 10 : 100; }

// Subtracting this from a Julian day gives the framework's day number and adding it goes back:
// 2451545 (1 January 2000) becomes 730120.
constexpr std::int32_t kJulianOfDayOne = 1721425;  // day 1 of the framework's dates: 1 January 0001
constexpr double kMillisecondsPerDay = 86400000.0;
// The info block behind the blob pointers: a 4-byte record number, then at byte 4 the mark of an
// already appended record and at byte 5 the bookmark flag.
constexpr UNSIGNED32 kInfoSize = 8;

// Columns start at whatever offset the table gives them, so values are copied out byte by byte;
// reading through a cast pointer would need an alignment that the record does not promise.
template <class T>
T Load(const Byte* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The type T decides how many bytes are written. Where the expression's own type differs from the
// stored width, callers must name T, as in Store<std::int16_t>(value, -1).
template <class T>
void Store(void* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// Each byte may be a different one of the listed values, so zeros and blanks can be mixed. A
// length of 0 gives true.
bool AllBytes(const Byte* p, UNSIGNED32 length, std::initializer_list<Byte> fill) {
  for (UNSIGNED32 i = 0; i < length; ++i)
    if (std::find(fill.begin(), fill.end(), p[i]) == fill.end()) return false;
  return true;
}

// A text date ("YYYYMMDD") as a day number of the framework.
bool TextDate(const char* text, void* value) {
  // Returns false and leaves value untouched when the engine cannot convert the text or gives no
  // positive day; GetFieldData passes that on as a null field.
  double julian = 0;
  if (IsamConvertStringToJulian(text, 8, &julian) != ICE_SUCCESS || julian <= 0) return false;
  Store(value, static_cast<std::int32_t>(julian) - kJulianOfDayOne);
  return true;
}

// The whole trimmed text must convert, otherwise the column counts as null. So "12a" and a text of
// blanks both give false.
bool ReadNumeric(const TACEFieldDef& def, const Byte* raw, TFieldType fieldType, void* value) {
  const AnsiString text = Trim(AnsiString(reinterpret_cast<const char*>(raw), def.Length));
  char* end = nullptr;
  // IsamFieldType gives ftSmallint only to columns of at most 4 characters without decimals, so
  // their numbers run from -999 to 9999 and fit 16 bits.
  if (fieldType == ftSmallint) {
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') return false;
    Store(value, static_cast<std::int16_t>(number));
    return true;
  }
  const double number = std::strtod(text.c_str(), &end);
  // strtod also takes exponents, hexadecimal numbers, "inf" and "nan". The letter test turns these
  // away, so only plain decimal notation is read.
  if (text.empty() || *end != '\0' || text.find_first_of("eExXnN") != AnsiString::npos) return false;
  Store(value, number);
  return true;
}

// Three bytes hold 15 bits of year, 4 of month and 5 of day, high bits first. With bytes 0x0F 0xD1
// 0x4F, packed is 4049, so the year is 2024, the month 1 * 8 + 2 = 10 and the day 15.
bool ReadCompactDate(const Byte* raw, void* value) {
  const unsigned packed = (static_cast<unsigned>(raw[0]) << 8) | raw[1];
  const unsigned year = packed >> 1, month = (packed & 1) * 8 + (raw[2] >> 5), day = raw[2] & 31;
  char text[16];
  std::snprintf(text, sizeof text, "%04u%02u%02u", year, month, day);
  return TextDate(text, value);
}

}  // namespace

// Compares without regard to case and returns -1 for an unknown name. The result is an index into
// this list, one less than the engine's field number.
int TACEFieldDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name, name)) return i;
  return -1;
}

// Chooses the framework type for a column. ReadFieldDefs calls it for every column, so a single
// unknown type stops the table from opening.
TFieldType IsamFieldType(UNSIGNED16 aceType, UNSIGNED32 length, UNSIGNED16 decimals) {
  switch (aceType) {
    case ICE_LOGICAL: return ftBoolean;
    // Four characters without decimals reach at most 9999, which fits a 16-bit integer. A fifth
    // digit, or any decimals, needs ftFloat.
    case ICE_NUMERIC: return decimals > 0 || length > 4 ? ftFloat : ftSmallint;
    case ICE_DATE:
    case ICE_COMPACTDATE: return ftDate;
    case ICE_STRING:
    case ICE_CISTRING: return ftString;
    case ICE_MEMO:
    case ICE_VARCHAR: return ftMemo;
    case ICE_BINARY:
    case ICE_IMAGE: return ftBlob;
    case ICE_DOUBLE: return ftFloat;
    case ICE_INTEGER: return ftInteger;
    case ICE_SHORTINT: return ftSmallint;
    case ICE_TIME: return ftTime;
    case ICE_TIMESTAMP: return ftDateTime;
    case ICE_AUTOINC: return ftAutoInc;
    case ICE_RAW: return ftBytes;
    case ICE_CURDOUBLE: return ftCurrency;
    default:
      throw EISAMDatabaseError(nullptr, "Unknown field type (" + IntToStr(aceType) + ") encountered.", ISAM_CLASS_ERROR);
  }
}

// Tells whether a column holds the pattern for "no value". IDT tables mark null with special
// values and the others mostly with blanks or zeros, so idt must describe the table the record
// came from. The patterns must stay in step with WriteEmpty.
bool IsamColumnEmpty(const TACEFieldDef& def, const Byte* raw, bool idt) {
  const Byte* p = raw + def.Offset;
  const UNSIGNED32 n = def.Length;
  if (idt) {
    switch (def.AceType) {
      case ICE_LOGICAL: return p[0] == ' ';
      case ICE_NUMERIC:
      case ICE_DATE:
      case ICE_STRING:
      case ICE_COMPACTDATE:
      case ICE_RAW:
      case ICE_CISTRING: return AllBytes(p, n, {0});
      case ICE_MEMO:
      case ICE_BINARY:
      case ICE_IMAGE:
      case ICE_VARCHAR: return Load<std::int32_t>(p) == 0;
      case ICE_DOUBLE:
      // Tested as two 32-bit words, not as a number: 32 followed by 0x80000000 is the pair that
      // WriteEmpty stores.
      case ICE_CURDOUBLE: return Load<std::int32_t>(p) == 32 && Load<std::uint32_t>(p + 4) == 0x80000000u;
      // The lowest 32-bit integer is taken as the null mark, and likewise -32768 for short
      // integers below, which is why SetDefaults refuses both as default values.
      case ICE_INTEGER: return Load<std::uint32_t>(p) == 0x80000000u;
      case ICE_SHORTINT: return Load<std::int16_t>(p) == -32768;
      case ICE_TIME:
      case ICE_AUTOINC: return Load<std::int32_t>(p) == -1;
      // Only the day half decides. The time half, which WriteEmpty sets to -1, is not looked at.
      case ICE_TIMESTAMP: return Load<std::int32_t>(p) == 0;
      default: return true;
    }
  }
  switch (def.AceType) {
    case ICE_LOGICAL:
    case ICE_NUMERIC:
    case ICE_STRING: return AllBytes(p, n, {0, ' '});
    // A 4-byte date is a binary Julian day, where 0 means none. Other lengths hold text, which is
    // empty when it consists of blanks or zeros.
    case ICE_DATE: return n == 4 ? Load<std::int32_t>(p) == 0 : AllBytes(p, n, {0, ' '});
    case ICE_MEMO:
    case ICE_BINARY:
    case ICE_IMAGE:
    case ICE_VARCHAR: return Load<std::int32_t>(p) == 0;
    case ICE_COMPACTDATE: return AllBytes(p, n, {0});
    case ICE_DOUBLE:
    case ICE_INTEGER:
    case ICE_SHORTINT:
    // These binary numbers have no null pattern outside IDT tables, so the column always counts as
    // filled, even when its bytes are all zero.
    case ICE_CURDOUBLE: return false;
    default: return true;
  }
}

// Copies one stored column into the form that a field of fieldType expects. Call IsamColumnEmpty
// first, as GetFieldData does, because null marks are not recognised here and would come out as
// ordinary values. False comes only from number and date texts that do not convert.
bool IsamReadColumn(const TACEFieldDef& def, const Byte* raw, TFieldType fieldType, void* value) {
  const Byte* p = raw + def.Offset;
  switch (def.AceType) {
    case ICE_LOGICAL:
      // strchr also finds the terminating zero of its list, so a zero byte would pass as true
      // without the second test. True is stored as -1 in 16 bits.
      Store<std::int16_t>(value, std::strchr("1TYty", p[0]) && p[0] ? -1 : 0);
      return true;
    case ICE_NUMERIC: return ReadNumeric(def, p, fieldType, value);
    case ICE_DATE:
      if (def.Length == 4) {
        Store(value, Load<std::int32_t>(p) - kJulianOfDayOne);
        return true;
      }
      return TextDate(AnsiString(reinterpret_cast<const char*>(p), def.Length).c_str(), value);
    case ICE_STRING:
    case ICE_CISTRING: {
      AnsiString text(reinterpret_cast<const char*>(p), def.Length);
      // Text ends at the first zero byte, and blanks before that point are padding. The value
      // buffer needs room for def.Length characters plus the terminating zero.
      text = text.substr(0, text.find('\0'));
      text = TrimRight(text);
      std::memcpy(value, text.c_str(), text.size() + 1);
      return true;
    }
    case ICE_COMPACTDATE: return ReadCompactDate(p, value);
    case ICE_DOUBLE:
    case ICE_CURDOUBLE: std::memcpy(value, p, 8); return true;
    case ICE_INTEGER:
    case ICE_AUTOINC:
    case ICE_TIME: std::memcpy(value, p, 4); return true;
    case ICE_SHORTINT: std::memcpy(value, p, 2); return true;
    case ICE_RAW: std::memcpy(value, p, def.Length); return true;
    case ICE_TIMESTAMP: {
      // A Julian day and the milliseconds of that day become milliseconds counted from day 0:
      // 1721426 and 1000 give 1 * 86400000 + 1000 = 86401000. Results below zero are raised to 0.
      const double ms = (Load<std::int32_t>(p) - kJulianOfDayOne) * kMillisecondsPerDay + Load<std::int32_t>(p + 4);
      Store(value, ms < 0 ? 0.0 : ms);
      return true;
    }
    default: return true;
  }
}

namespace {

[[noreturn]] void OutOfRange() { throw EISAMDatabaseError(nullptr, "Numeric out of range.", ISAM_CLASS_ERROR); }

// Writes the number right-aligned in blanks. For length 8 with 2 decimals, 1234.5 becomes
// "1234.50", seven characters, and is stored with one blank before it.
void WriteNumeric(const TACEFieldDef& def, Byte* p, TFieldType fieldType, const void* value) {
  AnsiString text;
  if (fieldType == ftSmallint) {
    text = IntToStr(Load<std::int16_t>(static_cast<const Byte*>(value)));
  } else {
    TFormatSettings fs = DefaultFormatSettings();
    // The stored text has a point whatever the user's regional settings say, as ReadNumeric parses
    // it with strtod.
    fs.DecimalSeparator = '.';
    // With decimals, one of the column's characters goes to the decimal point, so one digit fewer
    // is available.
    const int precision = def.Decimals > 0 ? static_cast<int>(def.Length) - 1 : static_cast<int>(def.Length);
    text = FloatToStrF(Load<double>(static_cast<const Byte*>(value)), ffFixed, precision, def.Decimals, fs);
  }
  // A number too large for the precision can come back in scientific notation, which ReadNumeric
  // would refuse later. Raising an error here keeps such text out of the table.
  if (text.size() > def.Length || text.find_first_of("Ee") != AnsiString::npos) OutOfRange();
  std::memset(p, ' ', def.Length);
  std::memcpy(p + def.Length - text.size(), text.data(), text.size());
}

void WriteTextDate(const TACEFieldDef& def, Byte* p, std::int32_t days) {
  char text[14] = {};
  UNSIGNED16 length = 13;
  // length goes in as the room in text and comes back as the characters written, so a date longer
  // than the column is caught before it is copied.
  if (IsamConvertJulianToString(days + kJulianOfDayOne, text, &length) != ICE_SUCCESS || length > def.Length)
    throw EISAMDatabaseError(nullptr, "Something's wrong with ISAM date functions", ISAM_CLASS_ERROR);
  std::memset(p, ' ', def.Length);
  std::memcpy(p, text, length);
}

// The reverse of ReadCompactDate. For 15 October 2024, packed is 2024 * 2 + 1 = 4049, and the last
// byte keeps the low 8 bits of 10 * 32 + 15 = 335, which is 79.
void WriteCompactDate(Byte* p, std::int32_t days) {
  char text[14] = {};
  UNSIGNED16 length = 13;
  // The slices below rely on exactly four year, two month and two day digits, so any other length
  // is refused.
  if (IsamConvertJulianToString(days + kJulianOfDayOne, text, &length) != ICE_SUCCESS || length != 8)
    throw EISAMDatabaseError(nullptr, "Something's wrong with ISAM date functions", ISAM_CLASS_ERROR);
  const unsigned year = static_cast<unsigned>(std::atoi(AnsiString(text, 4).c_str()));
  const unsigned month = static_cast<unsigned>(std::atoi(AnsiString(text + 4, 2).c_str()));
  const unsigned day = static_cast<unsigned>(std::atoi(AnsiString(text + 6, 2).c_str()));
  // The month's top bit shares the second byte with the year; its three low bits go into the last
  // byte beside the day.
  const unsigned packed = year * 2 + (month >> 3);
  p[0] = static_cast<Byte>(packed >> 8);
  p[1] = static_cast<Byte>(packed);
  p[2] = static_cast<Byte>(month * 32 + day);
}

// Stores the null pattern of the column type. What is written for IDT tables must be what
// IsamColumnEmpty tests for, or a cleared field would read back as a value.
void WriteEmpty(const TACEFieldDef& def, Byte* p, bool idt) {
  if (!idt) {
    // Columns held in binary form are cleared with zeros and text columns with blanks. The test
    // relies on the numeric order of the engine's type constants.
    const bool zeros = (def.AceType >= ICE_MEMO && def.AceType <= ICE_SHORTINT) || def.AceType == ICE_CURDOUBLE;
    std::memset(p, zeros ? 0 : ' ', def.Length);
    return;
  }
  switch (def.AceType) {
    case ICE_LOGICAL: p[0] = ' '; return;
    case ICE_DOUBLE:
    case ICE_CURDOUBLE:
      Store<std::int32_t>(p, 32);
      Store<std::uint32_t>(p + 4, 0x80000000u);
      return;
    case ICE_INTEGER: Store<std::uint32_t>(p, 0x80000000u); return;
    case ICE_SHORTINT: Store<std::int16_t>(p, -32768); return;
    case ICE_TIME:
    case ICE_AUTOINC: Store<std::int32_t>(p, -1); return;
    case ICE_TIMESTAMP:
      Store<std::int32_t>(p, 0);
      Store<std::int32_t>(p + 4, -1);
      return;
    default: std::memset(p, 0, def.Length);
  }
}

}  // namespace

// Puts a framework value into the record in the table's own storage form; a null pointer means
// "make it empty". The value must have the layout of fieldType, with text zero-terminated and
// ftBytes at least def.Length bytes long. Only the buffer changes: WriteColumns sends it to the
// engine later.
void IsamWriteColumn(const TACEFieldDef& def, Byte* raw, TFieldType fieldType, const void* value, bool idt) {
  Byte* p = raw + def.Offset;
  if (!value) return WriteEmpty(def, p, idt);
  const auto* v = static_cast<const Byte*>(value);
  switch (def.AceType) {
    case ICE_LOGICAL: p[0] = Load<std::int16_t>(v) ? 'T' : 'F'; return;
    case ICE_NUMERIC: return WriteNumeric(def, p, fieldType, value);
    case ICE_DATE:
      if (def.Length == 4) return Store<std::int32_t>(p, Load<std::int32_t>(v) + kJulianOfDayOne);
      return WriteTextDate(def, p, Load<std::int32_t>(v));
    case ICE_STRING:
    case ICE_CISTRING: {
      // Text longer than the column is cut off without an error.
      const std::size_t length = std::min<std::size_t>(std::strlen(static_cast<const char*>(value)), def.Length);
      // In IDT tables an empty text is stored as zeros, since IsamColumnEmpty accepts nothing else
      // as empty there. Elsewhere, and behind any text, the padding is blanks.
      std::memset(p, length == 0 && idt ? 0 : ' ', def.Length);
      std::memcpy(p, value, length);
      return;
    }
    case ICE_COMPACTDATE: return WriteCompactDate(p, Load<std::int32_t>(v));
    case ICE_DOUBLE:
    case ICE_CURDOUBLE: std::memcpy(p, v, 8); return;
    case ICE_INTEGER:
    case ICE_AUTOINC:
    case ICE_TIME: std::memcpy(p, v, 4); return;
    case ICE_SHORTINT: std::memcpy(p, v, 2); return;
    case ICE_RAW: std::memcpy(p, v, def.Length); return;
    case ICE_TIMESTAMP: {
      const double ms = Load<double>(v);
      // Splits milliseconds into whole days and the rest: 86401000 gives day 1, stored as 1721426,
      // and 1000 milliseconds.
      const double days = std::trunc(ms / kMillisecondsPerDay);
      Store<std::int32_t>(p, static_cast<std::int32_t>(days) + kJulianOfDayOne);
      Store<std::int32_t>(p + 4, static_cast<std::int32_t>(std::lround(ms - days * kMillisecondsPerDay)));
      return;
    }
    default: return;
  }
}

// --- TIsamDataSet ----------------------------------------------------------------------------------

void TIsamTableOptions::Publish(TPublisher<TIsamTableOptions>& p) {
  using T = TIsamTableOptions;
  // Properties written through a Set method check the table's state or act at once. Those bound
  // straight to a member have no immediate effect and are read when next needed.
  p.Enum("IsamLockType", &T::IsamLockType, &T::SetIsamLockType).Default(Proprietary);
  p.Enum("IsamCharType", &T::IsamCharType, &T::SetIsamCharType).Default(ANSI);
  p.Enum("IsamFilterOptions", &T::IsamFilterOptions, &T::IsamFilterOptions).Default(IGNORE_WHEN_COUNTING);
  p.Bool("IsamFreshRecordCount", &T::IsamFreshRecordCount, &T::IsamFreshRecordCount).Default(false);
  p.Enum("IsamScopeOptions", &T::IsamScopeOptions, &T::IsamScopeOptions).Default(IGNORE_SCOPES_WHEN_COUNTING);
  p.Bool("IsamAOFResolveImmediate", &T::IsamAOFResolveImmediate, &T::IsamAOFResolveImmediate).Default(false);
  p.Bool("IsamRightsCheck", &T::IsamRightsCheck, &T::SetIsamRightsCheck).Default(true);
  p.Bool("IsamOptimizedFilters", &T::IsamOptimizedFilters, &T::SetIsamOptimizedFilters).Default(true);
  // ReadIndexPageSize overwrites this on each open with the page size found in the table, so a
  // value set before opening does not survive it.
  p.Integer("IsamIndexPageSize", &T::IsamIndexPageSize, &T::IsamIndexPageSize).Default(0);
  p.Enum("IsamRecordCache", &T::IsamRecordCache, &T::SetIsamRecordCache).Default(rcStandard);
  p.Enum("IsamAOFType", &T::IsamAOFType, &T::IsamAOFType).Default(atDynamic);
  p.Bool("IsamAutoKeyFieldCount", &T::IsamAutoKeyFieldCount, &T::IsamAutoKeyFieldCount).Default(false);
  p.Bool("IsamCalcFieldsBeforeFilter", &T::IsamCalcFieldsBeforeFilter, &T::IsamCalcFieldsBeforeFilter)
      .Default(false);
  p.Enum("IsamRecordLockingMode", &T::IsamRecordLockingMode, &T::IsamRecordLockingMode).Default(lmPessimistic);
}

void TIsamDataSet::Publish(TPublisher<TIsamDataSet>& p) {
  using T = TIsamDataSet;
  p.Bool("Active", &T::Active, &T::SetActive).Default(false).Stored(&T::ActiveStored);
  p.String("DatabaseName", &T::DatabaseName, &T::SetDatabaseName);
  p.String("InfoStructure", &T::InfoStructure, &T::InfoStructure);
  p.Object("IndexDefs", &T::IndexDefs, &T::SetIndexDefs);
  p.String("IndexFieldNames", &T::IndexFieldNames, &T::SetIndexFieldNames);
  p.String("IndexName", &T::IndexName, &T::SetIndexName);
  p.String("MasterFields", &T::MasterFields, &T::SetMasterFields);
  p.Object("MasterSource", &T::MasterSource, &T::SetMasterSource);
  p.Bool("Sequenced", &T::Sequenced, &T::Sequenced).Default(false);
  p.Enum("SequencedLevel", &T::SequencedLevel, &T::SequencedLevel).Default(slStandard);
  p.Bool("Scoped", &T::Scoped, &T::SetScoped).Default(false);
  p.String("ScopeBegin", &T::ScopeBegin, &T::SetScopeBegin);
  p.String("ScopeEnd", &T::ScopeEnd, &T::SetScopeEnd);
  p.Bool("StoreActive", &T::StoreActive, &T::StoreActive).Default(true);
  p.String("Version", &T::Version);
}

// The two link events tie this dataset to its master: a move in the master leads to MasterChanged,
// which rebuilds the detail range, and a lost link to MasterDisabled, which drops it.
TIsamDataSet::TIsamDataSet(TComponent* owner)
    : TDataSet(owner),
      indexDefs_(std::make_unique<TIndexDefs>(this)),
      indexFiles_(std::make_unique<TIsamIndexFiles>(this)),
      masterLink_(std::make_unique<TMasterDataLink>(this)) {
  masterLink_->OnMasterChange = TNotifyEvent(this, &TIsamDataSet::MasterChanged);
  masterLink_->OnMasterDisable = TNotifyEvent(this, &TIsamDataSet::MasterDisabled);
}

// The table is closed while the connection is still linked. Then the dataset leaves the
// connection's list, so that no pointer to a destroyed object stays there.
TIsamDataSet::~TIsamDataSet() {
  Destroying();
  Close();
  if (connection_) connection_->RemoveDataSet(this);
}

// Raises an error on an open dataset and does not close it. SetExclusive and SetReadOnly
// deliberately name the base class's check instead of this one.
void TIsamDataSet::CheckInactive() const {
  if (Active()) throw EISAMDatabaseError(nullptr, "Cannot perform this operation on an open dataset", ISAM_CLASS_ERROR);
}

void TIsamTableOptions::CheckInactive() const {
  if (dataSet_->Active()) throw EISAMDatabaseError(nullptr, "Table must not be Active.", ISAM_CLASS_ERROR);
}

void TIsamTableOptions::SetIsamLockType(TIsamLockType value) {
  CheckInactive();
  lockType_ = value;
}

void TIsamTableOptions::SetIsamCharType(TIsamCharType value) {
  CheckInactive();
  charType_ = value;
}

void TIsamTableOptions::SetIsamRightsCheck(bool value) {
  CheckInactive();
  rightsCheck_ = value;
}

// Unlike its neighbours this may change on an open table, where the engine is told at once. On a
// closed table the stored value waits for InternalOpen.
void TIsamTableOptions::SetIsamRecordCache(TIsamRecordCache value) {
  recordCache_ = value;
  if (dataSet_->Active()) CheckAceResult(dataSet_, IsamCacheRecords(dataSet_->cursor_, RecordCacheSize(value)));
}

// Handed to the dataset because an active filter has to be removed with the old setting and
// applied again with the new one.
void TIsamTableOptions::SetIsamOptimizedFilters(bool value) { dataSet_->OptimizedFiltersChanged(value); }

void TIsamDataSet::SetExclusive(bool value) {
  TDataSet::CheckInactive();
  exclusive_ = value;
}

void TIsamDataSet::SetReadOnly(bool value) {
  TDataSet::CheckInactive();
  readOnly_ = value;
}

AnsiString TIsamDataSet::Version() const {
  UNSIGNED32 major = 0, minor = 0;
  char letter[2] = {};
  char description[128] = {};
  UNSIGNED16 length = sizeof description;
  if (IsamGetVersion(&major, &minor, letter, description, &length) != ICE_SUCCESS) return "7.1";
  // The minor number is padded to two digits, so 5 shows as "05" and cannot be mistaken for 50.
  // The letter is added only when there is one.
  AnsiString version = "7.1 (ICE " + IntToStr(static_cast<int>(major)) + "." + (minor < 10 ? "0" : "") +
                       IntToStr(static_cast<int>(minor));
  if (letter[0] != ' ' && letter[0] != '\0') version += letter[0];
  return version + ")";
}

TUpdateStatus TIsamDataSet::UpdateStatus() const {
  throw EISAMDatabaseError(nullptr, "The method UpdateStatus in TIsamDataSet is not supported.", ISAM_CLASS_ERROR);
}

int TIsamDataSet::BatchMove(TDataSet*, int) {
  throw EISAMDatabaseError(nullptr, "The method BatchMove in TIsamDataSet is not supported.", ISAM_CLASS_ERROR);
}

void TIsamDataSet::RenameTable(const AnsiString&) {
  throw EISAMDatabaseError(nullptr, "The method RenameTable in TIsamDataSet is not supported.", ISAM_CLASS_ERROR);
}

// The first index's page size, 0 when the table has none.
void TIsamDataSet::ReadIndexPageSize() {
  // Room for a single handle is enough. With several indexes the engine answers
  // ICE_INSUFFICIENT_BUFFER, which is accepted here because only the first one matters. No failure
  // in here stops the open; it just leaves 0.
  ICEHANDLE first = 0;
  UNSIGNED16 count = 1;
  const UNSIGNED32 result = IsamGetAllIndexes(cursor_, &first, &count);
  UNSIGNED32 size = 0;
  if ((result == ICE_SUCCESS && count > 0) || result == ICE_INSUFFICIENT_BUFFER)
    if (IsamGetIndexPageSize(first, &size) != ICE_SUCCESS) size = 0;
  options_.IsamIndexPageSize = size;
}

// An empty database name always refers to the connection, even when none is linked. Otherwise the
// name may stand alone or follow its owner's, so "Conn" and "Main.Conn" both match a connection
// Conn owned by Main.
bool TIsamDataSet::RefersToConnection() const {
  if (databaseName_.empty()) return true;
  if (!connection_) return false;
  const AnsiString owned = connection_->Owner() ? connection_->Owner()->Name() + "." + connection_->Name() : AnsiString();
  return AnsiSameText(databaseName_, connection_->Name()) || (!owned.empty() && AnsiSameText(databaseName_, owned));
}

// Works out the folder of the table, and does more than read: it stores databasePath_, remembers a
// resolved alias and takes over the table type that an alias or connection prescribes.
AnsiString TIsamDataSet::DatabasePath() {
  AnsiString path;
  // A resolved alias is used again without another lookup until SetDatabaseName clears it.
  if (!aliasPath_.empty()) {
    path = aliasPath_;
  } else if (RefersToConnection()) {
    if (connection_) {
      path = connection_->TableFolder();
      if (const Byte code = connection_->AliasTableType(); code != 0) AdoptTableType(TableTypeOfAliasCode(code));
    }
  } else {
    TIsamTableTypes type = tableType_;
    // A name that looks like a path is never tried as an alias, and a name that resolves to no
    // alias is itself taken as the path.
    if (IsPathName(databaseName_) || !ResolveDatabaseAlias(databaseName_, path, type)) {
      path = databaseName_;
    } else {
      aliasPath_ = path;
      AdoptTableType(type);
    }
  }
  // One trailing separator is dropped because OpenFile adds its own. A lone "/" stays, since
  // removing it would leave no path at all.
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  databasePath_ = path;
  return path;
}

// Besides storing the name, this links the dataset to a connection of that name. When none
// matches, the present link stays and the name is treated as an alias or a path.
void TIsamDataSet::SetDatabaseName(const AnsiString& value) {
  CheckInactive();
  aliasPath_.clear();
  databaseName_ = value;
  if (!value.empty()) {
    // Passes: same owner and thread, same thread, same owner, then the name alone or with its owner's.
    const DWORD thread = TThread::CurrentThreadID();
    const auto matches = [&](TIsamConnection* c, int pass) {
      const bool byName = AnsiSameText(c->Name(), value);
      switch (pass) {
        case 0: return byName && c->Owner() == Owner() && c->CreatingThreadId() == thread;
        case 1: return byName && c->CreatingThreadId() == thread;
        case 2: return byName && c->Owner() == Owner();
        default: return byName || (c->Owner() && AnsiSameText(c->Owner()->Name() + "." + c->Name(), value));
      }
    };
    TIsamConnection* found = nullptr;
    TList* list = IsamConnectionList().LockList();
    // Every pass goes through the whole list before the next, looser one starts, so a connection
    // with the same owner and thread wins even when it stands last.
    for (int pass = 0; pass < 4 && !found; ++pass)
      for (int i = 0; i < list->Count() && !found; ++i)
        if (auto* c = static_cast<TIsamConnection*>(list->Get(i)); matches(c, pass)) found = c;
    // The list is released before linking, as SetIsamConnection calls into the connections
    // themselves.
    IsamConnectionList().UnlockList();
    if (found) {
      SetIsamConnection(found);
      // Assigned again after linking, so the property holds exactly the caller's text whatever the
      // linking did to it.
      databaseName_ = value;
    }
  }
  DatabasePath();
}

// Leaves the old connection's list before joining the new one. Null is allowed and just detaches.
// The path is worked out again because it may come from the connection.
void TIsamDataSet::SetIsamConnection(TIsamConnection* value) {
  if (Active()) throw EISAMDatabaseError(nullptr, "Table must not be Active.", ISAM_CLASS_ERROR);
  if (connection_) connection_->RemoveDataSet(this);
  connection_ = value;
  if (connection_) connection_->AddDataSet(this);
  DatabasePath();
}

void TIsamDataSet::SetTableType(TIsamTableTypes value) {
  CheckInactive();
  TIsamTableTypes bound = value;
  // BoundTableType overwrites bound only when an alias or connection fixes the type. Setting that
  // same type again is allowed; any other is refused.
  if (BoundTableType(bound) && bound != value)
    throw EISAMDatabaseError(this, "The table type must remain identical to the table type associated with the alias.",
                             ISAM_CLASS_ERROR);
  AdoptTableType(value);
}

// With a database name only an alias can fix the type. The connection is asked only when the name
// is empty, and its code 0 means that it prescribes nothing.
bool TIsamDataSet::BoundTableType(TIsamTableTypes& type) const {
  AnsiString path;
  if (!databaseName_.empty()) return !IsPathName(databaseName_) && ResolveDatabaseAlias(databaseName_, path, type);
  const Byte code = connection_ ? connection_->AliasTableType() : 0;
  if (code == 0) return false;
  type = TableTypeOfAliasCode(code);
  return true;
}

// Sets the framework's type and the engine's together, so change either through here. Any type
// other than CDX and NTX is opened as IDT.
void TIsamDataSet::AdoptTableType(TIsamTableTypes value) {
  tableType_ = value;
  engineType_ = value == ttIsamCDX ? ICE_CDX : value == ttIsamNTX ? ICE_NTX : ICE_IDT;
}

// A buffer holds, in this order, the record, the calculated fields, one cache pointer per blob
// column, the info block and the bookmark. The caches are separate heap objects owned by the
// buffer, so it must be released with FreeRecordBuffer, and copying it byte by byte would share
// them.
TRecordBuffer TIsamDataSet::AllocRecordBuffer() {
  TRecordBuffer buffer = new Byte[bufferSize_]();
  for (int i = 0; i < blobCount_; ++i) Store(buffer + blobOffset_ + i * sizeof(TIsamBlobCache*), new TIsamBlobCache);
  return buffer;
}

// blobCount_ and blobOffset_ must still have the values the buffer was allocated with, otherwise
// the wrong bytes would be deleted as pointers.
void TIsamDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  for (int i = 0; i < blobCount_; ++i) delete Load<TIsamBlobCache*>(buffer + blobOffset_ + i * sizeof(TIsamBlobCache*));
  delete[] buffer;
  buffer = nullptr;
}

// Valid only for blob columns: def.BlobSlot must not be negative, or the address falls before the
// pointer area.
TIsamBlobCache* TIsamDataSet::BlobCache(TRecordBuffer buffer, const TACEFieldDef& def) const {
  return Load<TIsamBlobCache*>(buffer + blobOffset_ + def.BlobSlot * sizeof(TIsamBlobCache*));
}

void TIsamDataSet::ResetBlobCaches(TRecordBuffer buffer) const {
  const TDataSetState state = State();
  // In other states the caches are left alone. SearchRecord, for one, fills the temporary buffer
  // through SetDefaults in dsFilter, where no blob is being edited.
  if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields && state != dsNewValue) return;
  for (int i = 0; i < aceDefs_.Count(); ++i)
    if (aceDefs_.Items(i)->BlobSlot >= 0) BlobCache(buffer, *aceDefs_.Items(i))->Reset();
}

// The first four bytes of a bookmark serve as the physical record number: InternalEdit locks by
// it, and WriteRecord stores the number of a new record there.
UNSIGNED32 TIsamDataSet::BookmarkRecno(TRecordBuffer buffer) const { return Load<UNSIGNED32>(buffer + bookmarkOffset_); }

// The number shown to the user. It can be a place in the index order, so it must not be used to
// address a record; BookmarkRecno is for that.
std::int32_t TIsamDataSet::RecordNumber(TRecordBuffer buffer) const { return Load<std::int32_t>(buffer + infoOffset_); }

Byte& TIsamDataSet::BookmarkFlagByte(TRecordBuffer buffer) const { return buffer[infoOffset_ + 5]; }

void TIsamDataSet::InternalInitRecord(TRecordBuffer buffer) {
  SetDefaults(buffer);
  Store<std::int32_t>(buffer + infoOffset_, -1);
  // Clearing the append mark is what makes the next WriteRecord add a record to the table.
  buffer[infoOffset_ + 4] = buffer[infoOffset_ + 5] = 0;
  Store<std::int32_t>(Bookmark(buffer), 0);
}

// Starts from the engine's empty record and then writes the fields' default expressions over it.
// It prepares new records as well as the temporary buffer that holds the key values of a search.
void TIsamDataSet::SetDefaults(TRecordBuffer buffer) {
  UNSIGNED32 length = recordLength_;
  Check(IsamGetNullRecord(cursor_, reinterpret_cast<char*>(buffer), &length));
  for (int i = 0; i < aceDefs_.Count(); ++i) {
    TACEFieldDef& def = *aceDefs_.Items(i);
    // Clearing a record during an edit must overwrite what the table holds, so all columns count
    // as changed then. In other states only columns with a default are marked here.
    def.Changed = State() == dsEdit;
    if (def.AceType == ICE_AUTOINC) {
      // -1 is the null mark of this type in IDT tables. WriteColumns never sends such a column, so
      // its number is left to the engine.
      Store<std::int32_t>(buffer + def.Offset, -1);
      continue;
    }
    TField* field = FieldByNumber(def.FieldNumber);
    if (def.BlobSlot >= 0 || !field || Trim(field->DefaultExpression()).empty()) continue;
    try {
      const AnsiString text = Trim(field->DefaultExpression());
      const TFieldType type = field->DataType();
      // Eight bytes hold any of the converted numbers and dates. Texts do not use this buffer:
      // data points into quoted, which therefore has to live outside the switch.
      Byte value[sizeof(double)] = {};
      const void* data = value;
      AnsiString quoted;
      switch (def.AceType) {
        case ICE_LOGICAL: {
          const AnsiString upper = UpperCase(text);
          Store<std::int16_t>(value, upper == "TRUE" || upper == "T" || upper == ".T." || upper == "1" ? -1 : 0);
          break;
        }
        case ICE_NUMERIC:
          if (type == ftSmallint) Store<std::int16_t>(value, static_cast<std::int16_t>(StrToInt(text)));
          else Store<double>(value, static_cast<double>(StrToFloat(text)));
          break;
        case ICE_DOUBLE:
        case ICE_CURDOUBLE: Store<double>(value, static_cast<double>(StrToFloat(text))); break;
        case ICE_DATE:
        case ICE_COMPACTDATE: Store<std::int32_t>(value, DateTimeToTimeStamp(StrToDate(text)).Date); break;
        case ICE_STRING:
        case ICE_CISTRING:
          // A text default counts only in single quotes: 'N/A' stores N/A, while the same letters
          // without quotes store nothing.
          if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') quoted = text.substr(1, text.size() - 2);
          data = text.size() >= 2 && text.front() == '\'' && text.back() == '\'' ? static_cast<const void*>(quoted.c_str()) : nullptr;
          break;
        case ICE_INTEGER:
        case ICE_SHORTINT: {
          const Int64 number = StrToInt(text);
          // -32768 and -2147483648 are the null marks of IDT records, so as defaults they would
          // read back as empty fields.
          if ((def.AceType == ICE_SHORTINT && (number > 32767 || number < -32767)) || number == -2147483648LL)
            throw Exception("Numeric out of range:" + text);
          if (def.AceType == ICE_SHORTINT) Store<std::int16_t>(value, static_cast<std::int16_t>(number));
          else Store<std::int32_t>(value, static_cast<std::int32_t>(number));
          break;
        }
        case ICE_TIME: Store<std::int32_t>(value, DateTimeToTimeStamp(StrToTime(text)).Time); break;
        case ICE_TIMESTAMP: Store<double>(value, TimeStampToMSecs(DateTimeToTimeStamp(StrToDateTime(text)))); break;
        default: data = nullptr;
      }
      if (data) IsamWriteColumn(def, buffer, type, data, idt_);
      def.Changed = true;
    } catch (const Exception& e) {
      throw EISAMDatabaseError(this, "Error setting default field value. (" + field->DisplayName() + ")\r\n" + e.Message(), 0);
    }
  }
  ResetBlobCaches(buffer);
}

void TIsamDataSet::ClearCalcFields(TRecordBuffer buffer) {
  // Calculated fields lie right behind the record. Each starts with a flag byte that GetFieldData
  // tests, so zeroing the area turns them all into null.
  std::memset(buffer + recordLength_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

TBookmarkFlag TIsamDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(BookmarkFlagByte(buffer));
}

void TIsamDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  BookmarkFlagByte(buffer) = static_cast<Byte>(value);
}

void TIsamDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, Bookmark(buffer), static_cast<std::size_t>(BookmarkSize()));
}

void TIsamDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(Bookmark(buffer), data, static_cast<std::size_t>(BookmarkSize()));
}

void TIsamDataSet::InternalGotoBookmark(void* bookmark) {
  // A record being inserted has no place in the table yet, so the cursor stays where it is.
  if (State() == dsInsert) return;
  const UNSIGNED32 result = IsamGotoBookmark(cursor_, Load<UNSIGNED32>(static_cast<const Byte*>(bookmark)));
  // A record that no longer exists is not an error here; the caller has to deal with the position
  // as it is.
  if (result != ICE_RECORD_NOT_FOUND) Check(result);
}

// Opens the cursor and prepares what depends on it. The order matters: columns come before buffer
// offsets, offsets and columns before key buffers, index files before the choice of an index, and
// the index before scope and filter.
void TIsamDataSet::InternalOpen() {
  if (cursor_ != kNoHandle) throw EISAMDatabaseError(this, "Table is already open.", ISAM_CLASS_ERROR);
  cursor_ = OpenCursorHandle();
  UNSIGNED16 type = 0;
  Check(IsamGetTableType(cursor_, &type));
  // The record format follows the table the engine really opened, not the TableType property.
  idt_ = type == ICE_IDT;
  Check(IsamGetRecordLength(cursor_, &recordLength_));
  Check(IsamGetTableOpenOptions(cursor_, &tableOptions_));
  canModify_ = !(tableOptions_ & ICE_READONLY);
  if (options_.IsamRecordCache() != rcStandard)
    Check(IsamCacheRecords(cursor_, RecordCacheSize(options_.IsamRecordCache())));
  ReadIndexPageSize();
  UNSIGNED32 bookmarkLength = 0;
  Check(IsamGetBookmarkLength(cursor_, &bookmarkLength));
  SetBookmarkSize(static_cast<int>(bookmarkLength));
  ReadFieldDefs(cursor_);
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // CalcFieldsSize is asked only after the fields are bound. With a record of 100 bytes, 18 of
  // calculated fields, two 8-byte blob pointers and a 4-byte bookmark, the offsets are 118, 134
  // and 142 and the buffer has 146 bytes.
  blobOffset_ = recordLength_ + static_cast<UNSIGNED32>(CalcFieldsSize());
  infoOffset_ = blobOffset_ + static_cast<UNSIGNED32>(blobCount_ * sizeof(TIsamBlobCache*));
  bookmarkOffset_ = infoOffset_ + kInfoSize;
  bufferSize_ = bookmarkOffset_ + bookmarkLength;
  keys_.assign(kKeyBuffers, KeyBuffer());
  // ResetKey needs the record length, the column list and the open cursor, all of which exist by
  // now.
  for (KeyBuffer& key : keys_) ResetKey(key);
  indexDefs_->SetUpdated(false);
  // The chosen order may lie in one of these files, so they are opened before SwitchToIndex looks
  // it up.
  for (int i = 0; i < indexFiles_->Count(); ++i) indexFiles_->OpenFile(indexFiles_->Strings(i));
  SwitchToIndex();
  if (scoped_) ApplyScope();
  if (Filtered()) ApplyFilter();
  // Starting before the first record lets the first gmNext of GetRecord step onto record one
  // instead of past it.
  Check(IsamGotoBOF(IndexHandle()));
}

void TIsamDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  editCopy_.clear();
  keys_.clear();
  // currentKey_ points into keys_, so it must not outlive the clear above.
  currentKey_ = nullptr;
  IsamCloseTable(cursor_);  // a failure leaves nothing to do
  // An empty handle is what InternalOpen tests before it opens the table again.
  cursor_ = indexHandle_ = kNoHandle;
  canModify_ = false;
}

// Fills the framework's definitions and the engine's side by side, so field number n is item n - 1
// of aceDefs_. It works on whichever cursor is passed, which lets InitFieldDefs use it on a closed
// dataset.
void TIsamDataSet::ReadFieldDefs(ICEHANDLE cursor) {
  UNSIGNED16 count = 0;
  Check(IsamGetNumFields(cursor, &count));
  FieldDefs()->Clear();
  aceDefs_.Clear();
  blobCount_ = 0;
  for (UNSIGNED16 number = 1; number <= count; ++number) {
    TACEFieldDef& def = *aceDefs_.AddDef();
    def.FieldNumber = number;
    Check(IsamGetFieldType(cursor, number, &def.AceType));
    Check(IsamGetFieldLength(cursor, number, &def.Length));
    if (def.AceType == ICE_NUMERIC) Check(IsamGetFieldDecimals(cursor, number, &def.Decimals));
    char name[130] = {};
    UNSIGNED16 length = 129;
    Check(IsamGetFieldName(cursor, number, name, &length));
    def.Name = AnsiString(name, length);
    Check(IsamGetFieldOffset(cursor, number, &def.Offset));
    Check(IsamGetColumnPermissions(cursor, number, &def.Permissions));
    // Blob columns are numbered 0, 1, 2 in column order. The slot picks the cache pointer within a
    // record buffer.
    if (def.AceType >= ICE_MEMO && def.AceType <= ICE_VARCHAR) def.BlobSlot = blobCount_++;
    const TFieldType type = IsamFieldType(def.AceType, def.Length, def.Decimals);
    const bool sized = type == ftString || type == ftBytes;
    // Only texts and raw bytes pass on their real length. Memos and blobs get a nominal 1, and the
    // remaining types 0.
    FieldDefs()->Add(def.Name, type, sized ? static_cast<int>(def.Length) : type == ftMemo || type == ftBlob ? 1 : 0);
  }
}

void TIsamDataSet::InternalInitFieldDefs() { ReadFieldDefs(cursor_); }

// A closed dataset borrows a cursor of its own, which is closed again whether or not the reading
// succeeds.
void TIsamDataSet::InitFieldDefs() {
  if (IsCursorOpen()) return InternalInitFieldDefs();
  const ICEHANDLE cursor = OpenCursorHandle();
  try {
    ReadFieldDefs(cursor);
  } catch (...) {
    IsamCloseTable(cursor);
    throw;
  }
  IsamCloseTable(cursor);
}

// When the filter handler needs calculated fields they are worked out first. Otherwise this waits
// until the record is accepted, which saves the work for rejected ones.
bool TIsamDataSet::Accepted(TRecordBuffer buffer) {
  if (options_.IsamCalcFieldsBeforeFilter) GetCalcFields(buffer);
  const bool accept = FilterAccepts();
  if (accept && !options_.IsamCalcFieldsBeforeFilter) GetCalcFields(buffer);
  return accept;
}

bool TIsamDataSet::FilterAccepts() {
  // Only the event handler is asked here. A filter expression is applied by the engine, so records
  // it hides never get this far.
  if (!Filtered() || !OnFilterRecord()) return true;
  const TDataSetState saved = SetTempState(dsFilter);
  bool accept = true;
  try {
    OnFilterRecord()(this, accept);
  } catch (const Exception&) {
    accept = true;  // a failing handler hides nothing
  }
  RestoreState(saved);
  return accept;
}

// Moves the engine's cursor as mode demands and fills buffer with the first record that is visible
// and accepted, stepping over the others. The result tells which end was reached when there is
// none. On grOK the cursor stands on the returned record.
TGetResult TIsamDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  if (cursor_ == kNoHandle || State() == dsInsert) return grError;
  const ICEHANDLE order = IndexHandle();
  if (mode == gmNext) Check(IsamSkip(order, 1));
  if (mode == gmPrior) Check(IsamSkip(order, -1));
  for (;;) {
    UNSIGNED16 atEnd = 0, atBegin = 0;
    Check(IsamAtEOF(cursor_, &atEnd));
    // Each end counts only where the mode can run into it: the end of the order is ignored for
    // gmPrior and the beginning for gmNext, while gmCurrent stops at either.
    if (atEnd && mode != gmPrior) return grEOF;
    Check(IsamAtBOF(cursor_, &atBegin));
    if (atBegin && mode != gmNext) return grBOF;
    UNSIGNED16 visible = 0;
    const UNSIGNED32 result = IsamIsRecordVisible(order, &visible);
    // With no current record, visible stays 0 and the loop treats the position like a hidden
    // record.
    if (result != ICE_NO_CURRENT_RECORD) Check(result);
    if (visible) {
      UNSIGNED32 length = recordLength_;
      Check(IsamGetRecord(cursor_, reinterpret_cast<char*>(buffer), &length));
      UNSIGNED32 bookmarkLength = static_cast<UNSIGNED32>(BookmarkSize());
      Check(IsamGetBookmark60(order, reinterpret_cast<char*>(Bookmark(buffer)), &bookmarkLength));
      for (int i = 0; i < aceDefs_.Count(); ++i) {
        const TACEFieldDef& def = *aceDefs_.Items(i);
        if (def.AceType < ICE_MEMO || def.AceType > ICE_VARCHAR) continue;
        UNSIGNED16 empty = 0;
        Check(IsamIsEmpty(cursor_, def.FieldNumber, &empty));
        // The memo's own bytes in the record are replaced by a simple flag, 0 for empty and -1 for
        // filled, because IsamColumnEmpty tests these four bytes for zero.
        Store<std::int32_t>(buffer + def.Offset, empty ? 0 : -1);
      }
      ResetBlobCaches(buffer);
      if (options_.IsamCharType() == OEM) ReadOemTexts(buffer);
      if (Accepted(buffer)) {
        buffer[infoOffset_ + 4] = buffer[infoOffset_ + 5] = 0;
        Store(buffer + infoOffset_, CurrentRecordNumber());
        return grOK;
      }
    } else if (mode == gmCurrent) {
      // A current record that is hidden is an error. The caller asked for this very record, so the
      // cursor is not moved to a neighbour.
      return grError;
    }
    // Hidden and rejected records are passed in the direction of travel; a gmCurrent read whose
    // record the handler rejects goes forward.
    Check(IsamSkip(order, mode == gmPrior ? -1 : 1));
  }
}

// Text columns read again through the engine, which converts them from code page 850.
void TIsamDataSet::ReadOemTexts(TRecordBuffer buffer) {
  for (int i = 0; i < aceDefs_.Count(); ++i) {
    const TACEFieldDef& def = *aceDefs_.Items(i);
    if (def.AceType != ICE_STRING && def.AceType != ICE_CISTRING) continue;
    char* column = reinterpret_cast<char*>(buffer + def.Offset);
    const char after = column[def.Length];  // the terminating zero lands on the next field
    UNSIGNED32 length = def.Length + 1;
    Check(IsamGetField(cursor_, def.FieldNumber, column, &length));
    column[def.Length] = after;
  }
}

void TIsamDataSet::InternalFirst() { Check(IsamGotoBOF(IndexHandle())); }

void TIsamDataSet::InternalLast() {
  // Stops one step behind the last record, so that the following gmPrior read lands on the last
  // record itself.
  Check(IsamGotoBottom(IndexHandle()));
  Check(IsamSkip(IndexHandle(), 1));
}

void TIsamDataSet::InternalSetToRecord(TRecordBuffer buffer) { InternalGotoBookmark(Bookmark(buffer)); }


void TIsamDataSet::InternalRefresh() {
  const UNSIGNED32 result = IsamRefreshRecord(cursor_);
  // Having no current record is normal, for example in an empty table.
  if (result != ICE_NO_CURRENT_RECORD) Check(result);
}

std::int32_t TIsamDataSet::CurrentRecordNumber() {
  // In the table's natural order, or with Sequenced off, the physical record number serves.
  // Otherwise the number is the place within the chosen order.
  if ((indexName_.empty() && indexFieldNames_.empty()) || !Sequenced) {
    UNSIGNED32 recno = 0;
    Check(IsamGetRecordNum(cursor_, ICE_IGNOREFILTERS, &recno));
    return static_cast<std::int32_t>(recno);
  }
  return SequencedNumber(IndexHandle());
}

// The record's place in the order: exact by its key number, else estimated from its relative position.
std::int32_t TIsamDataSet::SequencedNumber(ICEHANDLE order) {
  if (SequencedLevel == slExact) {
    UNSIGNED32 number = 0;
    Check(IsamGetKeyNum(order, ICE_RESPECTFILTERS, &number));
    return static_cast<std::int32_t>(number);
  }
  UNSIGNED32 count = 0;
  Check(IsamGetRecordCount(order, ICE_IGNOREFILTERS, &count));
  double position = 0;
  const UNSIGNED32 result = IsamGetRelKeyPos(order, &position);
  if (result != ICE_NO_KEY_POSITION) Check(result);
  // With 200 records and a relative position of 0.25 the estimate is 50. If the engine has no key
  // position, position stays 0 and so does the number.
  return static_cast<std::int32_t>(count * position);
}

int TIsamDataSet::GetRecNo() {
  TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (!buffer) return -1;
  // While calculated fields are worked out the info block is not filled yet: GetRecord stores the
  // bookmark before it calls Accepted and the record number only afterwards. Hence the bookmark is
  // read in that state.
  return State() == dsCalcFields ? Load<std::int32_t>(Bookmark(buffer)) : RecordNumber(buffer);
}

int TIsamDataSet::GetRecordCount() {
  CheckActive();
  // Respecting filters takes precedence over respecting scopes. With neither option set, all
  // records are counted.
  const UNSIGNED16 mode = options_.IsamFilterOptions == RESPECT_WHEN_COUNTING        ? ICE_RESPECTFILTERS
                          : options_.IsamScopeOptions == RESPECT_SCOPES_WHEN_COUNTING ? ICE_RESPECTSCOPES
                                                                                      : ICE_IGNOREFILTERS;
  ICEHANDLE counted = IndexHandle();
  if (mode == ICE_RESPECTFILTERS && indexKind_ != 0) {
    UNSIGNED32 flags = 0;
    // Bit 1 is the flag that AddIndex sets for unique indexes. Outside IDT tables such an index is
    // not relied on to hold every record, so counting stays with the index there.
    if (idt_ || (IsamGetIndexFlags(counted, &flags) == ICE_SUCCESS && !(flags & 1))) {
      char condition[511] = {};
      UNSIGNED16 length = 510;
      const bool noCondition = IsamGetIndexCondition(counted, condition, &length) == ICE_SUCCESS && length == 0;
      // An index without condition and scope leads to the same records as the table, so the count
      // is asked of the table cursor instead.
      if (noCondition && !HasScope(counted)) counted = cursor_;
    }
  }
  UNSIGNED32 count = 0;
  Check(IsamGetRecordCount(counted, static_cast<UNSIGNED16>(mode + (options_.IsamFreshRecordCount ? ICE_REFRESHCOUNT : 0)),
                           &count));
  return static_cast<int>(count);
}

// Picks the record that field access works on in the current state. Null means there is none, and
// GetFieldData then reports the field as null.
TRecordBuffer TIsamDataSet::StateBuffer() const {
  switch (State()) {
    case dsBrowse:
    case dsBlockRead: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue: return ActiveBuffer();
    case dsCalcFields: return CalcBuffer();
    case dsFilter: return TempBuffer();
    // The copy made by InternalEdit holds only the bare record, without calculated fields or blob
    // pointers, so nothing behind recordLength_ may be read in this state.
    case dsOldValue: return editCopy_.empty() ? nullptr : const_cast<Byte*>(editCopy_.data());
    case dsSetKey: return currentKey_ ? currentKey_->record.data() : nullptr;
    default: return nullptr;
  }
}

// Returns whether the field has a value and copies it when buffer is given; a null buffer only
// asks the question. Positive field numbers are table columns, the others are calculated fields
// behind the record.
bool TIsamDataSet::GetFieldData(TField* field, void* buffer) {
  const TRecordBuffer record = StateBuffer();
  if (!record) return false;
  if (field->FieldNo() > 0) {
    const TACEFieldDef& def = *aceDefs_.Items(field->FieldNo() - 1);
    const TDataSetState state = State();
    // Once a blob has been written during an edit or insert, its cache decides about null, as the
    // flag in the record still describes the stored value.
    if (def.BlobSlot >= 0 && (state == dsEdit || state == dsInsert) && BlobCache(record, def)->Written())
      return BlobCache(record, def)->Size() > 0;
    if (IsamColumnEmpty(def, record, idt_)) return false;
    // Memos and blobs hand no data through here, only the fact that they are filled. Their content
    // is read through CreateBlobStream.
    if (def.AceType >= ICE_MEMO && def.AceType <= ICE_VARCHAR) return true;
    // A value is read even without a buffer: a numeric text that does not convert counts as empty.
    Byte scratch[sizeof(double)];
    std::vector<Byte> wide;
    void* target = buffer;
    if (!target) {
      // Types wider than eight bytes, such as texts, need a temporary buffer of their own size, or
      // IsamReadColumn would write past scratch.
      if (field->DataSize() > static_cast<int>(sizeof scratch)) wide.resize(static_cast<std::size_t>(field->DataSize()));
      target = wide.empty() ? static_cast<void*>(scratch) : static_cast<void*>(wide.data());
    }
    return IsamReadColumn(def, record, field->DataType(), target);
  }
  const TDataSetState state = State();
  if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields && state != dsFilter) return false;
  const Byte* calc = record + recordLength_ + field->Offset();
  // The first byte says whether the field has a value; the data starts one byte later.
  if (!calc[0]) return false;
  if (buffer) std::memcpy(buffer, calc + 1, static_cast<std::size_t>(field->DataSize()));
  return true;
}

void TIsamDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  const bool allowed = state == dsEdit || state == dsInsert || state == dsSetKey || state == dsCalcFields ||
                       state == dsFilter || state == dsNewValue || state == dsInternalCalc;
  if (!allowed) throw EISAMDatabaseError(this, "Dataset not in edit mode", ISAM_CLASS_ERROR);
  // A key can be built only from columns of the active index. GetIsIndexField lets every column
  // pass when no index is chosen.
  if (state == dsSetKey && (field->FieldNo() <= 0 || !GetIsIndexField(field)))
    DatabaseErrorFmt("Field '%s' is not indexed and cannot be modified", {field->DisplayName()}, this);
  if (field->FieldNo() <= 0) {
    Byte* calc = CalcBuffer() + recordLength_ + field->Offset();
    calc[0] = buffer != nullptr;
    if (buffer) std::memcpy(calc + 1, buffer, static_cast<std::size_t>(field->DataSize()));
  } else {
    SetDataField(field, *aceDefs_.Items(field->FieldNo() - 1), buffer);
  }
  // Values assigned in these states are not user edits: SearchRecord, for one, writes its key
  // values in dsFilter, and listeners must not take that for a change to the record.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

// Checks come before the write, so a refused value leaves the buffer as it was. A write marks the
// column as changed, which is what makes WriteColumns send it.
void TIsamDataSet::SetDataField(TField* field, const TACEFieldDef& def, const void* buffer) {
  const TDataSetState state = State();
  if (state == dsCalcFields) throw EISAMDatabaseError(this, "Dataset not in edit mode", ISAM_CLASS_ERROR);
  // A read-only field still takes search and key values, as these never reach the table.
  if (field->ReadOnly() && state != dsSetKey && state != dsFilter)
    DatabaseErrorFmt("Field '%s' cannot be modified", {field->DisplayName()}, this);
  if (state == dsEdit || state == dsInsert) field->Validate(buffer);
  if (field->FieldKind() != fkInternalCalc) {
    // Of the column's permission bits, 2 is needed to change the field in an edit and 4 to fill it
    // in an insert.
    if (state == dsEdit && !(def.Permissions & 2))
      RefusePermission("Update permission not granted on this field: " + field->FieldName() + ".");
    if (state == dsInsert && !(def.Permissions & 4))
      RefusePermission("Insert permission not granted on this field: " + field->FieldName() + ".");
  }
  IsamWriteColumn(def, StateBuffer(), field->DataType(), buffer, idt_);
  aceDefs_.Items(field->FieldNo() - 1)->Changed = true;
  // Any value other than 0xFFFF tells BuildKey that this key column was set, even if it was set to
  // null. For texts it is the length of the value, otherwise 1.
  if (state == dsSetKey)
    currentKey_->lengths[def.FieldNumber - 1] = static_cast<UNSIGNED16>(
        field->DataType() == ftString && buffer ? std::strlen(static_cast<const char*>(buffer)) : 1);
}

[[noreturn]] void TIsamDataSet::RefusePermission(const AnsiString& text) {
  // The text is planted as the engine's last error so that Check raises it the way it raises the
  // engine's own refusals.
  IsamSetLastError(ICE_PERMISSION_DENIED, text.c_str());
  Check(ICE_PERMISSION_DENIED);
  throw EISAMDatabaseError(this, text, ICE_PERMISSION_DENIED);  // only while another error is being raised
}

TStream* TIsamDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  // Reading is possible in any state. Writing needs an edit or insert, since only then does
  // StoreBlobs carry the content to the table.
  if (mode != bmRead && State() != dsEdit && State() != dsInsert)
    throw EISAMDatabaseError(this, "Table must be in Edit or Insert state to open blob stream in Write Mode.", ISAM_CLASS_ERROR);
  return new TIsamBlobStream(field, mode);
}

// --- editing ---------------------------------------------------------------------------------------

bool TIsamDataSet::Pessimistic() const { return !exclusive_ && options_.IsamRecordLockingMode == lmPessimistic; }
bool TIsamDataSet::Optimistic() const { return !exclusive_ && options_.IsamRecordLockingMode == lmOptimistic; }

// Under pessimistic locking the record is locked first and read again afterwards, so the user
// edits the contents as they stand under the lock. Only then is the old copy taken and the change
// marks cleared.
void TIsamDataSet::InternalEdit() {
  if (!(tableOptions_ & ICE_ALLOW_UPDATE)) RefusePermission("Update permission not granted on this table.");
  const UNSIGNED32 recno = BookmarkRecno(ActiveBuffer());
  if (Pessimistic()) {
    const UNSIGNED32 result = IsamLockRecord(cursor_, recno);
    if (result == ICE_STATIC_VIEW)
      throw EISAMDatabaseError(this, "This table is based on a static VIEW. Static VIEWs can not be updated.", ICE_STATIC_VIEW);
    Check(result);
  }
  GetRecord(ActiveBuffer(), gmCurrent, true);
  // Optimistic mode holds no lock during the edit. WriteRecord compares this checksum with a fresh
  // one to notice changes made by others.
  if (Optimistic()) Check(IsamGetRecordCRC(cursor_, &crc_, 0));
  // Only the record bytes are copied. Taking the whole buffer would also duplicate the pointers to
  // its blob caches.
  editCopy_.assign(ActiveBuffer(), ActiveBuffer() + recordLength_);
  for (int i = 0; i < aceDefs_.Count(); ++i) aceDefs_.Items(i)->Changed = false;
}

void TIsamDataSet::InternalInsert() {
  Store<std::int32_t>(Bookmark(ActiveBuffer()), 0);
  // A new record has no old values, so dsOldValue reads give null.
  editCopy_.clear();
}

void TIsamDataSet::DoOnNewRecord() {
  if (State() == dsInsert && !(tableOptions_ & ICE_ALLOW_INSERT))
    RefusePermission("Insert permission not granted on this table.");
  if (masterLink_->Active() && !masterLink_->Fields().empty()) {
    const std::vector<AnsiString> segments = Segments(IndexHandle());
    const std::vector<TField*>& masters = masterLink_->Fields();
    // The first master field goes into the first index segment, the second into the second, and so
    // on. The new detail record thereby falls into the range of its master.
    for (std::size_t i = 0; i < masters.size() && i < segments.size(); ++i)
      FieldByName(segments[i])->SetAsVariant(masters[i]->AsVariant());
  }
  // Called last, so the links to the master are already filled in when the base class continues.
  TDataSet::DoOnNewRecord();
}

void TIsamDataSet::InternalPost() {
  TDataSet::InternalPost();
  WriteRecord(ActiveBuffer());
}

void TIsamDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
  if (buffer != ActiveBuffer()) throw EISAMDatabaseError(this, "Unexpected error in InternalAddRecord.", ISAM_CLASS_ERROR);
  WriteRecord(buffer);
}

// Saves the buffer as an edit or a new record. An edit returns to the record by number; an insert
// appends one. Columns go first, then blobs, then the engine writes everything at once.
void TIsamDataSet::WriteRecord(TRecordBuffer buffer) {
  const bool editing = State() == dsEdit;
  const UNSIGNED32 recno = BookmarkRecno(buffer);
  bool lockedHere = false;
  try {
    if (editing) {
      Check(IsamGotoRecord(cursor_, recno));
      if (Optimistic()) {
        // Locking before the checksum is read leaves no moment in which someone else could change
        // the record between the comparison and the write.
        Check(IsamLockRecord(cursor_, 0));
        lockedHere = true;
        UNSIGNED32 crc = 0;
        Check(IsamGetRecordCRC(cursor_, &crc, 0));
        if (crc != crc_) throw EISAMDatabaseError(this, "Record was changed by another user.", ISAM_RECORD_CHANGED);
      }
    } else if (!buffer[infoOffset_ + 4]) {
      // the spare byte marks a record appended by a post that failed later
      Check(IsamAppendRecord(cursor_));
      // Set as soon as the append succeeds. If a later step fails, the next post fills this same
      // record and does not add a second one.
      buffer[infoOffset_ + 4] = 1;
      UNSIGNED32 appended = 0;
      Check(IsamGetRecordNum(cursor_, ICE_IGNOREFILTERS, &appended));
      // The buffer's bookmark now names the new record, so BookmarkRecno works for it from here
      // on.
      Store(Bookmark(buffer), appended);
    }
    WriteColumns(buffer);
    StoreBlobs(buffer);
    Check(IsamWriteRecord(cursor_));
    // Releases the lock of either mode: the one taken by InternalEdit or the one taken above. An
    // exclusive table has none.
    if (editing && !exclusive_) Check(IsamUnlockRecord(cursor_, recno));
  } catch (...) {
    // Only a lock taken in this call is released on failure. A pessimistic lock stays, because the
    // edit goes on until it is posted or cancelled with InternalCancel.
    if (lockedHere) IsamUnlockRecord(cursor_, recno);
    throw;
  }
}

void TIsamDataSet::WriteColumns(TRecordBuffer buffer) {
  for (int i = aceDefs_.Count() - 1; i >= 0; --i) {
    const TACEFieldDef& def = *aceDefs_.Items(i);
    // Untouched columns are not sent. Blobs are left to StoreBlobs and automatic numbers to the
    // engine.
    if (!def.Changed || def.BlobSlot >= 0 || def.AceType == ICE_AUTOINC) continue;
    const char* column = reinterpret_cast<const char*>(buffer + def.Offset);
    if (def.AceType == ICE_STRING || def.AceType == ICE_CISTRING) {
      // zeros are how an empty text lies in an IDT record
      if (AllBytes(buffer + def.Offset, def.Length, {' ', 0})) Check(IsamSetEmpty(cursor_, def.FieldNumber));
      else Check(IsamSetField(cursor_, def.FieldNumber, column, def.Length));
    } else {
      // The bytes already have the table's storage form, put there by IsamWriteColumn, so they are
      // passed on without conversion.
      Check(IsamSetFieldRaw(cursor_, def.FieldNumber, column, def.Length));
    }
  }
}

// Runs while the engine stands on the record being saved. Only blobs written since the caches were
// last reset are sent, and the flag in the buffer is set to the same 0 or -1 that GetRecord uses.
void TIsamDataSet::StoreBlobs(TRecordBuffer buffer) {
  for (int i = 0; i < aceDefs_.Count(); ++i) {
    const TACEFieldDef& def = *aceDefs_.Items(i);
    if (def.BlobSlot < 0) continue;
    TIsamBlobCache* cache = BlobCache(buffer, def);
    if (!cache->Written()) continue;
    Store<std::int32_t>(buffer + def.Offset, cache->Size() > 0 ? -1 : 0);
    cache->Store(this);
  }
}

void TIsamDataSet::InternalDelete() {
  try {
    Check(IsamDeleteRecord(cursor_));
    Check(IsamWriteRecord(cursor_));
  } catch (...) {
    // Takes back the pending delete, so that the cursor is not left with a half-done change.
    IsamCancelUpdate(cursor_);
    throw;
  }
  UNSIGNED16 shown = 0;
  Check(IsamGetDeleted(cursor_, &shown));
  // Where deleted records are hidden the cursor would stand on one that no longer shows, so it
  // moves on.
  if (!shown) Check(IsamSkip(cursor_, 1));
}

void TIsamDataSet::InternalCancel() {
  const UNSIGNED32 result = IsamCancelUpdate(cursor_);
  // Nothing to cancel is a normal case: an insert that was never posted has made no change in the
  // engine.
  if (result != ICE_NO_CURRENT_RECORD && result != ICE_NO_PENDING_UPDATE) Check(result);
  // Read before GetRecord fills the buffer again, since the unlock below needs the number of the
  // edited record.
  const UNSIGNED32 recno = BookmarkRecno(ActiveBuffer());
  if (State() == dsInsert) {
    if (Eof()) return InternalLast();
    // After a cancelled insert the engine goes to the record displayed below the new one. When the
    // new one was the last in the window, the cursor stays.
    const int next = ActiveRecord() + 1;
    if (next < WindowRecordCount()) {
      const UNSIGNED32 r = IsamGotoBookmark(cursor_, BookmarkRecno(Buffers()[static_cast<std::size_t>(next)]));
      if (r != ICE_RECORD_NOT_FOUND) Check(r);
    }
  }
  GetRecord(ActiveBuffer(), gmCurrent, false);
  // Ends the lock taken by InternalEdit. In optimistic mode there is none to release.
  if (State() == dsEdit && Pessimistic()) Check(IsamUnlockRecord(cursor_, recno));
}

}  // namespace qz

namespace qz {

namespace {

constexpr UNSIGNED16 kMaxKey = 4082;

[[noreturn]] void Refuse(TComponent* dataSet, const AnsiString& message) {
  throw EISAMDatabaseError(dataSet, message, ISAM_CLASS_ERROR);
}

// The position after the ")" that matches the "(" at open; open itself when there is none.
std::size_t MatchingParenthesis(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    // Parentheses inside quoted text or [names] do not count. In (a ')' b) the inner one is
    // skipped and the result for open = 0 is 9. An unclosed quote or bracket gives open.
    if (c == '"' || c == '\'' || c == '[') {
      const std::size_t close = text.find(c == '[' ? ']' : c, i + 1);
      if (close == std::string_view::npos) return open;
      i = close;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return open;
}

}  // namespace

// Turns a trailing star in a literal into a prefix comparison: NAME = 'Sm*' comes back as NAME =
// 'Sm' with exact set to false. ApplyFilter must pass exact on to the engine, as the text alone no
// longer shows the star.
AnsiString IsamFilterText(std::string_view filter, bool& exact) {
  exact = true;
  AnsiString text(filter);
  for (std::size_t i = 0; i < text.size();) {
    if (text.size() - i >= 8 && AnsiSameText(std::string_view(text).substr(i, 8), "CONTAINS")) {
      std::size_t open = i + 8;
      while (open < text.size() && text[open] == ' ') ++open;
      if (open < text.size() && text[open] == '(') {
        // Stars inside the arguments of CONTAINS are left as they are. Without a closing
        // parenthesis the scan goes on just behind the opening one, so it still moves forward.
        i = std::max(MatchingParenthesis(text, open), open + 1);
        continue;
      }
    }
    const char quote = text[i];
    if (quote != '"' && quote != '\'') {
      ++i;
      continue;
    }
    const std::size_t close = text.find(quote, i + 1);
    if (close == AnsiString::npos) break;
    const std::string_view literal = std::string_view(text).substr(i + 1, close - i - 1);
    // One star is removed from the end. A literal made of stars alone is kept as ordinary text.
    if (!literal.empty() && literal.back() == '*' && literal.find_first_not_of('*') != std::string_view::npos) {
      text.erase(close - 1, 1);
      // This holds for the whole filter: one starred literal makes the other text comparisons in
      // it inexact too.
      exact = false;
      // The closing quote has moved one place to the left, so close is now the position right
      // behind it.
      i = close;
    } else {
      i = close + 1;
    }
  }
  return text;
}

// --- index files -----------------------------------------------------------------------------------

TIsamIndexFiles::TIsamIndexFiles(TIsamDataSet* dataSet) : dataSet_(dataSet) {
  if (!dataSet) Refuse(nullptr, "TIsamIndexFiles instances require a non-nil owner");
  // Kept sorted without duplicates, so adding a file name twice leaves one entry.
  SetSorted(true);
  SetDuplicates(dupIgnore);
}

int TIsamIndexFiles::AddObject(const AnsiString& s, TObject* object) {
  // The file is opened before the name is stored, so a file that cannot be opened never enters the
  // list.
  if (dataSet_->Active()) OpenFile(s);
  dataSet_->IndexDefs()->SetUpdated(false);
  return TStringList::AddObject(s, object);
}

void TIsamIndexFiles::Insert(int index, const AnsiString& s) {
  if (dataSet_->Active()) OpenFile(s);
  // The known index definitions no longer match the open files. UpdateIndexDefs reads them again
  // at the next request.
  dataSet_->IndexDefs()->SetUpdated(false);
  TStringList::Insert(index, s);
}

void TIsamIndexFiles::Delete(int index) {
  if (dataSet_->Active()) CloseFile(Strings(index));
  dataSet_->IndexDefs()->SetUpdated(false);
  TStringList::Delete(index);
}

void TIsamIndexFiles::Clear() {
  if (dataSet_->Active())
    for (int i = 0; i < Count(); ++i) CloseFile(Strings(i));
  if (Count() > 0) dataSet_->IndexDefs()->SetUpdated(false);
  TStringList::Clear();
}

void TIsamIndexFiles::OpenFile(const AnsiString& name) {
  // Tests the cursor and not Active, because InternalOpen calls this before the dataset counts as
  // active.
  if (!dataSet_->IsCursorOpen()) Refuse(dataSet_, "Table must be Active.");
  // A bare file name is looked for in the database folder.
  const AnsiString path = IsPathName(name) ? name : dataSet_->DatabasePath() + "\\" + name;
  // The engine needs somewhere to put the handles. They are not kept, as later lookups ask the
  // engine for its indexes again.
  ICEHANDLE handles[50];
  UNSIGNED16 count = 50;
  CheckAceResult(dataSet_, IsamOpenIndex(dataSet_->CursorHandle(), path.c_str(), handles, &count));
}

void TIsamIndexFiles::CloseFile(const AnsiString& name) {
  if (!dataSet_->Active()) Refuse(dataSet_, "Table must be Active.");
  // Files are compared by name alone, in upper case, so a path in front of the given name makes no
  // difference.
  const AnsiString wanted = UpperCase(ExtractFileName(NativePath(name)));
  UNSIGNED16 count = 0;
  // Called without a buffer, the engine reports only how many handles there are, so
  // ICE_INSUFFICIENT_BUFFER is the expected answer.
  const UNSIGNED32 result = IsamGetAllIndexes(dataSet_->CursorHandle(), nullptr, &count);
  if (result != ICE_INSUFFICIENT_BUFFER) CheckAceResult(dataSet_, result);
  std::vector<ICEHANDLE> indexes(count);
  CheckAceResult(dataSet_, IsamGetAllIndexes(dataSet_->CursorHandle(), indexes.data(), &count));
  for (const ICEHANDLE index : indexes) {
    char file[261] = {};
    UNSIGNED16 length = 260;
    if (IsamGetIndexFilename(index, 2, file, &length) != ICE_SUCCESS || UpperCase(AnsiString(file, length)) != wanted)
      continue;
    // Asked before closing, while the handle is still valid. If the active order goes, the dataset
    // falls back to the natural order.
    const bool active = index == dataSet_->IndexHandle();
    CheckAceResult(dataSet_, IsamCloseIndex(index));
    if (active) dataSet_->SetIndexName("");
    return;
  }
}

// --- index orders ----------------------------------------------------------------------------------

std::vector<AnsiString> TIsamDataSet::Segments(ICEHANDLE index) const {
  std::vector<AnsiString> names;
  // The number of segments is not asked for: the loop runs until the engine refuses a segment
  // number, and 100 bounds it.
  for (UNSIGNED16 segment = 1; segment <= 100; ++segment) {
    char name[511] = {};
    UNSIGNED16 length = 510;
    if (IsamGetSegmentFieldname(index, segment, name, &length) != ICE_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

void TIsamDataSet::ReadIndexDefs(ICEHANDLE cursor) {
  indexDefs_->Clear();
  UNSIGNED16 count = 0;
  Check(IsamGetNumIndexes(cursor, &count));
  std::vector<ICEHANDLE> indexes(count);
  if (count > 0) Check(IsamGetAllIndexes(cursor, indexes.data(), &count));
  for (const ICEHANDLE index : indexes) {
    char name[261] = {};
    UNSIGNED16 length = 260;
    Check(IsamGetIndexName(index, name, &length));
    AnsiString fields;
    // The segments are joined as in LASTNAME;CITY and stored in upper case. SwitchToIndex compares
    // this text character by character with IndexFieldNames.
    for (const AnsiString& segment : Segments(index)) fields += (fields.empty() ? "" : ";") + segment;
    UNSIGNED16 descending = 0, unique = 0, primary = 0;
    Check(IsamIsIndexDescending(index, &descending));
    Check(IsamIsIndexUnique(index, &unique));
    Check(IsamIsIndexPrimaryKey(index, &primary));
    TIndexOptions options;
    if (descending) options.Include(ixDescending);
    if (unique) options.Include(ixUnique);
    if (primary) options.Include(ixPrimary);
    indexDefs_->Add(AnsiString(name, length), UpperCase(fields), options);
  }
  // Set only at the end, so after a failure the list still counts as outdated and is read again.
  indexDefs_->SetUpdated(true);
}

void TIsamDataSet::UpdateIndexDefs() {
  if (indexDefs_->Updated()) return;
  if (IsCursorOpen()) return ReadIndexDefs(cursor_);
  const ICEHANDLE cursor = OpenCursorHandle();
  TryFinally([&] { ReadIndexDefs(cursor); }, [&] { IsamCloseTable(cursor); });
}

// Turns the chosen setting into an index handle. indexKind_ is 0 for the natural order, 1 for an
// index name, 2 for a list of fields and 3 for the default index.
void TIsamDataSet::SwitchToIndex() {
  if (Active()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  // In the natural order the table cursor itself serves as the order handle, so callers of
  // IndexHandle need no special case.
  ICEHANDLE index = cursor_;
  const auto byName = [&](const AnsiString& name) { Check(IsamGetIndexHandle(cursor_, name.c_str(), &index)); };
  switch (indexKind_) {
    case 1: byName(indexName_); break;
    case 2: {
      // Forces a fresh list, since the match has to be found among the indexes that exist now.
      indexDefs_->SetUpdated(false);
      indexDefs_->Update();
      TIndexDef* found = nullptr;
      for (int i = 0; i < indexDefs_->Count() && !found; ++i)
        if (indexDefs_->Items(i)->Fields() == indexFieldNames_) found = indexDefs_->Items(i);
      if (!found) Refuse(this, "Not a valid index field name:" + indexFieldNames_);
      byName(found->Name());
      break;
    }
    case 3: byName(DefaultIndexName()); break;
    default: break;
  }
  // Assigned only after a successful lookup, so an error leaves the former handle in use.
  indexHandle_ = index;
}

// Runs one change of the index settings and makes it effective. If the new index cannot be
// selected, the former settings come back and the error goes on. On a closed table only the
// settings change, and InternalOpen uses them.
void TIsamDataSet::ChangeIndex(const std::function<void()>& change) {
  if (Active()) CheckBrowseMode();
  const AnsiString oldName = indexName_, oldFields = indexFieldNames_;
  const Byte oldKind = indexKind_;
  change();
  if (!IsCursorOpen()) return;
  try {
    SwitchToIndex();
  } catch (...) {
    indexName_ = oldName;
    indexFieldNames_ = oldFields;
    indexKind_ = oldKind;
    throw;
  }
  if (!Active()) return;
  Resync({});
  // The master's values were laid over the segments of the former index, so the range is built
  // anew for this one.
  if (masterLink_->Active() && !masterLink_->Fields().empty()) SetLinkRange();
}

void TIsamDataSet::SetIndexName(const AnsiString& value) {
  ChangeIndex([&] {
    indexFieldNames_.clear();
    indexName_ = value;
    // Index name and field list exclude each other, so setting one clears the other. The name
    // ISAM_DEFAULT is not looked up as it stands but replaced by DefaultIndexName.
    indexKind_ = value.empty() ? 0 : AnsiSameText(value, "ISAM_DEFAULT") ? 3 : 1;
    if (IsCursorOpen()) {
      if (scoped_) SetScoped(false);
      else CancelRange();
    }
  });
}

void TIsamDataSet::SetIndexFieldNames(const AnsiString& value) {
  ChangeIndex([&] {
    // Dropped before indexKind_ changes, because ClearScope does nothing when the kind is already
    // 0.
    if (scoped_) SetScoped(false);
    indexFieldNames_ = Trim(value);
    indexName_.clear();
    indexKind_ = indexFieldNames_.empty() ? 0 : 2;
  });
}

void TIsamDataSet::AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options) {
  const bool temporary = !IsCursorOpen();
  const ICEHANDLE cursor = temporary ? OpenCursorHandle() : cursor_;
  TryFinally(
      [&] {
        UNSIGNED16 tableType = 0;
        Check(IsamGetTableType(cursor, &tableType));
        // Adds up bits: 1 for unique, 8 for descending and 2 for CDX and IDT tables. A unique
        // descending index on an IDT table gets 1 + 8 + 2 = 11.
        UNSIGNED32 flags = (options.Contains(ixUnique) ? 1u : 0u) | (options.Contains(ixDescending) ? 8u : 0u) |
                           (tableType == ICE_CDX || tableType == ICE_IDT ? 2u : 0u);
        if (options.Contains(ixCaseInsensitive) && options.Contains(ixExpression))
          Refuse(this, "ixCaseInsensitive is not supported with ixExpression indexes");
        AnsiString key = options.Contains(ixCaseInsensitive) ? CaseInsensitiveKey(cursor, fields) : fields;
        // IDT indexes take a list of fields, the other types one expression, so LAST;FIRST becomes
        // LAST+FIRST there.
        if (tableType != ICE_IDT) std::replace(key.begin(), key.end(), ';', '+');
        // For NTX and the default type the name goes to the engine as the file name; for the
        // others it names the index and no file is given.
        const bool file = TableType() == ttIsamNTX || TableType() == ttIsamDefault;
        ICEHANDLE index = 0;
        Check(IsamCreateIndex61(cursor, file ? name.c_str() : nullptr, file ? nullptr : name.c_str(), key.c_str(), "", "",
                                flags, options_.IsamIndexPageSize, &index));
      },
      [&] {
        // Only a cursor opened here is closed; that of an open dataset stays.
        if (temporary) IsamCloseTable(cursor);
      });
  indexDefs_->SetUpdated(false);
}

bool TIsamDataSet::GetIsIndexField(const TField* field) const {
  // While a key is being entered without an index, every field may be set.
  if (State() == dsSetKey && indexKind_ == 0) return true;
  if (field->FieldKind() == fkCalculated || field->FieldNo() <= 0 || indexKind_ == 0) return false;
  if (indexHandle_ == kNoHandle) Refuse(nullptr, "Internal Error: GetSegmentFieldNum : No Active Index");
  for (const AnsiString& segment : Segments(indexHandle_))
    if (AnsiSameText(segment, field->FieldName())) return true;
  return false;
}

// --- scopes ----------------------------------------------------------------------------------------

void TIsamDataSet::SetScopeBegin(const AnsiString& value) {
  if (value.size() > kMaxKey + 1) Refuse(this, "Scope text length exceeded 4082");
  // Changing the text does not move a scope that is already active. It is used the next time
  // ApplyScope runs.
  scopeBegin_ = value;
}

void TIsamDataSet::SetScopeEnd(const AnsiString& value) {
  if (value.size() > kMaxKey + 1) Refuse(this, "Scope text length exceeded 4082");
  scopeEnd_ = value;
}

void TIsamDataSet::ApplyScope() {
  if (indexKind_ == 0) Refuse(this, "Cannot activate scope when there is no active index.");
  // Scopes and ranges are the same thing to the engine, so one would overwrite the other.
  // ApplyRange refuses the opposite case.
  if (HasScope(indexHandle_)) Refuse(this, "Cannot activate scope when there is an active range.");
  // Bound 1 is the lower and 2 the upper one. An empty text leaves its side open.
  if (!scopeBegin_.empty())
    Check(IsamSetScope(indexHandle_, 1, scopeBegin_.c_str(), static_cast<UNSIGNED16>(scopeBegin_.size()), 2));
  if (!scopeEnd_.empty())
    Check(IsamSetScope(indexHandle_, 2, scopeEnd_.c_str(), static_cast<UNSIGNED16>(scopeEnd_.size()), 2));
}

void TIsamDataSet::ClearScope() {
  if (indexKind_ == 0) return;
  for (const UNSIGNED16 which : {UNSIGNED16{1}, UNSIGNED16{2}}) {
    const UNSIGNED32 result = IsamClearScope(indexHandle_, which);
    // A side that was never set answers ICE_NO_SCOPE, which is fine here.
    if (result != ICE_NO_SCOPE) Check(result);
  }
}

void TIsamDataSet::SetScoped(bool value) {
  if (value == scoped_) return;
  // On a closed table the wish is only stored; InternalOpen applies the scope.
  if (!Active()) {
    scoped_ = value;
    return;
  }
  CheckBrowseMode();
  UpdateCursorPos();
  // Remembered before the scope changes, so that removing it can return to the same record.
  const UNSIGNED32 recno = IsEmpty() ? 0 : BookmarkRecno(ActiveBuffer());
  if (value) {
    // The flag is set only after this succeeds, so a refused scope leaves Scoped off.
    ApplyScope();
    scoped_ = true;
    UNSIGNED16 visible = 0;
    const UNSIGNED32 result = IsamIsRecordVisible(indexHandle_, &visible);
    if (result != ICE_NO_CURRENT_RECORD) Check(result);
    // The current record is kept if it lies inside the scope; otherwise the first one inside is
    // shown.
    if (visible) Resync({});
    else First();
    return;
  }
  ClearScope();
  scoped_ = false;
  // Nothing was shown under the scope, so there is no record to return to.
  if (Bof() && Eof()) return First();
  const UNSIGNED32 result = IsamGotoRecord(cursor_, recno);
  if (result == ICE_RECORD_NOT_FOUND) return Next();
  Check(result);
  Resync({});
}

// --- ranges and the master link --------------------------------------------------------------------

void TIsamDataSet::ResetKey(KeyBuffer& key) {
  key.used = key.exclusive = false;
  key.fieldCount = 0;
  key.record.assign(recordLength_, 0);
  UNSIGNED32 length = recordLength_;
  if (cursor_ != kNoHandle) Check(IsamGetNullRecord(cursor_, reinterpret_cast<char*>(key.record.data()), &length));
  // 0xFFFF marks a column as not set. SetDataField replaces it when a key value is assigned.
  key.lengths.assign(static_cast<std::size_t>(aceDefs_.Count()), 0xFFFF);
}

// Lets the engine build a raw key for the active index from a key buffer. Segments that are not
// plain columns of the table are passed over.
AnsiString TIsamDataSet::BuildKey(const KeyBuffer& key) {
  const ICEHANDLE index = IndexHandle();
  Check(IsamInitRawKey(index));
  for (const AnsiString& segment : Segments(index)) {
    const int column = aceDefs_.IndexOf(segment);
    if (column < 0) continue;
    const TACEFieldDef& def = *aceDefs_.Items(column);
    if (key.lengths[static_cast<std::size_t>(column)] == 0xFFFF) {
      // Unset columns are left out when the key is meant to be partial. For an index LAST;FIRST
      // with only LAST set, a field count of 1 gives a key over LAST; with 0 and the automatic
      // option off, FIRST goes in as empty.
      if (options_.IsamAutoKeyFieldCount || key.fieldCount > 0) continue;
      Check(IsamSetEmpty(index, def.FieldNumber));
      continue;
    }
    const char* raw = reinterpret_cast<const char*>(key.record.data() + def.Offset);
    if (def.AceType == ICE_STRING || def.AceType == ICE_CISTRING) Check(IsamSetField(index, def.FieldNumber, raw, def.Length));
    else Check(IsamSetFieldRaw(index, def.FieldNumber, raw, def.Length));
  }
  char bytes[kMaxKey + 1];
  UNSIGNED16 length = kMaxKey + 1;
  Check(IsamBuildRawKey(index, bytes, &length));
  return AnsiString(bytes, length);
}

void TIsamDataSet::ApplyRange() {
  if (scoped_) Refuse(this, "Cannot set range on table when there is an active scope.");
  // The wanted range is already in force, so the engine need not be asked again.
  if (keys_[kRangeStart] == keys_[kCurRangeStart] && keys_[kRangeEnd] == keys_[kCurRangeEnd]) return;
  const ICEHANDLE index = IndexHandle();
  UNSIGNED16 keyLength = 0;
  Check(IsamGetKeyLength(index, &keyLength));
  const auto bound = [&](int from, int current, UNSIGNED16 which, std::int16_t step) {
    if (!keys_[from].used) return;
    AnsiString key = BuildKey(keys_[from]);
    // An exclusive bound is moved one key inwards, up for the start and down for the end, and then
    // set like an inclusive one. This is done for IDT tables only.
    if (keys_[from].exclusive && idt_) {
      Check(IsamGetKeyLength(index, &keyLength));
      // The key is stepped in place, so a partial key is first filled up with zero bytes to the
      // full key length.
      key.resize(std::max<std::size_t>(key.size(), keyLength));
      Check(IsamStepIndexKey(index, key.data(), static_cast<UNSIGNED16>(key.size()), step));
    }
    Check(IsamSetScope(index, which, key.data(), static_cast<UNSIGNED16>(key.size()), 1));
    // Recorded after the engine has accepted the bound, so the current keys describe what is
    // really set.
    keys_[current] = keys_[from];
  };
  bound(kRangeStart, kCurRangeStart, 1, 1);
  bound(kRangeEnd, kCurRangeEnd, 2, -1);
  SetState(dsBrowse);
}

void TIsamDataSet::CancelRange() {
  // An active scope belongs to SetScoped and must not be cleared from here. The key buffers are
  // empty while the table is closed.
  if (scoped_ || keys_.empty() || (!keys_[kCurRangeStart].used && !keys_[kCurRangeEnd].used)) return;
  Check(IsamClearAllScopes(cursor_));
  // An empty range left the cursor without a record, so it goes to the top of the order that is
  // now open again.
  if (Bof() && Eof()) Check(IsamGotoTop(IndexHandle()));
  ResetKey(keys_[kCurRangeStart]);
  ResetKey(keys_[kCurRangeEnd]);
}

// Limits this dataset to the records of the current master: start and end are the same key, made
// of the master's values.
void TIsamDataSet::SetLinkRange() {
  const std::vector<TField*>& masters = masterLink_->Fields();
  const std::vector<AnsiString> segments = Segments(IndexHandle());
  KeyBuffer& start = keys_[kRangeStart];
  ResetKey(start);
  start.used = true;
  currentKey_ = &start;
  // In dsSetKey StateBuffer returns the record of currentKey_, so the assignments below fill the
  // key and not the active record.
  const TDataSetState saved = SetTempState(dsSetKey);
  TryFinally(
      [&] {
        for (std::size_t i = 0; i < masters.size() && i < segments.size(); ++i)
          FieldByName(segments[i])->SetAsVariant(masters[i]->AsVariant());
      },
      [&] { RestoreState(saved); });
  // The count makes BuildKey leave out the remaining segments. With an index CUSTNO;ORDERNO and
  // one master field, all orders of that customer fall into the range.
  start.fieldCount = static_cast<int>(masters.size());
  keys_[kRangeEnd] = start;
  ApplyRange();
}

// The range is in force and the cursor on its first record before the base class carries on with
// the after-open step.
void TIsamDataSet::DoAfterOpen() {
  if (masterLink_->Active() && !masterLink_->Fields().empty()) {
    SetLinkRange();
    First();
  }
  TDataSet::DoAfterOpen();
}

void TIsamDataSet::MasterChanged(TObject*) {
  CheckBrowseMode();
  SetLinkRange();
  First();
}

void TIsamDataSet::MasterDisabled(TObject*) {
  // The range is removed but the position kept: the cursor is first brought to the active record,
  // and the rows around it are read again.
  CheckBrowseMode();
  UpdateCursorPos();
  CancelRange();
  Resync({});
}

TDataSource* TIsamDataSet::MasterSource() const { return masterLink_->DataSource(); }

void TIsamDataSet::SetMasterSource(TDataSource* value) {
  // A dataset that depended on itself would chase its own changes without end.
  if (value && IsLinkedTo(value)) Refuse(this, "Circular Data Link");
  masterLink_->SetDataSource(value);
  if (!value) masterLink_->SetFieldNames("");
}

const AnsiString& TIsamDataSet::MasterFields() const { return masterLink_->FieldNames(); }

void TIsamDataSet::SetMasterFields(const AnsiString& value) { masterLink_->SetFieldNames(value); }

void TIsamDataSet::EndKeyEditing(bool keep) {
  DataEvent(deCheckBrowseMode, 0);
  // A kept key takes part in ApplyRange only if something was entered.
  if (keep) currentKey_->used = Modified();
  else if (currentKey_) *currentKey_ = keys_[kSavedKey];
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

void TIsamDataSet::Post() {
  TDataSet::Post();
  if (State() == dsSetKey) EndKeyEditing(true);
}

void TIsamDataSet::Cancel() {
  TDataSet::Cancel();
  if (State() == dsSetKey) EndKeyEditing(false);
}

// --- filters ---------------------------------------------------------------------------------------

void TIsamDataSet::SetFilteredValue(bool value) {
  TDataSet::SetFilteredValue(value);
  // On a closed table the value is only remembered, and InternalOpen applies the filter.
  if (!IsCursorOpen()) return;
  if (value) ApplyFilter();
  else ClearFilter();
  // The current record may not belong to the new selection, so the dataset starts from the first
  // one.
  if (Active()) First();
}

void TIsamDataSet::SetFilterText(const AnsiString& value) {
  TDataSet::SetFilterText(value);
  if (Active() && Filtered()) SetFilteredValue(true);
}

// Prepares the filter text and gives it to the engine. For IDT tables long field names are changed
// to short ones before the stars are removed and back again afterwards. An empty text clears the
// filter instead.
void TIsamDataSet::ApplyFilter() {
  if (Filter().empty()) return ClearFilter();
  AnsiString text = Filter();
  if (idt_) {
    // The converted expression can be longer than the original, so it gets 51 bytes of extra room.
    std::vector<char> shorter(text.size() + 51);
    UNSIGNED16 length = static_cast<UNSIGNED16>(shorter.size());
    Check(IsamExpressionLongToShort(cursor_, text.c_str(), shorter.data(), &length));
    text.assign(shorter.data(), length);
  }
  bool exact = true;
  text = IsamFilterText(text, exact);
  if (idt_) {
    std::vector<char> longer(text.size() + 51);
    UNSIGNED16 length = static_cast<UNSIGNED16>(longer.size());
    Check(IsamExpressionShortToLong(cursor_, text.c_str(), longer.data(), &length));
    text.assign(longer.data(), length);
  }
  // Set again with each filter, as the former text may have needed the other mode.
  Check(IsamSetExact22(cursor_, exact ? 1 : 0));
  if (!options_.IsamOptimizedFilters()) return Check(IsamSetFilter(cursor_, text.c_str()));
  // Adds up to one number: 4 for a key set, 8 for fixed, 0 for dynamic, plus 1 to resolve at once
  // or 2 otherwise. A key set resolved at once gives 5, a fixed one not resolved at once 10.
  const UNSIGNED16 type = options_.IsamAOFType == atKeySet ? 4 : options_.IsamAOFType == atFixed ? 8 : 0;
  Check(IsamSetAOF(cursor_, text.c_str(), static_cast<UNSIGNED16>(type + (options_.IsamAOFResolveImmediate ? 1 : 2))));
}

void TIsamDataSet::OptimizedFiltersChanged(bool value) {
  const bool old = options_.optimizedFilters_;
  if (value == old || !Active() || !Filtered() || ComponentState().Contains(csLoading)) {
    options_.optimizedFilters_ = value;
    return;
  }
  try {
    // ClearFilter chooses its engine call by the option, so it has to run while the old value is
    // still set.
    ClearFilter();
    options_.optimizedFilters_ = value;
    ApplyFilter();
    First();
  } catch (...) {
    options_.optimizedFilters_ = old;
    throw;
  }
}

// Uses the call that matches the way the filter was set, so the option must be the same as when
// ApplyFilter ran. Having no filter is not an error.
void TIsamDataSet::ClearFilter() {
  const UNSIGNED32 result = options_.IsamOptimizedFilters() ? IsamClearAOF(cursor_) : IsamClearFilter(cursor_);
  if (result != ICE_NO_FILTER) Check(result);
}

// --- searching -------------------------------------------------------------------------------------

bool TIsamDataSet::HasScope(ICEHANDLE index) const {
  // Any bound counts, whether ApplyScope or ApplyRange set it, as the engine does not keep them
  // apart.
  for (const UNSIGNED16 which : {UNSIGNED16{1}, UNSIGNED16{2}}) {
    char key[kMaxKey + 1];
    UNSIGNED16 length = kMaxKey;
    if (IsamGetScope(index, which, key, &length) == ICE_SUCCESS) return true;
  }
  return false;
}

// Tells whether a seek through this index could miss records of the table, because of a scope, a
// condition, a unique index outside IDT tables or a custom index.
bool TIsamDataSet::IndexRestricted(ICEHANDLE index) const {
  if (HasScope(index)) return true;
  char condition[11] = {};
  UNSIGNED16 length = 10;
  const UNSIGNED32 result = IsamGetIndexCondition(index, condition, &length);
  // Only the existence of a condition matters, so one too long for the small buffer counts just
  // the same.
  if (result == ICE_INSUFFICIENT_BUFFER || (result == ICE_SUCCESS && length > 0)) return true;
  UNSIGNED16 flag = 0;
  if (!idt_ && IsamIsIndexUnique(index, &flag) == ICE_SUCCESS && flag) return true;
  return IsamIsIndexCustom(index, &flag) == ICE_SUCCESS && flag;
}

namespace {

// Whether the key fields fill the leading segments without a gap; lastSegment is the last of them.
bool FieldsMatch(const std::vector<AnsiString>& segments, const std::vector<TField*>& fields, AnsiString& lastSegment) {
  if (fields.size() > segments.size()) return false;
  // The order in which the fields are named does not matter. CITY;LAST matches an index
  // LAST;CITY;ZIP, and lastSegment becomes CITY.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const bool found = std::any_of(fields.begin(), fields.end(),
                                   [&](const TField* f) { return AnsiSameText(f->FieldName(), segments[i]); });
    if (!found) return false;
  }
  if (fields.empty()) return false;
  lastSegment = segments[fields.size() - 1];
  return true;
}

AnsiString Quoted(const AnsiString& text) {
  AnsiString quoted = "\"";
  // A double quote inside the text would end the literal, so it is joined in from outside: 5"
  // becomes "5" + Chr(34) + "".
  for (const char c : text) quoted += c == '"' ? AnsiString("\" + Chr(34) + \"") : AnsiString(1, c);
  return quoted + "\"";
}

}  // namespace

// Seeks a key made from the temporary buffer, which SearchRecord has filled with the wanted
// values. When the key is found, the cursor stands on that record.
bool TIsamDataSet::SeekByIndex(ICEHANDLE index, const std::vector<TField*>& fields, const AnsiString& lastSegment,
                               bool partial) {
  Check(IsamInitRawKey(index));
  const Byte* record = TempBuffer();
  for (TField* field : fields) {
    const TACEFieldDef& def = *aceDefs_.Items(field->FieldNo() - 1);
    const char* raw = reinterpret_cast<const char*>(record + def.Offset);
    if (IsamColumnEmpty(def, record, idt_)) {
      Check(IsamSetEmpty(index, def.FieldNumber));
    } else if (def.AceType == ICE_STRING || def.AceType == ICE_CISTRING) {
      AnsiString text(raw, def.Length);
      // In a partial search only the last segment may be a beginning, so its padding is cut off.
      // The segments before it keep their full length and have to match completely.
      if (partial && AnsiSameText(field->FieldName(), lastSegment)) text = TrimRight(text.substr(0, text.find('\0')));
      Check(IsamSetField(index, def.FieldNumber, text.data(), static_cast<UNSIGNED32>(text.size())));
    } else {
      Check(IsamSetFieldRaw(index, def.FieldNumber, raw, def.Length));
    }
  }
  char key[kMaxKey + 1];
  UNSIGNED16 length = kMaxKey;
  Check(IsamBuildRawKey(index, key, &length));
  UNSIGNED16 found = 0;
  Check(IsamSeek(index, key, length, 1, 1, &found));
  return found != 0;
}

// Searches with an expression when no index fits, in the form (A=1) AND (empty(B)). The values are
// read from the fields, so it must run in dsFilter, where these show the temporary buffer.
bool TIsamDataSet::SearchByExpression(const std::vector<TField*>& fields, TLocateOptions options) {
  const bool insensitive = options.Contains(loCaseInsensitive);
  AnsiString expression;
  for (TField* field : fields) {
    const TACEFieldDef& def = *aceDefs_.Items(field->FieldNo() - 1);
    AnsiString term;
    if (field->IsNull()) {
      term = "(empty(" + field->FieldName() + "))";
    } else {
      AnsiString name = field->FieldName(), value;
      switch (def.AceType) {
        case ICE_LOGICAL: value = field->AsBoolean() ? ".TRUE." : ".FALSE."; break;
        case ICE_DATE: value = "ctod(\"" + field->AsString() + "\")"; break;
        case ICE_TIME: value = "ctot(\"" + field->AsString() + "\")"; break;
        case ICE_TIMESTAMP: value = "ctots(\"" + field->AsString() + "\")"; break;
        case ICE_STRING:
        case ICE_CISTRING:
        case ICE_MEMO:
        case ICE_VARCHAR:
          value = Quoted(field->AsString());
          if (insensitive) {
            // Both sides are raised to upper case, so the comparison ignores case without
            // depending on the column.
            name = "UPPER(" + name + ")";
            value = "UPPER(" + value + ")";
          }
          break;
        default: value = field->AsString();
      }
      term = "(" + name + "=" + value + ")";
    }
    expression += (expression.empty() ? "" : " AND ") + term;
  }
  UNSIGNED16 length = 0;
  // Asked without a buffer, the engine answers ICE_INSUFFICIENT_BUFFER when there is a text to
  // return, which means that a filter is set.
  const bool hadAOF = IsamGetAOF(cursor_, nullptr, &length) == ICE_INSUFFICIENT_BUFFER;
  length = 0;
  const bool hadFilter = IsamGetFilter(cursor_, nullptr, &length) == ICE_INSUFFICIENT_BUFFER;
  UNSIGNED16 exact = 0;
  Check(IsamGetExact22(cursor_, &exact));
  // With exact off a text matches when the column begins with it, which is what a partial key asks
  // for.
  Check(IsamSetExact22(cursor_, options.Contains(loPartialKey) ? 0 : 1));
  const ICEHANDLE order = IndexHandle();
  bool found = false;
  TryFinally(
      [&] {
        // Both filter places are in use by the dataset and must not be overwritten, so the records
        // are walked in the current order and tested one by one.
        if (hadAOF && hadFilter) {
          Check(IsamGotoTop(order));
          for (UNSIGNED16 atEnd = 0; !found;) {
            Check(IsamAtEOF(cursor_, &atEnd));
            if (atEnd) break;
            UNSIGNED16 match = 0;
            Check(IsamEvalLogicalExpr(cursor_, expression.c_str(), &match));
            if (match) found = true;
            else Check(IsamSkip(order, 1));
          }
          return;
        }
        // The search takes whichever filter place is free. The other stays active, so only records
        // the user can see are found.
        if (hadAOF) Check(IsamSetFilter(cursor_, expression.c_str()));
        else Check(IsamSetAOF(cursor_, expression.c_str(), 2));
        Check(IsamGotoTop(order));
        UNSIGNED16 atEnd = 0;
        Check(IsamAtEOF(cursor_, &atEnd));
        found = !atEnd;
      },
      [&] {
        // Restores the former comparison mode and removes just the filter set for this search,
        // never one of the dataset's own.
        IsamSetExact22(cursor_, exact);
        if (!hadAOF) IsamClearAOF(cursor_);
        else if (!hadFilter) IsamClearFilter(cursor_);
      });
  return found;
}

// Common part of Locate and Lookup. On success the engine's cursor stands on the record found, and
// the caller has to bring the dataset there; otherwise the cursor returns to where it was.
bool TIsamDataSet::SearchRecord(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  UpdateCursorPos();
  UNSIGNED32 mark = 0;
  IsamGetBookmark(cursor_, &mark);  // none on an empty table
  const std::vector<TField*> fields = GetFieldList(keyFields);
  bool found = false;
  const TDataSetState saved = SetTempState(dsFilter);
  TryFinally(
      [&] {
        // In dsFilter the assignments below go into the temporary buffer, so the active record
        // stays untouched.
        SetDefaults(TempBuffer());
        for (std::size_t i = 0; i < fields.size(); ++i)
          fields[i]->SetAsVariant(fields.size() == 1 && !keyValues.IsArray() ? keyValues
                                                                             : keyValues.GetElement(static_cast<int>(i)));
        ICEHANDLE index = kNoHandle;
        AnsiString lastSegment;
        // Index keys are compared as they are, so a search that ignores case always goes through
        // an expression.
        if (!options.Contains(loCaseInsensitive)) {
          const auto usable = [&](ICEHANDLE candidate) {
            return !IndexRestricted(candidate) && FieldsMatch(Segments(candidate), fields, lastSegment);
          };
          // A restricted active index limits what the user sees. If it does not fit the fields, no
          // other index is tried, since that could lead to records outside the restriction; the
          // expression search stays within the current order.
          if (indexKind_ != 0 && IndexRestricted(indexHandle_)) {
            if (FieldsMatch(Segments(indexHandle_), fields, lastSegment)) index = indexHandle_;
          } else if (indexKind_ != 0 && usable(indexHandle_)) {
            index = indexHandle_;
          } else {
            UNSIGNED16 count = 0;
            Check(IsamGetNumIndexes(cursor_, &count));
            std::vector<ICEHANDLE> indexes(count);
            if (count > 0) Check(IsamGetAllIndexes(cursor_, indexes.data(), &count));
            // The first unrestricted index whose leading segments are the key fields is good
            // enough.
            for (const ICEHANDLE candidate : indexes)
              if (usable(candidate)) {
                index = candidate;
                break;
              }
          }
        }
        found = index != kNoHandle ? SeekByIndex(index, fields, lastSegment, options.Contains(loPartialKey))
                                   : SearchByExpression(fields, options);
      },
      [&] { RestoreState(saved); });
  // mark is 0 when the table had no current record, and then there is no place to return to.
  if (!found && mark != 0) IsamGotoBookmark(cursor_, mark);
  return found;
}

bool TIsamDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  // If the filter is not switched on, it is applied just for this search and removed afterwards.
  const bool applied = !Filtered();
  if (applied) ApplyFilter();
  bool found = false;
  TryFinally(
      [&] {
        const ICEHANDLE order = IndexHandle();
        UNSIGNED16 atEnd = 0;
        if (goForward) {
          // With restart the search begins at the end of the order it comes from; otherwise it
          // takes one step from the current record. The engine skips records that do not match.
          Check(restart ? IsamGotoTop(order) : IsamSkip(order, 1));
          Check(IsamAtEOF(cursor_, &atEnd));
        } else {
          Check(restart ? IsamGotoBottom(order) : IsamSkip(order, -1));
          Check(IsamAtBOF(cursor_, &atEnd));
        }
        // In either direction atEnd means that the move ran out of records.
        found = !atEnd;
      },
      [&] {
        if (applied) ClearFilter();
      });
  if (!found) return false;
  Resync({rmExact, rmCenter});
  SetFound(true);
  DoAfterScroll();
  return true;
}

bool TIsamDataSet::BookmarkValid(TBookmark bookmark) {
  if (!IsCursorOpen() || !bookmark) return false;
  // The test really moves the engine's cursor to the bookmark.
  if (IsamGotoBookmark(cursor_, Load<UNSIGNED32>(static_cast<const Byte*>(bookmark))) != ICE_SUCCESS) return false;
  UNSIGNED16 atEnd = 0;
  if (IsamAtEOF(cursor_, &atEnd) != ICE_SUCCESS || atEnd) return false;
  UNSIGNED16 deleted = 0, shown = 0;
  // A deleted record is a valid target only while deleted records are shown. IDT tables are not
  // asked.
  if (!idt_ && IsamIsRecordDeleted(cursor_, &deleted) == ICE_SUCCESS && deleted)
    return IsamGetDeleted(cursor_, &shown) == ICE_SUCCESS && shown;
  return true;
}

int TIsamDataSet::CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) {
  // A null bookmark sorts behind any other: null against a bookmark gives 1, the reverse gives -1
  // and two nulls give 0.
  if (!bookmark1 || !bookmark2) return bookmark1 ? -1 : bookmark2 ? 1 : 0;
  std::int32_t result = 0;
  Check(IsamCompareBookmarks(IndexHandle(), Load<UNSIGNED32>(static_cast<const Byte*>(bookmark1)),
                             Load<UNSIGNED32>(static_cast<const Byte*>(bookmark2)), &result));
  return result;
}

void TIsamDataSet::SetRecNoValue(int value) {
  CheckBrowseMode();
  DoBeforeScroll();
  if (indexKind_ != 0) {
    UNSIGNED32 count = 0;
    Check(IsamGetRecordCount(IndexHandle(), ICE_IGNOREFILTERS, &count));
    // The reverse of the estimate in SequencedNumber: 50 out of 200 records is position 0.25.
    // Values beyond the count go to the end.
    const double position = count == 0 ? 0.0 : std::min(1.0, static_cast<double>(value) / count);
    Check(IsamSetRelKeyPos(IndexHandle(), position));
  } else if (Filtered()) {
    Check(IsamGotoTop(cursor_));
    // Numbers count the records that pass the filter: 3 means two steps from the top.
    Check(IsamSkip(cursor_, value - 1));
  } else {
    // With neither index nor filter the value is the physical record number.
    Check(IsamGotoRecord(cursor_, static_cast<UNSIGNED32>(value)));
  }
  Resync({rmCenter});
  DoAfterScroll();
}

bool TIsamDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckActive();
  DoBeforeScroll();
  const bool found = SearchRecord(keyFields, keyValues, options);
  SetFound(found);
  // Without a match SearchRecord has already put the cursor back, so the displayed rows stay as
  // they are and no scroll is reported.
  if (found) {
    Resync({rmExact, rmCenter});
    DoAfterScroll();
  }
  return found;
}

// Fetches values from another record without moving the dataset. The record is read into a buffer
// of its own, so the active one stays in place. A null key or a failed search gives Null.
Variant TIsamDataSet::Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) {
  CheckActive();
  if (keyValues.IsNull() || keyValues.IsEmpty() || !SearchRecord(keyFields, keyValues, {})) return Null();
  TRecordBuffer buffer = AllocRecordBuffer();
  Variant result;
  TryFinally(
      [&] {
        if (GetRecord(buffer, gmCurrent, false) != grOK) return;
        CalculateFields(buffer);
        // In dsCalcFields the field values come from the calculation buffer and not from the
        // active record.
        const TDataSetState saved = SetTempState(dsCalcFields);
        TryFinally([&] { result = FieldValues(resultFields); }, [&] { RestoreState(saved); });
      },
      [&] {
        FreeRecordBuffer(buffer);
        // The engine's cursor now stands on the record looked up, so the dataset must know that it
        // has to return to the active one before its next move.
        CursorPosChanged();
      });
  return result;
}

}  // namespace qz
