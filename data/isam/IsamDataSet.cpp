#include "data/isam/IsamDataSet.h"

#include "platform/db/Fields.h"
#include "platform/ice/Ice.h"
#include "platform/rtl/StrUtils.h"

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

// --- TIsamDataSet ----------------------------------------------------------------------------------

TIsamDataSet::TIsamDataSet(TComponent* owner) : TDataSet(owner) {}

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

TRecordBuffer TIsamDataSet::AllocRecordBuffer() { return new Byte[bufferSize_](); }

void TIsamDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

std::int32_t TIsamDataSet::RecordNumber(TRecordBuffer buffer) const { return Load<std::int32_t>(buffer + infoOffset_); }

Byte& TIsamDataSet::BookmarkFlagByte(TRecordBuffer buffer) const { return buffer[infoOffset_ + 5]; }

void TIsamDataSet::InternalInitRecord(TRecordBuffer buffer) {
  UNSIGNED32 length = recordLength_;
  Check(IsamGetNullRecord(cursor_, reinterpret_cast<char*>(buffer), &length));
  Store<std::int32_t>(buffer + infoOffset_, -1);
  buffer[infoOffset_ + 4] = buffer[infoOffset_ + 5] = 0;
  Store<std::int32_t>(Bookmark(buffer), 0);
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
  UNSIGNED32 bookmarkLength = 0;
  Check(IsamGetBookmarkLength(cursor_, &bookmarkLength));
  SetBookmarkSize(static_cast<int>(bookmarkLength));
  ReadFieldDefs(cursor_);
  if (DefaultFields()) CreateFields();
  BindFields(true);
  infoOffset_ = recordLength_ + static_cast<UNSIGNED32>(CalcFieldsSize());
  bookmarkOffset_ = infoOffset_ + kInfoSize;
  bufferSize_ = bookmarkOffset_ + bookmarkLength;
  Check(IsamGotoBOF(cursor_));
}

void TIsamDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  IsamCloseTable(cursor_);  // a failure leaves nothing to do
  cursor_ = kNoHandle;
}

void TIsamDataSet::ReadFieldDefs(ICEHANDLE cursor) {
  UNSIGNED16 count = 0;
  Check(IsamGetNumFields(cursor, &count));
  FieldDefs()->Clear();
  aceDefs_.Clear();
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

void TIsamDataSet::InternalAddRecord(TRecordBuffer, bool) { DatabaseError("Cannot modify a read-only dataset", this); }
void TIsamDataSet::InternalDelete() { DatabaseError("Cannot modify a read-only dataset", this); }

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
    default: return nullptr;
  }
}

bool TIsamDataSet::GetFieldData(TField* field, void* buffer) {
  const TRecordBuffer record = StateBuffer();
  if (!record) return false;
  if (field->FieldNo() > 0) {
    const TACEFieldDef& def = *aceDefs_.Items(field->FieldNo() - 1);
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
  if (field->FieldNo() > 0 || (state != dsCalcFields && state != dsInternalCalc))
    throw EISAMDatabaseError(this, "Dataset not in edit mode", ISAM_CLASS_ERROR);
  Byte* calc = CalcBuffer() + recordLength_ + field->Offset();
  calc[0] = buffer != nullptr;
  if (buffer) std::memcpy(calc + 1, buffer, static_cast<std::size_t>(field->DataSize()));
}

}  // namespace qz
