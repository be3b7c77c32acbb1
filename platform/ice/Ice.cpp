#include "platform/ice/Ice.h"

#include "platform/ice/IceEngine.h"
#include "platform/rtl/StrUtils.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qz {

namespace {

IceTable& TableOf(ICEHANDLE table) { return IceObjectOf<IceTable>(table); }

std::size_t FieldOf(IceTable& t, const ICEFIELD& field) { return t.FieldIndex(field.Name, field.Number); }

template <class T>
T& Out(T* p) {
  if (!p) IceFail(ICE_INVALID_ARGUMENT, "(no result pointer)");
  return *p;
}

void CopyBytes(std::string_view bytes, char* buffer, UNSIGNED32* length, bool terminate) {
  UNSIGNED32& capacity = Out(length);
  const UNSIGNED32 needed = static_cast<UNSIGNED32>(bytes.size()) + (terminate ? 1 : 0);
  const UNSIGNED32 given = capacity;
  capacity = static_cast<UNSIGNED32>(bytes.size());
  if (!buffer || needed > given) IceFail(ICE_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, bytes.data(), bytes.size());
  if (terminate) buffer[bytes.size()] = '\0';
}

AnsiString NumberText(double d, UNSIGNED16 decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, d);
  return buf;
}

std::string FieldText(const IceField& f, const IceValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return f.Type == ICE_STRING || f.Type == ICE_CISTRING
                                                            ? std::string(f.Length, ' ')
                                                            : std::string();
  switch (f.Type) {
    case ICE_LOGICAL: return std::get<Int64>(v) ? "T" : "F";
    case ICE_NUMERIC:
    case ICE_DOUBLE:
    case ICE_CURDOUBLE: return NumberText(std::get<double>(v), f.Decimals);
    case ICE_DATE:
    case ICE_COMPACTDATE: return DateTextFromJulian(static_cast<Integer>(std::get<Int64>(v)));
    case ICE_STRING:
    case ICE_CISTRING: {
      std::string s = std::get<std::string>(v);
      s.resize(f.Length, ' ');
      return s;
    }
    default:
      if (auto* i = std::get_if<Int64>(&v)) return std::to_string(*i);
      return std::get<std::string>(v);
  }
}

IceValue ParseText(const IceField& f, std::string_view text) {
  const AnsiString t = Trim(text);
  switch (f.Type) {
    case ICE_STRING:
    case ICE_CISTRING: return std::string(text.substr(0, std::min<std::size_t>(text.size(), f.Length)));
    case ICE_MEMO:
    case ICE_VARCHAR:
    case ICE_BINARY:
    case ICE_IMAGE:
    case ICE_RAW: return std::string(text);
    default: break;
  }
  if (t.empty()) return {};
  switch (f.Type) {
    case ICE_LOGICAL: return Int64(std::strchr("TtYy1", t[0]) ? 1 : 0);
    case ICE_NUMERIC:
    case ICE_DOUBLE:
    case ICE_CURDOUBLE: {
      AnsiString n = t;
      for (char& c : n)
        if (c == ',') c = '.';
      char* end = nullptr;
      const double d = std::strtod(n.c_str(), &end);
      if (*end != '\0' || !std::isfinite(d)) IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
      return d;
    }
    case ICE_DATE:
    case ICE_COMPACTDATE: {
      const Integer j = JulianFromDateText(t);
      if (j == 0) IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
      return Int64(j);
    }
    default: {
      Int64 i = 0;
      if (!TryStrToInt64(t, i)) IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
      return i;
    }
  }
}

template <class T>
ICERESULT FieldProperty(ICEHANDLE table, const ICEFIELD& field, T* out, T IceField::*member) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    Out(out) = t.Field(FieldOf(t, field)).*member;
  });
}

UNSIGNED32 BlobLength(ICEHANDLE table, const ICEFIELD& field) {
  IceTable& t = TableOf(table);
  const std::size_t i = FieldOf(t, field);
  if (!IsBlobType(t.Field(i).Type)) IceFail(ICE_INVALID_FIELD, "(field " + t.Field(i).Name + ")");
  const IceValue v = t.Value(i);
  const auto* s = std::get_if<std::string>(&v);
  return s ? static_cast<UNSIGNED32>(s->size()) : 0;
}

}  // namespace

ICERESULT IsamGetLastError(UNSIGNED32* code, char* text, UNSIGNED16* length) {
  return IceGuard([&] {
    Out(code) = IceLastErrorCode();
    if (text || length) IceCopyText(IceLastErrorText(), text, length);
  });
}

ICERESULT IsamSetLastError(UNSIGNED32 code, const char* text) {
  SetIceLastError(code, text ? text : "");
  return ICE_SUCCESS;
}

ICERESULT IsamShowError(const char* title) {
  std::fprintf(stderr, "%s: %s\n", title ? title : "", IceLastErrorText().c_str());
  return ICE_SUCCESS;
}

ICERESULT IsamConnect(const char* path, ICEHANDLE* connection) {
  return IsamConnect60(path, 0, nullptr, nullptr, 0, connection);
}

ICERESULT IsamConnect60(const char* path, UNSIGNED16 serverTypes, const char* user, const char* password,
                        UNSIGNED32 options, ICEHANDLE* connection) {
  return IceGuard([&] {
    if (serverTypes != 0 && !(serverTypes & ICE_LOCAL_SERVER)) IceFail(ICE_SERVER_NOT_AVAILABLE, path ? path : "");
    Out(connection) = AddIceObject(std::make_unique<IceConnection>(path ? path : ""));
  });
}

ICERESULT IsamDisconnect(ICEHANDLE connection) {
  return IceGuard([&] {
    if (connection == 0) return;  // the default connection lives as long as the process
    IceObjectOf<IceConnection>(connection);
    for (ICEHANDLE table : TablesOf(connection)) RemoveIceObject(table);
    RemoveIceObject(connection);
  });
}

ICERESULT IsamGetConnectionType(ICEHANDLE connection, UNSIGNED16* type) {
  return IceGuard([&] {
    ConnectionOf(connection);
    Out(type) = ICE_LOCAL_SERVER;
  });
}

ICERESULT IsamBeginTransaction(ICEHANDLE connection) {
  return IceGuard([&] { ConnectionOf(connection).Begin(); });
}

ICERESULT IsamCommitTransaction(ICEHANDLE connection) {
  return IceGuard([&] { ConnectionOf(connection).Commit(); });
}

ICERESULT IsamRollbackTransaction(ICEHANDLE connection) {
  return IceGuard([&] {
    for (ICEHANDLE table : TablesOf(connection)) IceObjectOf<IceTable>(table).Forget();
    ConnectionOf(connection).Rollback();
  });
}

ICERESULT IsamInTransaction(ICEHANDLE connection, UNSIGNED16* active) {
  return IceGuard([&] { Out(active) = ConnectionOf(connection).InTransaction() ? ICE_TRUE : ICE_FALSE; });
}

ICERESULT IsamCreateTable71(ICEHANDLE connection, const char* name, const char* dbObjectName, UNSIGNED16 tableType,
                            UNSIGNED16 charType, UNSIGNED16 lockType, UNSIGNED16 rights, UNSIGNED16 memoBlockSize,
                            const char* fields, UNSIGNED32 options, ICEHANDLE* table) {
  return IceGuard([&] {
    if (!name || !*name || !fields) IceFail(ICE_INVALID_ARGUMENT, "(table name or fields)");
    if (tableType == ICE_DEFAULT) tableType = ICE_IDT;
    if (tableType > ICE_IDT || (charType != ICE_ANSI && charType != ICE_OEM)) IceFail(ICE_INVALID_ARGUMENT, name);
    IceConnection& c = ConnectionOf(connection);
    const auto parsed = ParseFieldText(fields, tableType);
    const AnsiString file = TableFileName(name, tableType);
    CreateTableFile(file, tableType, charType, parsed);
    ICEHANDLE h = AddIceObject(std::make_unique<IceTable>(connection, c, file, options & ICE_EXCLUSIVE));
    if (table)
      *table = h;
    else
      RemoveIceObject(h);
  });
}

ICERESULT IsamOpenTable(ICEHANDLE connection, const char* name, const char* alias, UNSIGNED16 tableType,
                        UNSIGNED16 charType, UNSIGNED16 lockType, UNSIGNED16 rights, UNSIGNED32 options,
                        ICEHANDLE* table) {
  return IceGuard([&] {
    if (!name || !*name) IceFail(ICE_INVALID_ARGUMENT, "(table name)");
    IceConnection& c = ConnectionOf(connection);
    const AnsiString file = TableFileName(name, tableType == ICE_DEFAULT ? UNSIGNED16(ICE_IDT) : tableType);
    Out(table) = AddIceObject(std::make_unique<IceTable>(connection, c, file, options));
  });
}

ICERESULT IsamCloseTable(ICEHANDLE table) {
  return IceGuard([&] {
    TableOf(table);
    RemoveIceObject(table);
  });
}

ICERESULT IsamGetTableType(ICEHANDLE table, UNSIGNED16* type) {
  return IceGuard([&] { Out(type) = TableOf(table).TableType(); });
}

ICERESULT IsamGetTableCharType(ICEHANDLE table, UNSIGNED16* charType) {
  return IceGuard([&] { Out(charType) = TableOf(table).CharType(); });
}

ICERESULT IsamGetTableOpenOptions(ICEHANDLE table, UNSIGNED32* options) {
  return IceGuard([&] {
    const UNSIGNED32 o = TableOf(table).Options();
    Out(options) = o | ((o & ICE_READONLY) ? 0u : 32u | 64u);
  });
}

ICERESULT IsamGetNumFields(ICEHANDLE table, UNSIGNED16* count) {
  return IceGuard([&] { Out(count) = static_cast<UNSIGNED16>(TableOf(table).Fields().size()); });
}

ICERESULT IsamGetFieldName(ICEHANDLE table, UNSIGNED16 number, char* name, UNSIGNED16* length) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    IceCopyText(t.Field(t.FieldIndex(nullptr, number)).Name, name, length);
  });
}

ICERESULT IsamGetFieldType(ICEHANDLE table, ICEFIELD field, UNSIGNED16* type) {
  return FieldProperty(table, field, type, &IceField::Type);
}

ICERESULT IsamGetFieldLength(ICEHANDLE table, ICEFIELD field, UNSIGNED32* length) {
  return FieldProperty(table, field, length, &IceField::Length);
}

ICERESULT IsamGetFieldDecimals(ICEHANDLE table, ICEFIELD field, UNSIGNED16* decimals) {
  return FieldProperty(table, field, decimals, &IceField::Decimals);
}

ICERESULT IsamGetFieldOffset(ICEHANDLE table, ICEFIELD field, UNSIGNED32* offset) {
  return FieldProperty(table, field, offset, &IceField::Offset);
}

ICERESULT IsamGetRecordLength(ICEHANDLE table, UNSIGNED32* length) {
  return IceGuard([&] { Out(length) = TableOf(table).RecordLength(); });
}

ICERESULT IsamGotoTop(ICEHANDLE table) { return IceGuard([&] { TableOf(table).GotoTop(); }); }
ICERESULT IsamGotoBottom(ICEHANDLE table) { return IceGuard([&] { TableOf(table).GotoBottom(); }); }
ICERESULT IsamGotoBOF(ICEHANDLE table) { return IceGuard([&] { TableOf(table).GotoBOF(); }); }
ICERESULT IsamSkip(ICEHANDLE table, std::int32_t count) { return IceGuard([&] { TableOf(table).Skip(count); }); }
ICERESULT IsamGotoRecord(ICEHANDLE table, UNSIGNED32 recno) {
  return IceGuard([&] { TableOf(table).GotoRecord(recno); });
}
ICERESULT IsamRefreshRecord(ICEHANDLE table) { return IceGuard([&] { TableOf(table).RefreshRecord(); }); }

ICERESULT IsamAtEOF(ICEHANDLE table, UNSIGNED16* atEnd) {
  return IceGuard([&] { Out(atEnd) = TableOf(table).AtEOF() ? ICE_TRUE : ICE_FALSE; });
}

ICERESULT IsamAtBOF(ICEHANDLE table, UNSIGNED16* atBegin) {
  return IceGuard([&] { Out(atBegin) = TableOf(table).AtBOF() ? ICE_TRUE : ICE_FALSE; });
}

ICERESULT IsamGetRecordNum(ICEHANDLE table, UNSIGNED16 mode, UNSIGNED32* recno) {
  return IceGuard([&] { Out(recno) = static_cast<UNSIGNED32>(TableOf(table).RecordNumber()); });
}

ICERESULT IsamGetRecordCount(ICEHANDLE table, UNSIGNED16 mode, UNSIGNED32* count) {
  return IceGuard([&] { Out(count) = static_cast<UNSIGNED32>(TableOf(table).RecordCount()); });
}

ICERESULT IsamGetRecord(ICEHANDLE table, char* record, UNSIGNED32* length) {
  return IceGuard([&] { CopyBytes(TableOf(table).Record(), record, length, false); });
}

ICERESULT IsamGetField(ICEHANDLE table, ICEFIELD field, char* buffer, UNSIGNED32* length) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    const std::size_t i = FieldOf(t, field);
    const IceField& f = t.Field(i);
    const bool binary = f.Type == ICE_BINARY || f.Type == ICE_IMAGE || f.Type == ICE_RAW;
    CopyBytes(FieldText(f, t.Value(i)), buffer, length, !binary);
  });
}

ICERESULT IsamIsEmpty(ICEHANDLE table, ICEFIELD field, UNSIGNED16* empty) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    Out(empty) = t.IsEmpty(FieldOf(t, field)) ? ICE_TRUE : ICE_FALSE;
  });
}

ICERESULT IsamGetMemoLength(ICEHANDLE table, ICEFIELD field, UNSIGNED32* length) {
  return IceGuard([&] { Out(length) = BlobLength(table, field); });
}

ICERESULT IsamGetBinaryLength(ICEHANDLE table, ICEFIELD field, UNSIGNED32* length) {
  return IceGuard([&] { Out(length) = BlobLength(table, field); });
}

ICERESULT IsamGetRecordCRC(ICEHANDLE table, UNSIGNED32* crc, UNSIGNED32 options) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    t.RefreshRecord();
    const std::string& r = t.Record();
    Out(crc) = static_cast<UNSIGNED32>(crc32(0, reinterpret_cast<const Bytef*>(r.data()), static_cast<uInt>(r.size())));
  });
}

ICERESULT IsamAppendRecord(ICEHANDLE table) { return IceGuard([&] { TableOf(table).Append(); }); }

ICERESULT IsamSetField(ICEHANDLE table, ICEFIELD field, const char* buffer, UNSIGNED32 length) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    const std::size_t i = FieldOf(t, field);
    if (!buffer && length) IceFail(ICE_INVALID_ARGUMENT, "(no buffer)");
    t.SetValue(i, ParseText(t.Field(i), std::string_view(buffer ? buffer : "", length)));
  });
}

ICERESULT IsamSetFieldRaw(ICEHANDLE table, ICEFIELD field, const char* buffer, UNSIGNED32 length) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    if (!buffer) IceFail(ICE_INVALID_ARGUMENT, "(no buffer)");
    t.SetRaw(FieldOf(t, field), std::string_view(buffer, length));
  });
}

ICERESULT IsamSetEmpty(ICEHANDLE table, ICEFIELD field) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    t.SetValue(FieldOf(t, field), IceValue());
  });
}

ICERESULT IsamWriteRecord(ICEHANDLE table) { return IceGuard([&] { TableOf(table).Write(); }); }
ICERESULT IsamCancelUpdate(ICEHANDLE table) { return IceGuard([&] { TableOf(table).CancelUpdate(); }); }
ICERESULT IsamDeleteRecord(ICEHANDLE table) { return IceGuard([&] { TableOf(table).Delete(); }); }

ICERESULT IsamIsRecordDeleted(ICEHANDLE table, UNSIGNED16* deleted) {
  return IceGuard([&] { Out(deleted) = TableOf(table).IsDeleted() ? ICE_TRUE : ICE_FALSE; });
}

ICERESULT IsamLockRecord(ICEHANDLE table, UNSIGNED32 recno) {
  return IceGuard([&] { TableOf(table).LockRecord(recno); });
}

ICERESULT IsamUnlockRecord(ICEHANDLE table, UNSIGNED32 recno) {
  return IceGuard([&] { TableOf(table).UnlockRecord(recno); });
}

ICERESULT IsamIsRecordLocked(ICEHANDLE table, UNSIGNED32 recno, UNSIGNED16* locked) {
  return IceGuard([&] { Out(locked) = TableOf(table).IsRecordLocked(recno) ? ICE_TRUE : ICE_FALSE; });
}

ICERESULT IsamConvertStringToJulian(const char* text, UNSIGNED16 length, double* julian) {
  return IceGuard([&] {
    const Integer j = JulianFromDateText(std::string_view(text ? text : "", text ? length : 0));
    if (j == 0) IceFail(ICE_INVALID_ARGUMENT, "(date)");
    Out(julian) = j;
  });
}

ICERESULT IsamConvertJulianToString(double julian, char* text, UNSIGNED16* length) {
  return IceGuard([&] { IceCopyText(DateTextFromJulian(static_cast<Integer>(julian)), text, length); });
}

}  // namespace qz
