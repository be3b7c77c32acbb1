#include "data/isam/IsamDataSet.h"

#include "data/isam/IsamBlob.h"
#include "platform/db/Fields.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ice/Ice.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qz {

namespace {

constexpr std::int32_t kJulianOfDayOne = 1721425;  // day 1 of the framework's dates: 1 January 0001
constexpr double kMillisecondsPerDay = 86400000.0;
constexpr UNSIGNED32 kInfoSize = 8;

template <class T>
T Load(const Byte* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <class T>
void Store(void* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

bool AllBytes(const Byte* p, UNSIGNED32 length, std::initializer_list<Byte> fill) {
  for (UNSIGNED32 i = 0; i < length; ++i)
    if (std::find(fill.begin(), fill.end(), p[i]) == fill.end()) return false;
  return true;
}

// A text date ("YYYYMMDD") as a day number of the framework.
bool TextDate(const char* text, void* value) {
  double julian = 0;
  if (IsamConvertStringToJulian(text, 8, &julian) != ICE_SUCCESS || julian <= 0) return false;
  Store(value, static_cast<std::int32_t>(julian) - kJulianOfDayOne);
  return true;
}

bool ReadNumeric(const TACEFieldDef& def, const Byte* raw, TFieldType fieldType, void* value) {
  const AnsiString text = Trim(AnsiString(reinterpret_cast<const char*>(raw), def.Length));
  char* end = nullptr;
  if (fieldType == ftSmallint) {
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') return false;
    Store(value, static_cast<std::int16_t>(number));
    return true;
  }
  const double number = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || text.find_first_of("eExXnN") != AnsiString::npos) return false;
  Store(value, number);
  return true;
}

bool ReadCompactDate(const Byte* raw, void* value) {
  const unsigned packed = (static_cast<unsigned>(raw[0]) << 8) | raw[1];
  const unsigned year = packed >> 1, month = (packed & 1) * 8 + (raw[2] >> 5), day = raw[2] & 31;
  char text[16];
  std::snprintf(text, sizeof text, "%04u%02u%02u", year, month, day);
  return TextDate(text, value);
}

}  // namespace

int TACEFieldDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name, name)) return i;
  return -1;
}

TFieldType IsamFieldType(UNSIGNED16 aceType, UNSIGNED32 length, UNSIGNED16 decimals) {
  switch (aceType) {
    case ICE_LOGICAL: return ftBoolean;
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
      case ICE_CURDOUBLE: return Load<std::int32_t>(p) == 32 && Load<std::uint32_t>(p + 4) == 0x80000000u;
      case ICE_INTEGER: return Load<std::uint32_t>(p) == 0x80000000u;
      case ICE_SHORTINT: return Load<std::int16_t>(p) == -32768;
      case ICE_TIME:
      case ICE_AUTOINC: return Load<std::int32_t>(p) == -1;
      case ICE_TIMESTAMP: return Load<std::int32_t>(p) == 0;
      default: return true;
    }
  }
  switch (def.AceType) {
    case ICE_LOGICAL:
    case ICE_NUMERIC:
    case ICE_STRING: return AllBytes(p, n, {0, ' '});
    case ICE_DATE: return n == 4 ? Load<std::int32_t>(p) == 0 : AllBytes(p, n, {0, ' '});
    case ICE_MEMO:
    case ICE_BINARY:
    case ICE_IMAGE:
    case ICE_VARCHAR: return Load<std::int32_t>(p) == 0;
    case ICE_COMPACTDATE: return AllBytes(p, n, {0});
    case ICE_DOUBLE:
    case ICE_INTEGER:
    case ICE_SHORTINT:
    case ICE_CURDOUBLE: return false;
    default: return true;
  }
}

bool IsamReadColumn(const TACEFieldDef& def, const Byte* raw, TFieldType fieldType, void* value) {
  const Byte* p = raw + def.Offset;
  switch (def.AceType) {
    case ICE_LOGICAL:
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
      const double ms = (Load<std::int32_t>(p) - kJulianOfDayOne) * kMillisecondsPerDay + Load<std::int32_t>(p + 4);
      Store(value, ms < 0 ? 0.0 : ms);
      return true;
    }
    default: return true;
  }
}

namespace {

[[noreturn]] void OutOfRange() { throw EISAMDatabaseError(nullptr, "Numeric out of range.", ISAM_CLASS_ERROR); }

void WriteNumeric(const TACEFieldDef& def, Byte* p, TFieldType fieldType, const void* value) {
  AnsiString text;
  if (fieldType == ftSmallint) {
    text = IntToStr(Load<std::int16_t>(static_cast<const Byte*>(value)));
  } else {
    TFormatSettings fs = DefaultFormatSettings();
    fs.DecimalSeparator = '.';
    const int precision = def.Decimals > 0 ? static_cast<int>(def.Length) - 1 : static_cast<int>(def.Length);
    text = FloatToStrF(Load<double>(static_cast<const Byte*>(value)), ffFixed, precision, def.Decimals, fs);
  }
  if (text.size() > def.Length || text.find_first_of("Ee") != AnsiString::npos) OutOfRange();
  std::memset(p, ' ', def.Length);
  std::memcpy(p + def.Length - text.size(), text.data(), text.size());
}

void WriteTextDate(const TACEFieldDef& def, Byte* p, std::int32_t days) {
  char text[14] = {};
  UNSIGNED16 length = 13;
  if (IsamConvertJulianToString(days + kJulianOfDayOne, text, &length) != ICE_SUCCESS || length > def.Length)
    throw EISAMDatabaseError(nullptr, "Something's wrong with ISAM date functions", ISAM_CLASS_ERROR);
  std::memset(p, ' ', def.Length);
  std::memcpy(p, text, length);
}

void WriteCompactDate(Byte* p, std::int32_t days) {
  char text[14] = {};
  UNSIGNED16 length = 13;
  if (IsamConvertJulianToString(days + kJulianOfDayOne, text, &length) != ICE_SUCCESS || length != 8)
    throw EISAMDatabaseError(nullptr, "Something's wrong with ISAM date functions", ISAM_CLASS_ERROR);
  const unsigned year = static_cast<unsigned>(std::atoi(AnsiString(text, 4).c_str()));
  const unsigned month = static_cast<unsigned>(std::atoi(AnsiString(text + 4, 2).c_str()));
  const unsigned day = static_cast<unsigned>(std::atoi(AnsiString(text + 6, 2).c_str()));
  const unsigned packed = year * 2 + (month >> 3);
  p[0] = static_cast<Byte>(packed >> 8);
  p[1] = static_cast<Byte>(packed);
  p[2] = static_cast<Byte>(month * 32 + day);
}

void WriteEmpty(const TACEFieldDef& def, Byte* p, bool idt) {
  if (!idt) {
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
      const std::size_t length = std::min<std::size_t>(std::strlen(static_cast<const char*>(value)), def.Length);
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
      const double days = std::trunc(ms / kMillisecondsPerDay);
      Store<std::int32_t>(p, static_cast<std::int32_t>(days) + kJulianOfDayOne);
      Store<std::int32_t>(p + 4, static_cast<std::int32_t>(std::lround(ms - days * kMillisecondsPerDay)));
      return;
    }
    default: return;
  }
}

// --- TIsamDataSet ----------------------------------------------------------------------------------

TIsamDataSet::TIsamDataSet(TComponent* owner) : TDataSet(owner), indexDefs_(std::make_unique<TIndexDefs>(this)) {}

TIsamDataSet::~TIsamDataSet() {
  Destroying();
  Close();
  if (connection_) connection_->RemoveDataSet(this);
}

void TIsamDataSet::CheckInactive() const {
  if (Active()) throw EISAMDatabaseError(nullptr, "Cannot perform this operation on an open dataset", ISAM_CLASS_ERROR);
}

bool TIsamDataSet::RefersToConnection() const {
  if (databaseName_.empty()) return true;
  if (!connection_) return false;
  const AnsiString owned = connection_->Owner() ? connection_->Owner()->Name() + "." + connection_->Name() : AnsiString();
  return AnsiSameText(databaseName_, connection_->Name()) || (!owned.empty() && AnsiSameText(databaseName_, owned));
}

AnsiString TIsamDataSet::DatabasePath() {
  AnsiString path;
  if (!aliasPath_.empty()) {
    path = aliasPath_;
  } else if (RefersToConnection()) {
    if (connection_) {
      path = connection_->TableFolder();
      const Byte code = connection_->AliasTableType();
      if (code != 0) tableType_ = code == 1 ? ttIsamCDX : code == 2 ? ttIsamNTX : ttIsamIDT;
    }
  } else {
    TIsamTableTypes type = tableType_;
    if (IsPathName(databaseName_) || !ResolveDatabaseAlias(databaseName_, path, type)) {
      path = databaseName_;
    } else {
      aliasPath_ = path;
      tableType_ = type;
    }
  }
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  databasePath_ = path;
  return path;
}

void TIsamDataSet::SetDatabaseName(const AnsiString& value) {
  CheckInactive();
  aliasPath_.clear();
  databaseName_ = value;
  if (!value.empty()) {
    TIsamConnection* found = nullptr;
    const auto search = [&](bool sameOwner) {
      TList* list = IsamConnectionList().LockList();
      for (int i = 0; i < list->Count() && !found; ++i) {
        auto* c = static_cast<TIsamConnection*>(list->Get(i));
        const bool byName = AnsiSameText(c->Name(), value);
        if (sameOwner ? byName && c->Owner() == Owner()
                      : byName || (c->Owner() && AnsiSameText(c->Owner()->Name() + "." + c->Name(), value)))
          found = c;
      }
      IsamConnectionList().UnlockList();
    };
    search(true);
    if (!found) search(false);
    if (found) {
      SetIsamConnection(found);
      databaseName_ = value;
    }
  }
  DatabasePath();
}

void TIsamDataSet::SetIsamConnection(TIsamConnection* value) {
  if (Active()) throw EISAMDatabaseError(nullptr, "Table must not be Active.", ISAM_CLASS_ERROR);
  if (connection_) connection_->RemoveDataSet(this);
  connection_ = value;
  if (connection_) connection_->AddDataSet(this);
  DatabasePath();
}

void TIsamDataSet::SetTableType(TIsamTableTypes value) {
  CheckInactive();
  tableType_ = value;
  engineType_ = value == ttIsamCDX ? ICE_CDX : value == ttIsamNTX ? ICE_NTX : ICE_IDT;
}

TRecordBuffer TIsamDataSet::AllocRecordBuffer() {
  TRecordBuffer buffer = new Byte[bufferSize_]();
  for (int i = 0; i < blobCount_; ++i) Store(buffer + blobOffset_ + i * sizeof(TIsamBlobCache*), new TIsamBlobCache);
  return buffer;
}

void TIsamDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  for (int i = 0; i < blobCount_; ++i) delete Load<TIsamBlobCache*>(buffer + blobOffset_ + i * sizeof(TIsamBlobCache*));
  delete[] buffer;
  buffer = nullptr;
}

TIsamBlobCache* TIsamDataSet::BlobCache(TRecordBuffer buffer, const TACEFieldDef& def) const {
  return Load<TIsamBlobCache*>(buffer + blobOffset_ + def.BlobSlot * sizeof(TIsamBlobCache*));
}

void TIsamDataSet::ResetBlobCaches(TRecordBuffer buffer) const {
  const TDataSetState state = State();
  if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields && state != dsNewValue) return;
  for (int i = 0; i < aceDefs_.Count(); ++i)
    if (aceDefs_.Items(i)->BlobSlot >= 0) BlobCache(buffer, *aceDefs_.Items(i))->Reset();
}

UNSIGNED32 TIsamDataSet::BookmarkRecno(TRecordBuffer buffer) const { return Load<UNSIGNED32>(buffer + bookmarkOffset_); }

std::int32_t TIsamDataSet::RecordNumber(TRecordBuffer buffer) const { return Load<std::int32_t>(buffer + infoOffset_); }

Byte& TIsamDataSet::BookmarkFlagByte(TRecordBuffer buffer) const { return buffer[infoOffset_ + 5]; }

void TIsamDataSet::InternalInitRecord(TRecordBuffer buffer) {
  SetDefaults(buffer);
  Store<std::int32_t>(buffer + infoOffset_, -1);
  buffer[infoOffset_ + 4] = buffer[infoOffset_ + 5] = 0;
  Store<std::int32_t>(Bookmark(buffer), 0);
}

void TIsamDataSet::SetDefaults(TRecordBuffer buffer) {
  UNSIGNED32 length = recordLength_;
  Check(IsamGetNullRecord(cursor_, reinterpret_cast<char*>(buffer), &length));
  for (int i = 0; i < aceDefs_.Count(); ++i) {
    TACEFieldDef& def = *aceDefs_.Items(i);
    def.Changed = State() == dsEdit;
    if (def.AceType == ICE_AUTOINC) {
      Store<std::int32_t>(buffer + def.Offset, -1);
      continue;
    }
    TField* field = FieldByNumber(def.FieldNumber);
    if (def.BlobSlot >= 0 || !field || Trim(field->DefaultExpression()).empty()) continue;
    try {
      const AnsiString text = Trim(field->DefaultExpression());
      const TFieldType type = field->DataType();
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
          if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') quoted = text.substr(1, text.size() - 2);
          data = text.size() >= 2 && text.front() == '\'' && text.back() == '\'' ? static_cast<const void*>(quoted.c_str()) : nullptr;
          break;
        case ICE_INTEGER:
        case ICE_SHORTINT: {
          const Int64 number = StrToInt(text);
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
  if (State() == dsInsert) return;
  const UNSIGNED32 result = IsamGotoBookmark(cursor_, Load<UNSIGNED32>(static_cast<const Byte*>(bookmark)));
  if (result != ICE_RECORD_NOT_FOUND) Check(result);
}

void TIsamDataSet::InternalOpen() {
  if (cursor_ != kNoHandle) throw EISAMDatabaseError(this, "Table is already open.", ISAM_CLASS_ERROR);
  cursor_ = OpenCursorHandle();
  UNSIGNED16 type = 0;
  Check(IsamGetTableType(cursor_, &type));
  idt_ = type == ICE_IDT;
  Check(IsamGetRecordLength(cursor_, &recordLength_));
  Check(IsamGetTableOpenOptions(cursor_, &tableOptions_));
  canModify_ = !(tableOptions_ & ICE_READONLY);
  UNSIGNED32 bookmarkLength = 0;
  Check(IsamGetBookmarkLength(cursor_, &bookmarkLength));
  SetBookmarkSize(static_cast<int>(bookmarkLength));
  ReadFieldDefs(cursor_);
  if (DefaultFields()) CreateFields();
  BindFields(true);
  blobOffset_ = recordLength_ + static_cast<UNSIGNED32>(CalcFieldsSize());
  infoOffset_ = blobOffset_ + static_cast<UNSIGNED32>(blobCount_ * sizeof(TIsamBlobCache*));
  bookmarkOffset_ = infoOffset_ + kInfoSize;
  bufferSize_ = bookmarkOffset_ + bookmarkLength;
  Check(IsamGotoBOF(cursor_));
}

void TIsamDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  editCopy_.clear();
  IsamCloseTable(cursor_);  // a failure leaves nothing to do
  cursor_ = kNoHandle;
  canModify_ = false;
}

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
    if (def.AceType >= ICE_MEMO && def.AceType <= ICE_VARCHAR) def.BlobSlot = blobCount_++;
    const TFieldType type = IsamFieldType(def.AceType, def.Length, def.Decimals);
    const bool sized = type == ftString || type == ftBytes;
    FieldDefs()->Add(def.Name, type, sized ? static_cast<int>(def.Length) : type == ftMemo || type == ftBlob ? 1 : 0);
  }
}

void TIsamDataSet::InternalInitFieldDefs() { ReadFieldDefs(cursor_); }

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

bool TIsamDataSet::Accepted(TRecordBuffer buffer) {
  GetCalcFields(buffer);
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

TGetResult TIsamDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  if (cursor_ == kNoHandle || State() == dsInsert) return grError;
  if (mode == gmNext) Check(IsamSkip(cursor_, 1));
  if (mode == gmPrior) Check(IsamSkip(cursor_, -1));
  for (;;) {
    UNSIGNED16 atEnd = 0, atBegin = 0;
    Check(IsamAtEOF(cursor_, &atEnd));
    if (atEnd && mode != gmPrior) return grEOF;
    Check(IsamAtBOF(cursor_, &atBegin));
    if (atBegin && mode != gmNext) return grBOF;
    UNSIGNED16 visible = 0;
    const UNSIGNED32 result = IsamIsRecordVisible(cursor_, &visible);
    if (result != ICE_NO_CURRENT_RECORD) Check(result);
    if (visible) {
      UNSIGNED32 length = recordLength_;
      Check(IsamGetRecord(cursor_, reinterpret_cast<char*>(buffer), &length));
      UNSIGNED32 bookmarkLength = static_cast<UNSIGNED32>(BookmarkSize());
      Check(IsamGetBookmark60(cursor_, reinterpret_cast<char*>(Bookmark(buffer)), &bookmarkLength));
      for (int i = 0; i < aceDefs_.Count(); ++i) {
        const TACEFieldDef& def = *aceDefs_.Items(i);
        if (def.AceType < ICE_MEMO || def.AceType > ICE_VARCHAR) continue;
        UNSIGNED16 empty = 0;
        Check(IsamIsEmpty(cursor_, def.FieldNumber, &empty));
        Store<std::int32_t>(buffer + def.Offset, empty ? 0 : -1);
      }
      ResetBlobCaches(buffer);
      if (Accepted(buffer)) {
        buffer[infoOffset_ + 4] = buffer[infoOffset_ + 5] = 0;
        UNSIGNED32 recno = 0;
        Check(IsamGetRecordNum(cursor_, ICE_IGNOREFILTERS, &recno));
        Store(buffer + infoOffset_, static_cast<std::int32_t>(recno));
        return grOK;
      }
    } else if (mode == gmCurrent) {
      return grError;
    }
    Check(IsamSkip(cursor_, mode == gmPrior ? -1 : 1));
  }
}

void TIsamDataSet::InternalFirst() { Check(IsamGotoBOF(cursor_)); }

void TIsamDataSet::InternalLast() {
  Check(IsamGotoBottom(cursor_));
  Check(IsamSkip(cursor_, 1));
}

void TIsamDataSet::InternalSetToRecord(TRecordBuffer buffer) { InternalGotoBookmark(Bookmark(buffer)); }


void TIsamDataSet::InternalRefresh() {
  const UNSIGNED32 result = IsamRefreshRecord(cursor_);
  if (result != ICE_NO_CURRENT_RECORD) Check(result);
}

int TIsamDataSet::GetRecNo() {
  TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (!buffer) return -1;
  return State() == dsCalcFields ? Load<std::int32_t>(Bookmark(buffer)) : RecordNumber(buffer);
}

int TIsamDataSet::GetRecordCount() {
  CheckActive();
  UNSIGNED32 count = 0;
  Check(IsamGetRecordCount(cursor_, ICE_IGNOREFILTERS, &count));
  return static_cast<int>(count);
}

TRecordBuffer TIsamDataSet::StateBuffer() const {
  switch (State()) {
    case dsBrowse:
    case dsBlockRead: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue: return ActiveBuffer();
    case dsCalcFields: return CalcBuffer();
    case dsFilter: return TempBuffer();
    case dsOldValue: return editCopy_.empty() ? nullptr : const_cast<Byte*>(editCopy_.data());
    default: return nullptr;
  }
}

bool TIsamDataSet::GetFieldData(TField* field, void* buffer) {
  const TRecordBuffer record = StateBuffer();
  if (!record) return false;
  if (field->FieldNo() > 0) {
    const TACEFieldDef& def = *aceDefs_.Items(field->FieldNo() - 1);
    const TDataSetState state = State();
    if (def.BlobSlot >= 0 && (state == dsEdit || state == dsInsert) && BlobCache(record, def)->Written())
      return BlobCache(record, def)->Size() > 0;
    if (IsamColumnEmpty(def, record, idt_)) return false;
    if (def.AceType >= ICE_MEMO && def.AceType <= ICE_VARCHAR) return true;
    // A value is read even without a buffer: a numeric text that does not convert counts as empty.
    Byte scratch[sizeof(double)];
    std::vector<Byte> wide;
    void* target = buffer;
    if (!target) {
      if (field->DataSize() > static_cast<int>(sizeof scratch)) wide.resize(static_cast<std::size_t>(field->DataSize()));
      target = wide.empty() ? static_cast<void*>(scratch) : static_cast<void*>(wide.data());
    }
    return IsamReadColumn(def, record, field->DataType(), target);
  }
  const TDataSetState state = State();
  if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields && state != dsFilter) return false;
  const Byte* calc = record + recordLength_ + field->Offset();
  if (!calc[0]) return false;
  if (buffer) std::memcpy(buffer, calc + 1, static_cast<std::size_t>(field->DataSize()));
  return true;
}

void TIsamDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  const bool allowed = state == dsEdit || state == dsInsert || state == dsSetKey || state == dsCalcFields ||
                       state == dsFilter || state == dsNewValue || state == dsInternalCalc;
  if (!allowed) throw EISAMDatabaseError(this, "Dataset not in edit mode", ISAM_CLASS_ERROR);
  if (state == dsSetKey && (field->FieldNo() <= 0 || !GetIsIndexField(field)))
    DatabaseErrorFmt("Field '%s' is not indexed and cannot be modified", {field->DisplayName()}, this);
  if (field->FieldNo() <= 0) {
    Byte* calc = CalcBuffer() + recordLength_ + field->Offset();
    calc[0] = buffer != nullptr;
    if (buffer) std::memcpy(calc + 1, buffer, static_cast<std::size_t>(field->DataSize()));
  } else {
    SetDataField(field, *aceDefs_.Items(field->FieldNo() - 1), buffer);
  }
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

void TIsamDataSet::SetDataField(TField* field, const TACEFieldDef& def, const void* buffer) {
  const TDataSetState state = State();
  if (state == dsCalcFields) throw EISAMDatabaseError(this, "Dataset not in edit mode", ISAM_CLASS_ERROR);
  if (field->ReadOnly() && state != dsSetKey && state != dsFilter)
    DatabaseErrorFmt("Field '%s' cannot be modified", {field->DisplayName()}, this);
  if (state == dsEdit || state == dsInsert) field->Validate(buffer);
  if (field->FieldKind() != fkInternalCalc) {
    if (state == dsEdit && !(def.Permissions & 2))
      RefusePermission("Update permission not granted on this field: " + field->FieldName() + ".");
    if (state == dsInsert && !(def.Permissions & 4))
      RefusePermission("Insert permission not granted on this field: " + field->FieldName() + ".");
  }
  IsamWriteColumn(def, StateBuffer(), field->DataType(), buffer, idt_);
  aceDefs_.Items(field->FieldNo() - 1)->Changed = true;
}

[[noreturn]] void TIsamDataSet::RefusePermission(const AnsiString& text) {
  IsamSetLastError(ICE_PERMISSION_DENIED, text.c_str());
  Check(ICE_PERMISSION_DENIED);
  throw EISAMDatabaseError(this, text, ICE_PERMISSION_DENIED);  // only while another error is being raised
}

TStream* TIsamDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  if (mode != bmRead && State() != dsEdit && State() != dsInsert)
    throw EISAMDatabaseError(this, "Table must be in Edit or Insert state to open blob stream in Write Mode.", ISAM_CLASS_ERROR);
  return new TIsamBlobStream(field, mode);
}

// --- editing ---------------------------------------------------------------------------------------

bool TIsamDataSet::Pessimistic() const { return !Exclusive && options_.IsamRecordLockingMode == lmPessimistic; }
bool TIsamDataSet::Optimistic() const { return !Exclusive && options_.IsamRecordLockingMode == lmOptimistic; }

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
  if (Optimistic()) Check(IsamGetRecordCRC(cursor_, &crc_, 0));
  editCopy_.assign(ActiveBuffer(), ActiveBuffer() + recordLength_);
  for (int i = 0; i < aceDefs_.Count(); ++i) aceDefs_.Items(i)->Changed = false;
}

void TIsamDataSet::InternalInsert() {
  Store<std::int32_t>(Bookmark(ActiveBuffer()), 0);
  editCopy_.clear();
}

void TIsamDataSet::DoOnNewRecord() {
  if (State() == dsInsert && !(tableOptions_ & ICE_ALLOW_INSERT))
    RefusePermission("Insert permission not granted on this table.");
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

void TIsamDataSet::WriteRecord(TRecordBuffer buffer) {
  const bool editing = State() == dsEdit;
  const UNSIGNED32 recno = BookmarkRecno(buffer);
  bool lockedHere = false;
  try {
    if (editing) {
      Check(IsamGotoRecord(cursor_, recno));
      if (Optimistic()) {
        Check(IsamLockRecord(cursor_, 0));
        lockedHere = true;
        UNSIGNED32 crc = 0;
        Check(IsamGetRecordCRC(cursor_, &crc, 0));
        if (crc != crc_) throw EISAMDatabaseError(this, "Record was changed by another user.", ISAM_RECORD_CHANGED);
      }
    } else if (!buffer[infoOffset_ + 4]) {
      // the spare byte marks a record appended by a post that failed later
      Check(IsamAppendRecord(cursor_));
      buffer[infoOffset_ + 4] = 1;
      UNSIGNED32 appended = 0;
      Check(IsamGetRecordNum(cursor_, ICE_IGNOREFILTERS, &appended));
      Store(Bookmark(buffer), appended);
    }
    WriteColumns(buffer);
    StoreBlobs(buffer);
    Check(IsamWriteRecord(cursor_));
    if (editing && !Exclusive) Check(IsamUnlockRecord(cursor_, recno));
  } catch (...) {
    if (lockedHere) IsamUnlockRecord(cursor_, recno);
    throw;
  }
}

void TIsamDataSet::WriteColumns(TRecordBuffer buffer) {
  for (int i = aceDefs_.Count() - 1; i >= 0; --i) {
    const TACEFieldDef& def = *aceDefs_.Items(i);
    if (!def.Changed || def.BlobSlot >= 0 || def.AceType == ICE_AUTOINC) continue;
    const char* column = reinterpret_cast<const char*>(buffer + def.Offset);
    if (def.AceType == ICE_STRING || def.AceType == ICE_CISTRING) {
      // zeros are how an empty text lies in an IDT record
      if (AllBytes(buffer + def.Offset, def.Length, {' ', 0})) Check(IsamSetEmpty(cursor_, def.FieldNumber));
      else Check(IsamSetField(cursor_, def.FieldNumber, column, def.Length));
    } else {
      Check(IsamSetFieldRaw(cursor_, def.FieldNumber, column, def.Length));
    }
  }
}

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
    IsamCancelUpdate(cursor_);
    throw;
  }
  UNSIGNED16 shown = 0;
  Check(IsamGetDeleted(cursor_, &shown));
  if (!shown) Check(IsamSkip(cursor_, 1));
}

void TIsamDataSet::InternalCancel() {
  const UNSIGNED32 result = IsamCancelUpdate(cursor_);
  if (result != ICE_NO_CURRENT_RECORD && result != ICE_NO_PENDING_UPDATE) Check(result);
  const UNSIGNED32 recno = BookmarkRecno(ActiveBuffer());
  if (State() == dsInsert) {
    if (Eof()) return InternalLast();
    const int next = ActiveRecord() + 1;
    if (next < WindowRecordCount()) {
      const UNSIGNED32 r = IsamGotoBookmark(cursor_, BookmarkRecno(Buffers()[static_cast<std::size_t>(next)]));
      if (r != ICE_RECORD_NOT_FOUND) Check(r);
    }
  }
  GetRecord(ActiveBuffer(), gmCurrent, false);
  if (State() == dsEdit && Pessimistic()) Check(IsamUnlockRecord(cursor_, recno));
}

}  // namespace qz
