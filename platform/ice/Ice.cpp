/*
 * Implements a flat, handle-based C interface to tables, index orders, dictionaries and SQL
 * statements on top of the engine's own classes. Nearly every call runs its body inside IceGuard,
 * which yields the ICERESULT, so the helpers below report trouble by IceFail and never hand error
 * codes around. A handle is looked up in the object registry on each call; for table work CursorOf
 * turns it into a table and, for an index handle, an order, so the same navigation call serves
 * both. The current position belongs to the table and is shared by its index handles. Setters
 * write to the table's pending record, to a statement's parameter, or, between IsamInitRawKey and
 * IsamBuildRawKey, to a key record kept on the order. Objects that point into others are removed
 * first: index handles before their table, cursors before their statement.
 */
#include "platform/ice/Ice.h"

#include "platform/ice/IceEngine.h"
#include "platform/ice/IceSql.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qz {

namespace {

// A handle as a cursor: a table in its natural order or an index order with its table.
struct Cursor {
  // A reference into the registered object, so a Cursor is good for the call that made it and must
  // not be kept across the removal of the table's handle.
  IceTable& table;
  // Null when the handle was a table's; passed on as it is, it makes the table move in its natural
  // order.
  IceOrder* order;
  // For an index handle this is the handle of its table, not the one that was passed in; new index
  // handles have to hang on it.
  ICEHANDLE tableHandle;
};

// One look-up in the registry: every call on a table goes through here.
Cursor CursorOf(ICEHANDLE handle) {
  // An unknown handle gives null, and dynamic_cast of null is null again, so it ends in the same
  // failure as a handle of the wrong kind, such as a connection's or a statement's.
  IceObject* object = FindIceObject(handle);
  if (auto* table = dynamic_cast<IceTable*>(object)) return {*table, nullptr, handle};
  // The index object holds its table as a handle, which is looked up in turn; the order is held as
  // a plain pointer. Whoever destroys an order must therefore remove its index handles too.
  if (auto* index = dynamic_cast<IceIndexHandle*>(object))
    return {IceObjectOf<IceTable>(index->Table), index->Order, index->Table};
  // IceFail does not return, which is why no value follows it here or in the other helpers.
  IceFail(ICE_INVALID_HANDLE);
}

// Takes an index handle as well and gives its table. Calls that need the table's own handle,
// because they look for the index handles hanging on it, use IceObjectOf<IceTable> instead.
IceTable& TableOf(ICEHANDLE handle) { return CursorOf(handle).table; }

// The counterpart for calls that make sense only with an order: a table handle fails here even
// though CursorOf accepts it.
IceOrder& OrderOf(ICEHANDLE index) {
  IceOrder* order = CursorOf(index).order;
  if (!order) IceFail(ICE_INVALID_HANDLE, "(no index order)");
  return *order;
}

// Hands over both halves of the field argument, name and number, and leaves the choice to
// FieldIndex; callers inside this code pass a null name with a number, or a name with 0.
std::size_t FieldOf(IceTable& t, const ICEFIELD& field) { return t.FieldIndex(field.Name, field.Number); }

// Turns a missing result pointer into a failure instead of a write through null. In Out(p) = value
// the right side is evaluated first, so a bad handle is reported ahead of a missing pointer.
template <class T>
T& Out(T* p) {
  if (!p) IceFail(ICE_INVALID_ARGUMENT, "(no result pointer)");
  return *p;
}

// Copies bytes under the length protocol of the record, field and bookmark getters: *length comes
// in as the room in the buffer and goes out as the size of the value, without the terminator. A
// null buffer always fails with ICE_INSUFFICIENT_BUFFER, which makes it a way to ask for the size.
void CopyBytes(std::string_view bytes, char* buffer, UNSIGNED32* length, bool terminate) {
  UNSIGNED32& capacity = Out(length);
  // The terminator needs room but is not reported: a text of 5 bytes needs 6, so a caller that
  // gives 5 fails and reads back 5, and must allocate one more than that.
  const UNSIGNED32 needed = static_cast<UNSIGNED32>(bytes.size()) + (terminate ? 1 : 0);
  const UNSIGNED32 given = capacity;
  // Stored before the check, so the caller learns the size from the failing call too; the old
  // value was saved in `given` for the comparison.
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

// The text a field's value is shown as. The alternative held by the value must fit the field type
// (Int64 for logicals and dates, double for the numeric types), because std::get throws on another
// one. An empty value becomes blanks of the full width for the fixed-width strings and an empty
// text for the rest.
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
      // Fixed-width strings always come out at the field's width: "AB" in a field of length 5
      // gives "AB" and three blanks.
      s.resize(f.Length, ' ');
      return s;
    }
    // The remaining types hold either a whole number, shown as plain digits, or bytes, which are
    // returned unchanged.
    default:
      if (auto* i = std::get_if<Int64>(&v)) return std::to_string(*i);
      return std::get<std::string>(v);
  }
}

// The way back from text to a value. Text and blob types take the text as given, blanks included;
// for the others it is trimmed, an empty text means an empty value, and text that does not parse
// fails with the field's name.
IceValue ParseText(const IceField& f, std::string_view text) {
  const AnsiString t = Trim(text);
  switch (f.Type) {
    case ICE_STRING:
    // Text longer than the field is cut without a failure; the length is counted in bytes.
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
    // Only the first character counts: "Yes" and "true" give 1, "0" and "abc" give 0, and nothing
    // is refused. The test for empty text above is needed, as strchr would also find a terminating
    // zero.
    case ICE_LOGICAL: return Int64(std::strchr("TtYy1", t[0]) ? 1 : 0);
    case ICE_NUMERIC:
    case ICE_DOUBLE:
    case ICE_CURDOUBLE: {
      // A decimal comma is accepted beside the point: "1,5" is read as 1.5. Thousands separators
      // are not: "1.234,5" becomes "1.234.5", strtod stops at the second point, and the check
      // below refuses it.
      AnsiString n = t;
      for (char& c : n)
        if (c == ',') c = '.';
      char* end = nullptr;
      const double d = std::strtod(n.c_str(), &end);
      // The whole text must have been used, and the result must be finite: strtod by itself
      // accepts "inf" and "nan" and turns "1e999" into infinity.
      if (*end != '\0' || !std::isfinite(d)) IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
      return d;
    }
    case ICE_DATE:
    case ICE_COMPACTDATE: {
      // Day number 0 stands for "no date" throughout these calls, so here it means that the text
      // was not a date.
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

// Shared by the four getters of a field's description. The pointer to member picks what is read,
// and its type T must match the caller's result exactly, since both deduce the same parameter.
template <class T>
ICERESULT FieldProperty(ICEHANDLE table, const ICEFIELD& field, T* out, T IceField::*member) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    Out(out) = t.Field(FieldOf(t, field)).*member;
  });
}

// Size in bytes of a memo or binary value as the table holds it. Fields of other types are refused
// rather than answered with their width.
UNSIGNED32 BlobLength(ICEHANDLE table, const ICEFIELD& field) {
  IceTable& t = TableOf(table);
  const std::size_t i = FieldOf(t, field);
  if (!IsBlobType(t.Field(i).Type)) IceFail(ICE_INVALID_FIELD, "(field " + t.Field(i).Name + ")");
  const IceValue v = t.Value(i);
  const auto* s = std::get_if<std::string>(&v);
  // An empty value counts as length 0, so the length alone does not tell it from a stored text of
  // no bytes.
  return s ? static_cast<UNSIGNED32>(s->size()) : 0;
}

// True from IsamInitRawKey until IsamBuildRawKey, and only through an index handle of that order;
// through the table's handle the setters still reach the pending record.
bool BuildingKey(const Cursor& c) { return c.order && c.order->KeyRecord; }

// Declared ahead because SetValue, which is no template itself, calls it before its definition.
template <class Change>
void SetKeyBytes(const Cursor& c, std::size_t field, Change&& change);

// Whether a field's value is held as a std::string. Raw fields count too, since their bytes are
// carried that way.
bool IsTextType(UNSIGNED16 type) { return type == ICE_STRING || type == ICE_CISTRING || IsBlobType(type) || type == ICE_RAW; }

// A field whose text an OEM table holds in code page 850: IsamGetField and IsamSetField convert it.
bool OemText(const IceTable& t, const IceField& f) {
  // Binary, image and raw fields are left out, so their bytes are never run through a code page
  // conversion.
  return t.CharType() == ICE_OEM &&
         (f.Type == ICE_STRING || f.Type == ICE_CISTRING || f.Type == ICE_MEMO || f.Type == ICE_VARCHAR);
}

// A value for a field of a table (the pending record, or the key record being built) or for a parameter of
// a statement; a text given to a field that holds numbers is parsed.
void SetValue(ICEHANDLE handle, const ICEFIELD& field, IceValue value, bool binary = false) {
  // Statements are tried first because CursorOf refuses their handles. A parameter takes the value
  // as it came: no parsing, no code page and no type check, as there is no field to go by.
  if (auto* statement = dynamic_cast<IceStatement*>(FindIceObject(handle)))
    return statement->SetParam(statement->ParamIndex(field.Name, field.Number), value, binary);
  const Cursor c = CursorOf(handle);
  const std::size_t i = FieldOf(c.table, field);
  const IceField& f = c.table.Field(i);
  // The conversion comes before the parsing, so the cut to the field's length is made on the bytes
  // that will be stored. With `binary` set the text skips both steps.
  if (const auto* text = std::get_if<std::string>(&value); text && !binary)
    value = ParseText(f, OemText(c.table, f) ? std::string(AnsiToOem(*text)) : *text);
  // Separates texts from numbers only: a number for a character field fails, and so does a binary
  // value for a numeric one. An empty value fits any field. Whether a number is an Int64 or a
  // double is not looked at here.
  if (!std::holds_alternative<std::monostate>(value) && IsTextType(f.Type) != std::holds_alternative<std::string>(value))
    IceFail(ICE_INVALID_ARGUMENT, "(field " + f.Name + ")");
  if (BuildingKey(c)) {
    // Encodes into the key record at the field's place and leaves the table's own record alone. If
    // the bytes are refused, KeySet below is not reached and keeps its old entry.
    SetKeyBytes(c, i, [&](char* raw) { EncodeRaw(f, c.table.TableType(), value, raw); });
    const auto* text = std::get_if<std::string>(&value);
    // Remembers how much of the field was given, for SetKeyLength: "Sm" in a string field records
    // 2, while a number, a date or an empty value records npos, meaning the field counts in full.
    c.order->KeySet[i] = text && (f.Type == ICE_STRING || f.Type == ICE_CISTRING) ? text->size() : std::string::npos;
  }
  else
    c.table.SetValue(i, value);
}

// Changes a field of the key record being built; refuses bytes the field cannot hold.
template <class Change>
void SetKeyBytes(const Cursor& c, std::size_t field, Change&& change) {
  // The change is made on a copy and swapped in at the end, so a failure on the way leaves the key
  // record as it was.
  std::string probe = *c.order->KeyRecord;
  change(probe.data());
  // Decoding serves purely as a test of the bytes, and the result is dropped. Blob fields are
  // skipped, in step with IsamBuildRawKey, which never decodes them from this record either.
  if (!IsBlobType(c.table.Field(field).Type)) DecodeRaw(c.table.Field(field), c.table.TableType(), probe.data());
  c.order->KeyRecord->swap(probe);
}

// The length of a raw key up to the end of the leading segments that were set (see KeySet).
std::size_t SetKeyLength(IceTable& t, IceOrder& order) {
  // Adds up segments from the front. With two string segments of 10 bytes each: only the first set
  // to "Sm" gives 2; the first set to 10 characters and the second to "Ber" gives 13; only the
  // second set gives 0, because the sum stops at the first segment without a value.
  std::size_t length = 0;
  for (const AnsiString& segment : order.Segments()) {
    std::size_t field = 0;
    try {
      // A segment may be an expression and not a plain field name. FieldIndex then fails, and the
      // handler answers "no limit", since KeySet knows fields only.
      field = t.FieldIndex(segment.c_str(), 0);
    } catch (const EIceFailure&) {
      return std::string::npos;  // a segment that is no field: the whole key
    }
    const auto set = order.KeySet.find(field);
    if (set == order.KeySet.end()) return length;
    // The width is found by building the segment's key with every field empty. That relies on the
    // key having the same number of bytes for an empty value as for a full one.
    const std::size_t width = t.Parse(segment).KeyBytes([](std::size_t) { return IceValue(); }).size();
    // A text shorter than its segment ends the key in the middle of it, which makes a partial key;
    // later segments are not counted even if they were set. An entry of npos is never below the
    // width, so it always counts as a full segment.
    if (set->second < width) return length + set->second;
    length += width;
  }
  // Every segment was set in full. The caller takes the minimum with the real size, so npos simply
  // means no cut.
  return std::string::npos;
}

// A record in which each field holds the encoding of an empty value, which need not be zero bytes;
// bytes that belong to no field stay zero. It is the starting point of a raw key and the answer of
// IsamGetNullRecord.
std::string EmptyRecord(IceTable& t) {
  std::string record(t.RecordLength(), '\0');
  for (const auto& f : t.Fields()) EncodeRaw(f, t.TableType(), IceValue(), record.data());
  return record;
}

// A key given as raw bytes (1) or as text (2).
std::string KeyArgument(IceOrder& order, const char* key, UNSIGNED16 length, UNSIGNED16 keyType) {
  // A null key is refused even with length 0, but a non-null key of length 0 passes as an empty
  // key. Text keys are brought into the form the kind of this order uses, so the order has to be
  // known here.
  if (!key) IceFail(ICE_INVALID_ARGUMENT, "(no key)");
  if (keyType == 1) return std::string(key, length);
  if (keyType == 2) return KeyFromText(std::string_view(key, length), order.Kind());
  IceFail(ICE_INVALID_ARGUMENT, "(key type " + std::to_string(keyType) + ")");
}

UNSIGNED16 Flag(bool b) { return b ? ICE_TRUE : ICE_FALSE; }

// `pick` returns the wanted text of the order's definition; the look-up, the failure for a handle
// without an order and the copying are common to its callers.
template <class Copy>
ICERESULT IndexText(ICEHANDLE index, char* text, UNSIGNED16* length, Copy&& pick) {
  return IceGuard([&] { IceCopyText(pick(OrderOf(index).Def()), text, length); });
}

template <class Test>
ICERESULT IndexFlag(ICEHANDLE index, UNSIGNED16* result, Test&& test) {
  return IceGuard([&] { Out(result) = Flag(test(OrderOf(index).Def())); });
}

}  // namespace

ICERESULT IsamGetLastError(UNSIGNED32* code, char* text, UNSIGNED16* length) {
  return IceGuard([&] {
    // The code is stored before the text is copied, so it is there even when the text buffer
    // proves too small. With both text arguments null only the code is asked for.
    Out(code) = IceLastErrorCode();
    if (text || length) IceCopyText(IceLastErrorText(), text, length);
  });
}

// Runs outside IceGuard and reports success whatever is stored, as the code given here is data and
// not the outcome of this call.
ICERESULT IsamSetLastError(UNSIGNED32 code, const char* text) {
  SetIceLastError(code, text ? text : "");
  return ICE_SUCCESS;
}

// Writes the last error to stderr and shows no window; a null title leaves the part before the
// colon empty.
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
    // A set of bits: 0 means no preference, and otherwise the local bit must be among those given.
    // A request for other server types alone is refused, because this engine works in the process
    // itself.
    if (serverTypes != 0 && !(serverTypes & ICE_LOCAL_SERVER)) IceFail(ICE_SERVER_NOT_AVAILABLE, path ? path : "");
    auto c = std::make_unique<IceConnection>(path ? path : "");
    // The login comes before the connection is registered: when it fails, the unique_ptr destroys
    // the connection and no handle exists. Without a dictionary the user and password are not
    // looked at.
    if (c->Dictionary()) c->Dictionary()->Login(user ? user : "", password ? password : "");
    Out(connection) = AddIceObject(std::move(c));
  });
}

ICERESULT IsamDisconnect(ICEHANDLE connection) {
  return IceGuard([&] {
    if (connection == 0) return;  // the default connection lives as long as the process
    // Looked up for the failure alone: a handle of another kind must be refused before anything is
    // removed.
    IceObjectOf<IceConnection>(connection);
    // The order matters: index handles refer to their table, and tables and statements were built
    // on the connection object, so the connection goes last.
    for (ICEHANDLE table : TablesOf(connection)) {
      for (ICEHANDLE index : IndexHandlesOf(table)) RemoveIceObject(index);
      RemoveIceObject(table);
    }
    for (ICEHANDLE statement : HandlesOf<IceStatement>([&](const IceStatement& s) { return s.ConnectionHandle() == connection; }))
      RemoveIceObject(statement);
    RemoveIceObject(connection);
  });
}

ICERESULT IsamGetConnectionType(ICEHANDLE connection, UNSIGNED16* type) {
  return IceGuard([&] {
    // The connection itself is not needed; the look-up makes a wrong handle fail. Many calls below
    // whose answer is fixed do the same.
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
    // The connection's open tables are dealt with before the rollback itself. Beginning and
    // committing do not involve them.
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
    // The default must be replaced before the range check and the parsing, both of which work with
    // the real type. Statements and dictionary entries resolve it to the same type.
    if (tableType == ICE_DEFAULT) tableType = ICE_IDT;
    if (tableType > ICE_IDT || (charType != ICE_ANSI && charType != ICE_OEM)) IceFail(ICE_INVALID_ARGUMENT, name);
    IceConnection& c = ConnectionOf(connection);
    // The field text is parsed before the file is made, so a bad definition leaves no file behind.
    const auto parsed = ParseFieldText(fields, tableType);
    const AnsiString file = c.TableFile(name, tableType);
    CreateTableFile(file, tableType, charType, parsed);
    // The new file is opened through the same class as any other table; of the caller's options
    // only the exclusive bit is carried over. Without a result pointer the table is closed again
    // at once and just the file remains.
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
    std::optional<IceDictionaryTable> entry;
    // On a dictionary connection a bare name must be a table of the dictionary; a name that is not
    // bare goes straight to the file, and then `entry` stays empty.
    if (c.Dictionary() && IsBareTableName(name)) {
      entry = c.Dictionary()->FindTable(name);
      if (!entry) IceFail(ICE_TABLE_NOT_IN_DICTIONARY, name);
    }
    auto t = std::make_unique<IceTable>(connection, c, c.TableFile(name, tableType), options);
    // Kept for later questions to the dictionary about this table: IsamIsIndexPrimaryKey needs it
    // and answers "no" where it is empty.
    if (entry) t->DictionaryName = entry->Name;
    Out(table) = AddIceObject(std::move(t));
  });
}

ICERESULT IsamCloseTable(ICEHANDLE table) {
  return IceGuard([&] {
    // Asks for the table's own handle. An index handle fails here, as it is closed by
    // IsamCloseIndex.
    IceObjectOf<IceTable>(table);
    // The index handles hold pointers to orders of this table, so they have to go before it does.
    for (ICEHANDLE index : IndexHandlesOf(table)) RemoveIceObject(index);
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
    // The static cursor bit is left out of the answer; IsamSqlPeekStatement and IsamGetHandleType
    // are the calls that tell of it. A table not opened read-only gets the bits 32 and 64 added.
    const UNSIGNED32 o = TableOf(table).Options() & ~ICE_STATIC_CURSOR;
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

ICERESULT IsamGotoTop(ICEHANDLE cursor) {
  return IceGuard([&] {
    const Cursor c = CursorOf(cursor);
    // A null order means natural order, so one function serves a table handle and an index handle;
    // IsamGotoBottom and IsamSkip work alike.
    c.table.GotoTop(c.order);
  });
}

ICERESULT IsamGotoBottom(ICEHANDLE cursor) {
  return IceGuard([&] {
    const Cursor c = CursorOf(cursor);
    c.table.GotoBottom(c.order);
  });
}

ICERESULT IsamGotoBOF(ICEHANDLE cursor) { return IceGuard([&] { TableOf(cursor).GotoBOF(); }); }

ICERESULT IsamSkip(ICEHANDLE cursor, std::int32_t count) {
  return IceGuard([&] {
    const Cursor c = CursorOf(cursor);
    c.table.Skip(count, c.order);
  });
}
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

ICERESULT IsamGetRecordCount(ICEHANDLE cursor, UNSIGNED16 mode, UNSIGNED32* count) {
  return IceGuard([&] {
    // For a statement the count is that of the rows its execution affected. It has to be tested
    // first, since CursorOf does not take a statement's handle.
    if (auto* statement = dynamic_cast<IceStatement*>(FindIceObject(cursor))) {
      Out(count) = static_cast<UNSIGNED32>(statement->AffectedRows());
      return;
    }
    const Cursor c = CursorOf(cursor);
    Out(count) = static_cast<UNSIGNED32>(c.table.RecordCount(mode, c.order));
  });
}

ICERESULT IsamGetRecord(ICEHANDLE table, char* record, UNSIGNED32* length) {
  // The raw record with no terminator, so a buffer of exactly the record length is enough.
  return IceGuard([&] { CopyBytes(TableOf(table).Record(), record, length, false); });
}

ICERESULT IsamGetField(ICEHANDLE table, ICEFIELD field, char* buffer, UNSIGNED32* length) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    const std::size_t i = FieldOf(t, field);
    const IceField& f = t.Field(i);
    // Binary types get no terminator and need just their own size. All others need one byte more:
    // a character field of length 10 reports 10 but wants a buffer of 11.
    const bool binary = f.Type == ICE_BINARY || f.Type == ICE_IMAGE || f.Type == ICE_RAW;
    const std::string text = FieldText(f, t.Value(i));
    // Converted after FieldText has padded the value, so the length reported is that of the
    // converted text.
    CopyBytes(OemText(t, f) ? std::string(OemToAnsi(text)) : text, buffer, length, !binary);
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

ICERESULT IsamGetMemoDataType(ICEHANDLE table, ICEFIELD field, UNSIGNED16* type) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    const UNSIGNED16 fieldType = t.Field(FieldOf(t, field)).Type;
    if (!IsBlobType(fieldType)) IceFail(ICE_INVALID_FIELD);
    // Images are reported as plain binary, and every other blob type as memo.
    Out(type) = fieldType == ICE_BINARY || fieldType == ICE_IMAGE ? ICE_BINARY : ICE_MEMO;
  });
}

ICERESULT IsamGetRecordCRC(ICEHANDLE table, UNSIGNED32* crc, UNSIGNED32 options) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    // The refresh comes first because the checksum is taken over the bytes Record() holds
    // afterwards.
    t.RefreshRecord();
    const std::string& r = t.Record();
    Out(crc) = static_cast<UNSIGNED32>(crc32(0, reinterpret_cast<const Bytef*>(r.data()), static_cast<uInt>(r.size())));
  });
}

ICERESULT IsamAppendRecord(ICEHANDLE table) { return IceGuard([&] { TableOf(table).Append(); }); }

// The same as IsamSetString, so a text for a number or date field is parsed, and index and
// statement handles are accepted too.
ICERESULT IsamSetField(ICEHANDLE cursor, ICEFIELD field, const char* buffer, UNSIGNED32 length) {
  return IsamSetString(cursor, field, buffer, length);
}

ICERESULT IsamSetFieldRaw(ICEHANDLE cursor, ICEFIELD field, const char* buffer, UNSIGNED32 length) {
  return IceGuard([&] {
    const Cursor c = CursorOf(cursor);
    const std::size_t i = FieldOf(c.table, field);
    if (!buffer) IceFail(ICE_INVALID_ARGUMENT, "(no buffer)");
    // Outside key building the bytes go to the pending record, and the table judges their length.
    // Statements never get this far, as CursorOf refuses them.
    if (!BuildingKey(c)) return c.table.SetRaw(i, std::string_view(buffer, length));
    const IceField& f = c.table.Field(i);
    // The copy below always takes the full width of the field, so a shorter buffer would be read
    // past its end. Bytes beyond the width are ignored.
    if (length < f.Length) IceFail(ICE_INSUFFICIENT_BUFFER, "(field " + f.Name + ")");
    // KeySet is not touched here: a key made of raw fields alone keeps its full length in
    // IsamBuildRawKey.
    SetKeyBytes(c, i, [&](char* raw) { std::memcpy(raw + f.Offset, buffer, f.Length); });
  });
}

ICERESULT IsamSetEmpty(ICEHANDLE cursor, ICEFIELD field) {
  return IceGuard([&] { SetValue(cursor, field, IceValue()); });
}

ICERESULT IsamWriteRecord(ICEHANDLE table) { return IceGuard([&] { TableOf(table).Write(); }); }
ICERESULT IsamCancelUpdate(ICEHANDLE table) { return IceGuard([&] { TableOf(table).CancelUpdate(); }); }
ICERESULT IsamDeleteRecord(ICEHANDLE table) { return IceGuard([&] { TableOf(table).Delete(); }); }

ICERESULT IsamIsRecordDeleted(ICEHANDLE table, UNSIGNED16* deleted) {
  return IceGuard([&] { Out(deleted) = TableOf(table).IsDeleted() ? ICE_TRUE : ICE_FALSE; });
}

ICERESULT IsamGetDeleted(ICEHANDLE table, UNSIGNED16* shown) {
  return IceGuard([&] {
    TableOf(table);
    // A fixed answer: deleted records are never reported as shown.
    Out(shown) = ICE_FALSE;
  });
}

ICERESULT IsamGetColumnPermissions(ICEHANDLE table, ICEFIELD field, UNSIGNED16* permissions) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    // Only makes an unknown field fail; the answer is the same for every field of the table: 0 for
    // a read-only or static cursor, otherwise 2 | 4, which is 6.
    FieldOf(t, field);
    Out(permissions) = (t.Options() & (ICE_READONLY | ICE_STATIC_CURSOR)) ? 0 : 2 | 4;
  });
}

ICERESULT IsamGetLastAutoinc(ICEHANDLE table, UNSIGNED32* value) {
  return IceGuard([&] {
    if (auto* statement = dynamic_cast<IceStatement*>(FindIceObject(table)))
      Out(value) = static_cast<UNSIGNED32>(statement->LastAutoInc());
    else
      Out(value) = static_cast<UNSIGNED32>(TableOf(table).LastAutoInc());
  });
}

// Checks the handle and ignores the number of records.
ICERESULT IsamCacheRecords(ICEHANDLE table, UNSIGNED16) { return IceGuard([&] { TableOf(table); }); }

ICERESULT IsamLockRecord(ICEHANDLE table, UNSIGNED32 recno) {
  return IceGuard([&] { TableOf(table).LockRecord(recno); });
}

ICERESULT IsamUnlockRecord(ICEHANDLE table, UNSIGNED32 recno) {
  return IceGuard([&] { TableOf(table).UnlockRecord(recno); });
}

ICERESULT IsamIsRecordLocked(ICEHANDLE table, UNSIGNED32 recno, UNSIGNED16* locked) {
  return IceGuard([&] { Out(locked) = TableOf(table).IsRecordLocked(recno) ? ICE_TRUE : ICE_FALSE; });
}

// --- data dictionaries ---

namespace {

// The names a search of dictionary objects or tables hands out, taken when it starts (tables with their
// files), and the code that tells there are no more.
class IceSearch : public IceObject {
 public:
  IceSearch(ICEHANDLE connection, std::vector<std::pair<AnsiString, AnsiString>> names, ICERESULT end)
      : Connection(connection), Names(std::move(names)), End(end) {}
  // The handle number as the caller gave it. SearchOf compares numbers, so a search begun on the
  // default connection with 0 has to be continued with 0.
  ICEHANDLE Connection;
  std::vector<std::pair<AnsiString, AnsiString>> Names;
  // ICE_NO_MORE_OBJECTS or ICE_NO_MORE_TABLES, depending on which call started the search; it is
  // returned again on every further step past the end.
  ICERESULT End;
  std::size_t Next = 0;
};

// Hands out the next name (and file); at the end fails with the search's code.
void NextName(IceSearch& search, char* name, UNSIGNED16* length, char* file = nullptr, UNSIGNED16* fileLength = nullptr) {
  if (search.Next >= search.Names.size()) IceFail(search.End);
  const auto& [n, f] = search.Names[search.Next];
  if (name || length) IceCopyText(n, name, length);
  if (file || fileLength) IceCopyText(f, file, fileLength);
  // Advanced only after the copies: if one fails, for example on too small a buffer, the next call
  // offers the same name again.
  ++search.Next;
}

IceSearch& SearchOf(ICEHANDLE connection, ICEHANDLE search) {
  auto& s = IceObjectOf<IceSearch>(search);
  if (s.Connection != connection) IceFail(ICE_INVALID_HANDLE, "(search of another connection)");
  return s;
}

// Starts a search: fails with its end code when there is nothing to find, else hands out the first name.
ICEHANDLE StartSearch(ICEHANDLE connection, std::vector<std::pair<AnsiString, AnsiString>> names, ICERESULT end) {
  // No object is registered for an empty result, so there is nothing for the caller to close.
  if (names.empty()) IceFail(end);
  return AddIceObject(std::make_unique<IceSearch>(connection, std::move(names), end));
}

IceDictionary& DictionaryOf(ICEHANDLE connection) {
  IceDictionary* dd = ConnectionOf(connection).Dictionary();
  // A connection opened on a plain path has no dictionary, which makes it the wrong kind of handle
  // for the IsamDD calls.
  if (!dd) IceFail(ICE_INVALID_HANDLE, "(not a dictionary connection)");
  return *dd;
}

// Null and a length of 0 both mean "no value", so a property cannot be set to an empty text this
// way.
std::optional<std::string> PropertyValue(const char* value, UNSIGNED16 length) {
  if (!value || length == 0) return std::nullopt;
  return std::string(value, length);
}

void CopyProperty(const std::optional<std::string>& value, char* buffer, UNSIGNED16* length) {
  if (!value) IceFail(ICE_NO_PROPERTY);
  UNSIGNED16& capacity = Out(length);
  const UNSIGNED16 given = capacity;
  // The length travels in 16 bits. A value above 65534 bytes is refused before *length is written,
  // as its size could not be reported correctly.
  if (value->size() > 0xFFFE) IceFail(ICE_INSUFFICIENT_BUFFER);
  capacity = static_cast<UNSIGNED16>(value->size());
  if (!buffer || given < value->size()) IceFail(ICE_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, value->data(), value->size());
  // Unlike CopyBytes, the terminator is a courtesy: a value of 4 bytes fits into a buffer of 4
  // without one, and gets one when 5 are given.
  if (given > value->size()) buffer[value->size()] = '\0';
}

}  // namespace

ICERESULT IsamDDCreate(const char* path, ICEHANDLE* connection) {
  return IceGuard([&] {
    if (!path || !SameText(ExtractFileExt(path), ".add")) IceFail(ICE_INVALID_ARGUMENT, "(dictionary path)");
    // Checked before anything is created. The dictionary object made next lives only inside its
    // braces and is gone before the connection opens the same path.
    Out(connection);
    { IceDictionary created(FileIgnoringCase(NativePath(path)), true); }
    *connection = AddIceObject(std::make_unique<IceConnection>(path));
  });
}

ICERESULT IsamDDAddTable(ICEHANDLE connection, const char* name, const char* file, UNSIGNED16 tableType) {
  return IceGuard([&] {
    IceDictionaryTable t{name ? name : "", file ? file : "", tableType};
    // Stored with the real type, so the entry does not depend on what the default means to a later
    // reader.
    if (t.TableType == ICE_DEFAULT) t.TableType = ICE_IDT;
    DictionaryOf(connection).AddTable(t);
  });
}

ICERESULT IsamDDCreateUser(ICEHANDLE connection, const char* user, const char* password) {
  return IceGuard([&] { DictionaryOf(connection).AddUser(user ? user : "", password ? password : ""); });
}

ICERESULT IsamDDSetTableProperty(ICEHANDLE connection, const char* table, UNSIGNED16 property, const char* value,
                                 UNSIGNED16 length) {
  return IceGuard([&] {
    DictionaryOf(connection).SetTableProperty(table ? table : "", property, PropertyValue(value, length));
  });
}

ICERESULT IsamDDGetTableProperty(ICEHANDLE connection, const char* table, UNSIGNED16 property, char* value,
                                 UNSIGNED16* length) {
  return IceGuard([&] { CopyProperty(DictionaryOf(connection).TableProperty(table ? table : "", property), value, length); });
}

ICERESULT IsamDDSetUserProperty(ICEHANDLE connection, const char* user, UNSIGNED16 property, const char* value,
                                UNSIGNED16 length) {
  return IceGuard([&] {
    DictionaryOf(connection).SetUserProperty(user ? user : "", property, PropertyValue(value, length));
  });
}

ICERESULT IsamDDGetUserProperty(ICEHANDLE connection, const char* user, UNSIGNED16 property, char* value,
                                UNSIGNED16* length) {
  return IceGuard([&] { CopyProperty(DictionaryOf(connection).UserProperty(user ? user : "", property), value, length); });
}

ICERESULT IsamDDFindFirstObject(ICEHANDLE connection, UNSIGNED16 objectType, const char* parent, char* name,
                                UNSIGNED16* length, ICEHANDLE* search) {
  return IceGuard([&] {
    IceDictionary& dd = DictionaryOf(connection);
    // Cleared at the start, so that a caller who ignores a failure of the search holds no stale
    // handle.
    Out(search) = 0;
    if (parent && *parent) IceFail(ICE_INVALID_ARGUMENT, "(parent object)");
    std::vector<std::pair<AnsiString, AnsiString>> names;
    // Other object types leave the list empty, and the call then ends with ICE_NO_MORE_OBJECTS
    // instead of an argument error.
    if (objectType == ICE_DD_TABLE_OBJECT)
      for (AnsiString& n : dd.TableNames()) names.emplace_back(std::move(n), AnsiString());
    *search = StartSearch(connection, std::move(names), ICE_NO_MORE_OBJECTS);
    // The handle is already stored. If the first name does not fit the buffer, the call fails but
    // the search stays open: IsamDDFindNextObject offers that name again, and the caller still has
    // to close the search.
    NextName(IceObjectOf<IceSearch>(*search), name, length);
  });
}

ICERESULT IsamDDFindNextObject(ICEHANDLE connection, ICEHANDLE search, char* name, UNSIGNED16* length) {
  return IceGuard([&] { NextName(SearchOf(connection, search), name, length); });
}

ICERESULT IsamDDFindClose(ICEHANDLE connection, ICEHANDLE search) {
  return IceGuard([&] {
    // Refuses a search that belongs to another connection before it is removed.
    SearchOf(connection, search);
    RemoveIceObject(search);
  });
}

// --- table searches ---

namespace {

// The tables of a search: the dictionary's (empty pattern on a dictionary connection), or the files that
// match the pattern's mask, by name; each with its file.
std::vector<std::pair<AnsiString, AnsiString>> TablesMatching(ICEHANDLE connection, const char* pattern) {
  IceConnection& c = ConnectionOf(connection);
  std::vector<std::pair<AnsiString, AnsiString>> tables;
  // An empty pattern means something only where a dictionary lists the tables. With a pattern,
  // files on disk are searched even on a dictionary connection.
  if (c.Dictionary() && (!pattern || !*pattern)) {
    for (const AnsiString& name : c.Dictionary()->TableNames()) tables.emplace_back(name, c.TableFile(name, ICE_DEFAULT));
    return tables;
  }
  if (!pattern || !*pattern) IceFail(ICE_INVALID_ARGUMENT, "(no table pattern)");
  const AnsiString path = NativePath(pattern);
  TSearchRec rec;
  // FindFirst and FindNext return 0 as long as there is a file. The names come without their
  // directory, so it is put back in front from the pattern.
  for (Integer rc = FindFirst(path, 0, rec); rc == 0; rc = FindNext(rec))
    tables.emplace_back(rec.Name, ExtractFilePath(path) + rec.Name);
  FindClose(rec);
  // The directory gives files in no particular order; sorting by name makes the search repeatable.
  // Names from the dictionary are returned above in the dictionary's own order.
  std::sort(tables.begin(), tables.end());
  return tables;
}

}  // namespace

ICERESULT IsamFindFirstTable(ICEHANDLE connection, const char* pattern, char* name, UNSIGNED16* length,
                             ICEHANDLE* search) {
  return IceGuard([&] {
    Out(search) = 0;
    *search = StartSearch(connection, TablesMatching(connection, pattern), ICE_NO_MORE_TABLES);
    NextName(IceObjectOf<IceSearch>(*search), name, length);
  });
}

ICERESULT IsamFindNextTable(ICEHANDLE connection, ICEHANDLE search, char* name, UNSIGNED16* length) {
  return IceGuard([&] { NextName(SearchOf(connection, search), name, length); });
}

ICERESULT IsamFindFirstTable62(ICEHANDLE connection, const char* pattern, char* name, UNSIGNED16* length, char* file,
                               UNSIGNED16* fileLength, ICEHANDLE* search) {
  return IceGuard([&] {
    Out(search) = 0;
    *search = StartSearch(connection, TablesMatching(connection, pattern), ICE_NO_MORE_TABLES);
    NextName(IceObjectOf<IceSearch>(*search), name, length, file, fileLength);
  });
}

ICERESULT IsamFindNextTable62(ICEHANDLE connection, ICEHANDLE search, char* name, UNSIGNED16* length, char* file,
                              UNSIGNED16* fileLength) {
  return IceGuard([&] { NextName(SearchOf(connection, search), name, length, file, fileLength); });
}

// Both kinds of search are the same IceSearch object, so one close serves them.
ICERESULT IsamFindClose(ICEHANDLE connection, ICEHANDLE search) { return IsamDDFindClose(connection, search); }

// --- the local server ---

ICERESULT IsamIsTableEncrypted(ICEHANDLE table, UNSIGNED16* encrypted) {
  return IceGuard([&] {
    TableOf(table);
    Out(encrypted) = 0;
  });
}

ICERESULT IsamIsEncryptionEnabled(ICEHANDLE table, UNSIGNED16* enabled) {
  return IceGuard([&] {
    TableOf(table);
    Out(enabled) = 0;
  });
}

ICERESULT IsamEnableEncryption(ICEHANDLE table, const char*) {
  return IceGuard([&] {
    // A wrong handle is reported as such; a good one always ends in the refusal below, in keeping
    // with the two queries above that answer 0.
    TableOf(table);
    IceFail(ICE_INVALID_ARGUMENT, "(no encryption)");
  });
}

ICERESULT IsamGetVersion(UNSIGNED32* major, UNSIGNED32* minor, char* letter, char* description, UNSIGNED16* length) {
  return IceGuard([&] {
    Out(major) = 1;
    Out(minor) = 0;
    Out(letter) = ' ';
    IceCopyText("ISAM client engine", description, length);
  });
}

ICERESULT IsamGetServerName(ICEHANDLE connection, char* name, UNSIGNED16* length) {
  return IceGuard([&] {
    ConnectionOf(connection);
    char host[256] = {};
    // One byte less than the buffer is offered, and the buffer starts zeroed, because gethostname
    // need not terminate a name it has to cut.
    if (gethostname(host, sizeof host - 1) != 0) IceFail(ICE_SERVER_NOT_AVAILABLE, std::strerror(errno));
    IceCopyText(host, name, length);
  });
}

ICERESULT IsamGetServerTime(ICEHANDLE connection, char* date, UNSIGNED16* length, UNSIGNED32* milliseconds) {
  return IceGuard([&] {
    ConnectionOf(connection);
    // The clock is read once and both halves are taken from it, so date and time cannot fall on
    // different sides of midnight.
    const TDateTime now = Now();
    Word y, m, d, h, n, sec, ms;
    DecodeDate(now, y, m, d);
    DecodeTime(now, h, n, sec, ms);
    // Milliseconds since midnight: 13:45:30.250 gives ((13 * 60 + 45) * 60 + 30) * 1000 + 250 =
    // 49530250.
    Out(milliseconds) = ((h * 60u + n) * 60u + sec) * 1000u + ms;
    char text[32];
    std::snprintf(text, sizeof text, "%02u.%02u.%04u", unsigned(d), unsigned(m), unsigned(y));
    IceCopyText(text, date, length);
  });
}

ICERESULT IsamGetNumActiveLinks(ICEHANDLE connection, UNSIGNED16* count) {
  return IceGuard([&] {
    ConnectionOf(connection);
    Out(count) = 0;
  });
}

ICERESULT IsamGetActiveLinkInfo(ICEHANDLE connection, UNSIGNED16 index, char*, UNSIGNED16*) {
  return IceGuard([&] {
    ConnectionOf(connection);
    // The number of links is always reported as 0, so no index is valid.
    IceFail(ICE_INVALID_ARGUMENT, "(no link " + std::to_string(index) + ")");
  });
}

ICERESULT IsamCloseCachedTables(ICEHANDLE connection) {
  return IceGuard([&] { ConnectionOf(connection); });
}

ICERESULT IsamConvertDateToJulian(const char* date, UNSIGNED16 length, double* julian) {
  return IceGuard([&] {
    // With a null date the length is replaced by 0, so the view never covers memory that is not
    // there. This call and IsamConvertStringToJulian use different parsers; the latter shares its
    // one with text given to date fields.
    const Int64 j = IceJulianOfText(std::string_view(date ? date : "", date ? length : 0));
    if (j == 0) IceFail(ICE_INVALID_ARGUMENT, "(date)");
    Out(julian) = static_cast<double>(j);
  });
}

ICERESULT IsamConvertStringToJulian(const char* text, UNSIGNED16 length, double* julian) {
  return IceGuard([&] {
    const Integer j = JulianFromDateText(std::string_view(text ? text : "", text ? length : 0));
    if (j == 0) IceFail(ICE_INVALID_ARGUMENT, "(date)");
    Out(julian) = j;
  });
}

ICERESULT IsamConvertJulianToString(double julian, char* text, UNSIGNED16* length) {
  // The cast drops a fraction of a day: 2460000.7 is shown as day 2460000.
  return IceGuard([&] { IceCopyText(DateTextFromJulian(static_cast<Integer>(julian)), text, length); });
}

// --- index orders ---

ICERESULT IsamCreateIndex61(ICEHANDLE table, const char* fileName, const char* tag, const char* expression,
                            const char* condition, const char* whileExpr, UNSIGNED32 options, UNSIGNED32 pageSize,
                            ICEHANDLE* index) {
  return IceGuard([&] {
    IceTable& t = IceObjectOf<IceTable>(table);
    if (!expression || !*expression) IceFail(ICE_INVALID_ARGUMENT, "(no key expression)");
    // Only the file's name is kept; a directory given by the caller is dropped.
    const AnsiString file = fileName && *fileName ? ExtractFileName(NativePath(fileName)) : AnsiString();
    IceOrderDef def;
    // Without a tag the order is named after the file: "ord1.ntx" gives "ORD1".
    def.Name = tag && *tag ? AnsiString(tag) : UpperCase(ChangeFileExt(file, ""));
    def.Expr = expression;
    def.Cond = condition ? condition : "";
    def.Flags = options;
    // An order with a tag records no file of its own, which IsamGetIndexFilename takes as "in the
    // table's index file". Without a tag the file name is recorded, and ".ntx" is added if it has
    // no extension: "ord1" becomes "ord1.ntx", while "ord1.idx" stays.
    def.File = tag && *tag ? AnsiString() : file.empty() || !ExtractFileExt(file).empty() ? file : file + ".ntx";
    // An order of the same name is about to be replaced. Its handles hold a pointer to the old
    // order, so they are removed before CreateOrder runs; a caller's old handle is invalid
    // afterwards.
    if (IceOrder* old = t.FindOrder(def.Name))
      for (ICEHANDLE h : IndexHandlesOf(table))
        if (IceObjectOf<IceIndexHandle>(h).Order == old) RemoveIceObject(h);
    IceOrder& order = t.CreateOrder(std::move(def));
    const ICEHANDLE h = IndexHandleOf(table, order);
    if (index) *index = h;
  });
}

ICERESULT IsamOpenIndex(ICEHANDLE table, const char* name, ICEHANDLE* indexes, UNSIGNED16* count) {
  return IceGuard([&] {
    if (!name) IceFail(ICE_INVALID_ARGUMENT, "(no index file)");
    const auto opened = IceObjectOf<IceTable>(table).OpenIndexFile(name);
    std::vector<ICEHANDLE> handles;
    // Handles are made for all opened orders before the caller's array is looked at, so a call
    // without `count` succeeds as well and the handles can be asked for later.
    for (IceOrder* order : opened) handles.push_back(IndexHandleOf(table, *order));
    if (!count) return;
    const UNSIGNED16 room = *count;
    *count = static_cast<UNSIGNED16>(handles.size());
    // The orders stay open on this failure and *count already holds their number;
    // IsamGetAllIndexes can fetch the handles then. Nothing is copied in part.
    if (!indexes || handles.size() > room) IceFail(ICE_INSUFFICIENT_BUFFER);
    std::copy(handles.begin(), handles.end(), indexes);
  });
}

ICERESULT IsamCloseIndex(ICEHANDLE index) {
  return IceGuard([&] {
    const Cursor c = CursorOf(index);
    if (!c.order) IceFail(ICE_INVALID_HANDLE, "(no index order)");
    // Closed before the handle is removed, so a failure here leaves the handle in place.
    c.table.CloseOrder(*c.order);
    RemoveIceObject(index);
  });
}

ICERESULT IsamGetIndexHandle(ICEHANDLE table, const char* name, ICEHANDLE* index) {
  return IceGuard([&] {
    IceOrder* order = IceObjectOf<IceTable>(table).FindOrder(name ? name : "");
    if (!order) IceFail(ICE_INVALID_ARGUMENT, AnsiString("(no index order ") + (name ? name : "") + ")");
    Out(index) = IndexHandleOf(table, *order);
  });
}

ICERESULT IsamGetNumIndexes(ICEHANDLE table, UNSIGNED16* count) {
  return IceGuard([&] { Out(count) = static_cast<UNSIGNED16>(TableOf(table).OpenOrders().size()); });
}

ICERESULT IsamGetAllIndexes(ICEHANDLE table, ICEHANDLE* indexes, UNSIGNED16* count) {
  return IceGuard([&] {
    // An index handle will do as well; the handles given out below are made on the table's handle,
    // never on the index's.
    const Cursor c = CursorOf(table);
    const auto orders = c.table.OpenOrders();
    UNSIGNED16& room = Out(count);
    const UNSIGNED16 given = room;
    room = static_cast<UNSIGNED16>(orders.size());
    // Fills what fits and fails afterwards if something was left over: with 5 orders and room for
    // 3 the caller gets three handles, a count of 5 and ICE_INSUFFICIENT_BUFFER.
    for (std::size_t i = 0; i < orders.size() && i < given && indexes; ++i)
      indexes[i] = IndexHandleOf(c.tableHandle, *orders[i]);
    if (orders.size() > given || (!indexes && !orders.empty())) IceFail(ICE_INSUFFICIENT_BUFFER);
  });
}

ICERESULT IsamGetIndexName(ICEHANDLE index, char* name, UNSIGNED16* length) {
  return IndexText(index, name, length, [](const IceOrderDef& d) { return d.Name; });
}

ICERESULT IsamGetIndexExpr(ICEHANDLE index, char* expression, UNSIGNED16* length) {
  return IndexText(index, expression, length, [](const IceOrderDef& d) { return d.Expr; });
}

ICERESULT IsamGetIndexCondition(ICEHANDLE index, char* condition, UNSIGNED16* length) {
  return IndexText(index, condition, length, [](const IceOrderDef& d) { return d.Cond; });
}

ICERESULT IsamGetIndexFilename(ICEHANDLE index, UNSIGNED16 mode, char* name, UNSIGNED16* length) {
  return IceGuard([&] {
    const Cursor c = CursorOf(index);
    if (!c.order) IceFail(ICE_INVALID_HANDLE, "(no index order)");
    const AnsiString table = c.table.File();
    const AnsiString own = c.order->Def().File;
    // An order without a file of its own lies in the index file named after the table, whose
    // extension depends on the table type.
    const AnsiString file = own.empty() ? ChangeFileExt(ExtractFileName(table), c.table.TableType() == ICE_IDT ? ".adi" : ".cdx")
                                        : own;
    // For a tagged order of /data/cust.adt of type ICE_IDT, mode 1 gives "cust", mode 2
    // "cust.adi", and any other mode "/data/cust.adi".
    const AnsiString text = mode == 1 ? ChangeFileExt(file, "") : mode == 2 ? file : ExtractFilePath(table) + file;
    IceCopyText(text, name, length);
  });
}

ICERESULT IsamGetIndexFlags(ICEHANDLE index, UNSIGNED32* flags) {
  return IceGuard([&] { Out(flags) = OrderOf(index).Def().Flags; });
}

ICERESULT IsamGetIndexPageSize(ICEHANDLE index, UNSIGNED32* size) {
  return IceGuard([&] {
    OrderOf(index);
    Out(size) = 512;
  });
}

ICERESULT IsamIsIndexDescending(ICEHANDLE index, UNSIGNED16* descending) {
  return IndexFlag(index, descending, [](const IceOrderDef& d) { return (d.Flags & ICE_DESCENDING) != 0; });
}

ICERESULT IsamIsIndexUnique(ICEHANDLE index, UNSIGNED16* unique) {
  return IndexFlag(index, unique, [](const IceOrderDef& d) { return (d.Flags & ICE_UNIQUE) != 0; });
}

ICERESULT IsamIsIndexPrimaryKey(ICEHANDLE index, UNSIGNED16* primary) {
  return IceGuard([&] {
    const Cursor c = CursorOf(index);
    if (!c.order) IceFail(ICE_INVALID_HANDLE, "(no index order)");
    const IceDictionary* dd = ConnectionOf(c.table.ConnectionHandle()).Dictionary();
    // The primary key is known only to the dictionary, as the name of an order. A table opened
    // outside one, or without that property, has none, and the answer is "no" rather than a
    // failure.
    const auto key = dd && !c.table.DictionaryName.empty()
                         ? dd->TableProperty(c.table.DictionaryName, ICE_DD_TABLE_PRIMARY_KEY)
                         : std::nullopt;
    Out(primary) = Flag(key && AnsiSameText(*key, c.order->Def().Name));
  });
}

ICERESULT IsamIsIndexCustom(ICEHANDLE index, UNSIGNED16* custom) {
  return IceGuard([&] {
    const bool is = OrderOf(index).Def().Flags & ICE_CUSTOM;
    Out(custom) = Flag(is);
    // The flag has been written by now: for an ordinary order the caller gets both ICE_FALSE and
    // this code, so the code alone must not be taken for a broken call.
    if (!is) IceFail(ICE_NOT_CUSTOM_INDEX);
  });
}

ICERESULT IsamGetNumSegments(ICEHANDLE index, UNSIGNED16* count) {
  return IceGuard([&] { Out(count) = static_cast<UNSIGNED16>(OrderOf(index).Segments().size()); });
}

ICERESULT IsamGetSegmentFieldname(ICEHANDLE index, UNSIGNED16 segment, char* name, UNSIGNED16* length) {
  return IceGuard([&] {
    const auto& segments = OrderOf(index).Segments();
    // Segments are numbered from 1.
    if (segment < 1 || segment > segments.size())
      IceFail(ICE_INVALID_ARGUMENT, "(segment " + std::to_string(segment) + ")");
    IceCopyText(segments[segment - 1], name, length);
  });
}

ICERESULT IsamGetKeyLength(ICEHANDLE index, UNSIGNED16* length) {
  return IceGuard([&] { Out(length) = OrderOf(index).KeyLength(); });
}

ICERESULT IsamInitRawKey(ICEHANDLE index) {
  return IceGuard([&] {
    const Cursor c = CursorOf(index);
    // Starts a key with all fields empty and drops one begun earlier. From here on the setters
    // used with this index write to the key record. The record belongs to the order, so all
    // handles of the order share it.
    OrderOf(index).KeyRecord = EmptyRecord(c.table);
    OrderOf(index).KeySet.clear();
  });
}

ICERESULT IsamBuildRawKey(ICEHANDLE index, char* key, UNSIGNED16* length) {
  return IceGuard([&] {
    const Cursor c = CursorOf(index);
    IceOrder& order = OrderOf(index);
    if (!order.KeyRecord) IceFail(ICE_INVALID_ARGUMENT, "(no raw key started)");
    // Taken out and reset before the key is computed, which ends the building whatever happens
    // next. After a failure, such as too small a buffer, the caller has to start again with
    // IsamInitRawKey.
    const std::string record = std::move(*order.KeyRecord);
    order.KeyRecord.reset();
    // Evaluates the order's key expression on the key record in place of a table record. Blob
    // fields are read as empty, since SetKeyBytes does not check their bytes.
    std::string bytes = order.KeyOfAny([&](std::size_t i) {
      const IceField& f = c.table.Field(i);
      return IsBlobType(f.Type) ? IceValue() : DecodeRaw(f, c.table.TableType(), record.data());
    });
    // Cuts the key behind the part that was set, so that "Sm" in a name field seeks by those two
    // letters and not by "Sm" followed by blanks. With nothing in KeySet the full key is kept.
    if (!order.KeySet.empty()) bytes.resize(std::min(bytes.size(), SetKeyLength(c.table, order)));
    UNSIGNED16& room = Out(length);
    const UNSIGNED16 given = room;
    room = static_cast<UNSIGNED16>(bytes.size());
    if (!key || bytes.size() > given) IceFail(ICE_INSUFFICIENT_BUFFER);
    std::memcpy(key, bytes.data(), bytes.size());
  });
}

// Changes the key in place to its next or previous neighbour of the same length, treating the
// bytes as one big unsigned number with the last byte lowest.
ICERESULT IsamStepIndexKey(ICEHANDLE index, char* key, UNSIGNED16 length, std::int16_t direction) {
  return IceGuard([&] {
    OrderOf(index);
    if (!key || length == 0 || (direction != 1 && direction != -1)) IceFail(ICE_INVALID_ARGUMENT, "(key step)");
    auto* bytes = reinterpret_cast<unsigned char*>(key);
    for (int i = length - 1; i >= 0; --i) {
      const unsigned char edge = direction > 0 ? 0xFF : 0x00;
      // A byte at its edge wraps and the step carries to the byte before it: upwards 41 FF becomes
      // 42 00, downwards 42 00 becomes 41 FF. Any other byte takes the step and ends the loop.
      if (bytes[i] != edge) {
        bytes[i] = static_cast<unsigned char>(bytes[i] + direction);
        return;
      }
      bytes[i] = static_cast<unsigned char>(0xFF - edge);
    }
    // All bytes were at the edge, so there is no neighbour of this length. The buffer has been
    // wrapped by then: FF FF has become 00 00.
    IceFail(ICE_INVALID_ARGUMENT, "(no further key)");
  });
}

ICERESULT IsamSeek(ICEHANDLE index, const char* key, UNSIGNED16 length, UNSIGNED16 keyType, UNSIGNED16 seekType,
                   UNSIGNED16* found) {
  return IceGuard([&] {
    const Cursor c = CursorOf(index);
    IceOrder& order = OrderOf(index);
    if (seekType != 1 && seekType != 2) IceFail(ICE_INVALID_ARGUMENT, "(seek type " + std::to_string(seekType) + ")");
    // A key that is not found is no failure: the call succeeds and `found` tells the difference.
    // Passing null for `found` is allowed, unlike for most results here.
    const bool hit = c.table.Seek(order, KeyArgument(order, key, length, keyType), seekType == 2);
    if (found) *found = Flag(hit);
  });
}

ICERESULT IsamSetScope(ICEHANDLE index, UNSIGNED16 which, const char* key, UNSIGNED16 length, UNSIGNED16 keyType) {
  return IceGuard([&] {
    IceOrder& order = OrderOf(index);
    order.SetScope(which, KeyArgument(order, key, length, keyType));
  });
}

ICERESULT IsamGetScope(ICEHANDLE index, UNSIGNED16 which, char* key, UNSIGNED16* length) {
  return IceGuard([&] {
    const auto& scope = OrderOf(index).Scope(which);
    // An end of the range that was not set has its own code, so it cannot be mistaken for an empty
    // key.
    if (!scope) IceFail(ICE_NO_SCOPE);
    IceCopyText(*scope, key, length);
  });
}

ICERESULT IsamClearScope(ICEHANDLE index, UNSIGNED16 which) {
  return IceGuard([&] { OrderOf(index).ClearScope(which); });
}

ICERESULT IsamClearAllScopes(ICEHANDLE table) {
  return IceGuard([&] {
    // Goes through both ends of all open orders, whichever handle of the table was given, and
    // calls ClearScope only where a scope is set.
    for (IceOrder* order : TableOf(table).OpenOrders())
      for (UNSIGNED16 which : {1, 2})
        if (order->Scope(which)) order->ClearScope(which);
  });
}

ICERESULT IsamGetKeyNum(ICEHANDLE index, UNSIGNED16 mode, UNSIGNED32* number) {
  return IceGuard([&] {
    const Cursor c = CursorOf(index);
    // On a table handle the position is the record number, as there are no keys to count.
    Out(number) = static_cast<UNSIGNED32>(c.order ? c.table.KeyNumber(*c.order) : c.table.RecordNumber());
  });
}

ICERESULT IsamGetRelKeyPos(ICEHANDLE index, double* position) {
  return IceGuard([&] {
    const Cursor c = CursorOf(index);
    // A table handle fails with a code of its own here and not as an invalid handle, while setting
    // the position refuses it through OrderOf.
    if (!c.order) IceFail(ICE_NO_KEY_POSITION);
    Out(position) = c.table.RelativePosition(*c.order);
  });
}

ICERESULT IsamSetRelKeyPos(ICEHANDLE index, double position) {
  return IceGuard([&] {
    const Cursor c = CursorOf(index);
    c.table.GotoRelativePosition(OrderOf(index), position);
  });
}

ICERESULT IsamIsRecordVisible(ICEHANDLE cursor, UNSIGNED16* visible) {
  return IceGuard([&] {
    const Cursor c = CursorOf(cursor);
    const bool is = c.table.IsVisible(c.order);
    // Written before the failure below: an invisible record gives both ICE_FALSE and
    // ICE_NO_CURRENT_RECORD.
    if (visible) *visible = Flag(is);
    if (!is) IceFail(ICE_NO_CURRENT_RECORD);
  });
}

// --- filters and expressions ---

ICERESULT IsamSetFilter(ICEHANDLE table, const char* expression) {
  // The flag chooses between two filters the table keeps side by side: false for the plain one,
  // true for the one of the AOF calls. Setting, reading and clearing must use the same flag.
  return IceGuard([&] { TableOf(table).SetFilter(expression ? expression : "", false); });
}

namespace {

ICERESULT FilterText(ICEHANDLE table, bool optimized, char* expression, UNSIGNED16* length) {
  return IceGuard([&] {
    const auto& filter = TableOf(table).Filter(optimized);
    if (!filter) IceFail(ICE_NO_FILTER);
    IceCopyText(filter->Text(), expression, length);
  });
}

}  // namespace

ICERESULT IsamGetFilter(ICEHANDLE table, char* expression, UNSIGNED16* length) {
  return FilterText(table, false, expression, length);
}

ICERESULT IsamClearFilter(ICEHANDLE table) { return IceGuard([&] { TableOf(table).ClearFilter(false); }); }

ICERESULT IsamSetAOF(ICEHANDLE table, const char* expression, UNSIGNED16 options) {
  return IceGuard([&] { TableOf(table).SetFilter(expression ? expression : "", true); });
}

ICERESULT IsamGetAOF(ICEHANDLE table, char* expression, UNSIGNED16* length) {
  return FilterText(table, true, expression, length);
}

ICERESULT IsamClearAOF(ICEHANDLE table) { return IceGuard([&] { TableOf(table).ClearFilter(true); }); }

ICERESULT IsamSetExact22(ICEHANDLE table, UNSIGNED16 exact) {
  return IceGuard([&] { TableOf(table).SetExact(exact != 0); });
}

ICERESULT IsamGetExact22(ICEHANDLE table, UNSIGNED16* exact) {
  return IceGuard([&] { Out(exact) = Flag(TableOf(table).Exact()); });
}

ICERESULT IsamEvalLogicalExpr(ICEHANDLE table, const char* expression, UNSIGNED16* result) {
  return IceGuard([&] {
    IceTable& t = TableOf(table);
    // Parsed by the table, so the expression is read in its terms; nothing is kept, and the
    // table's filters are not changed.
    const IceExpr expr = t.Parse(expression ? expression : "");
    Out(result) = Flag(t.Evaluate(expr));
  });
}

ICERESULT IsamExpressionLongToShort(ICEHANDLE table, const char* expression, char* result, UNSIGNED16* length) {
  return IceGuard([&] {
    TableOf(table);
    // Both directions hand the expression back unchanged.
    IceCopyText(expression ? expression : "", result, length);
  });
}

ICERESULT IsamExpressionShortToLong(ICEHANDLE table, const char* expression, char* result, UNSIGNED16* length) {
  return IsamExpressionLongToShort(table, expression, result, length);
}

// --- bookmarks ---

ICERESULT IsamGetBookmark(ICEHANDLE cursor, UNSIGNED32* bookmark) {
  return IceGuard([&] {
    IceTable& t = TableOf(cursor);
    t.Record();  // fails without a current record
    // A bookmark is just the record number, so one taken through an index handle also works
    // through the table's handle and its other orders.
    Out(bookmark) = static_cast<UNSIGNED32>(t.RecordNumber());
  });
}

ICERESULT IsamGetBookmark60(ICEHANDLE cursor, char* bookmark, UNSIGNED32* length) {
  return IceGuard([&] {
    IceTable& t = TableOf(cursor);
    t.Record();
    const auto recno = static_cast<UNSIGNED32>(t.RecordNumber());
    // The same number as four bytes in the machine's own byte order, without a terminator;
    // IsamGetBookmarkLength reports this size.
    CopyBytes(std::string_view(reinterpret_cast<const char*>(&recno), sizeof recno), bookmark, length, false);
  });
}

ICERESULT IsamGetBookmarkLength(ICEHANDLE cursor, UNSIGNED32* length) {
  return IceGuard([&] {
    TableOf(cursor);
    Out(length) = sizeof(UNSIGNED32);
  });
}

ICERESULT IsamGotoBookmark(ICEHANDLE cursor, UNSIGNED32 bookmark) {
  return IceGuard([&] { TableOf(cursor).GotoRecord(bookmark); });
}

ICERESULT IsamCompareBookmarks(ICEHANDLE cursor, UNSIGNED32 first, UNSIGNED32 second, std::int32_t* result) {
  return IceGuard([&] {
    const Cursor c = CursorOf(cursor);
    std::string a, b;
    if (c.order) {
      // A record without a key in this order counts as having an empty key, which sorts before all
      // others.
      a = c.order->StoredKey(first).value_or(std::string());
      b = c.order->StoredKey(second).value_or(std::string());
    }
    const int byKey = a.compare(b);
    // Equal keys are told apart by record number; on a table handle both keys are empty, so the
    // record number alone decides. Only the sign has a meaning, not the size.
    const int order = byKey != 0 ? byKey : (first < second ? -1 : first > second ? 1 : 0);
    // With key "B" for record 3 and "A" for record 7, record 3 comes after 7; a descending order
    // turns that round, ties included.
    Out(result) = c.order && c.order->Descending() ? -order : order;
  });
}

ICERESULT IsamGetNullRecord(ICEHANDLE table, char* record, UNSIGNED32* length) {
  return IceGuard([&] { CopyBytes(EmptyRecord(TableOf(table)), record, length, false); });
}

// --- SQL ---

ICERESULT IsamCreateSQLStatement(ICEHANDLE connection, ICEHANDLE* statement) {
  return IceGuard([&] {
    IceConnection& c = ConnectionOf(connection);
    Out(statement) = AddIceObject(std::make_unique<IceStatement>(connection, c));
  });
}

ICERESULT IsamPrepareSQL(ICEHANDLE statement, const char* sql) {
  return IceGuard([&] { IceObjectOf<IceStatement>(statement).Prepare(sql ? sql : ""); });
}

ICERESULT IsamExecuteSQL(ICEHANDLE statement, ICEHANDLE* cursor) {
  return IceGuard([&] {
    IceStatement& s = IceObjectOf<IceStatement>(statement);
    // Cleared first, so a statement that fails or returns no rows leaves 0 and not an old handle.
    if (cursor) *cursor = 0;
    IceQueryResult result = s.Execute();
    // No file means the statement produced no rows to walk through; that is a success with cursor
    // 0.
    if (result.File.empty()) return;
    // Without live rows the result is a static cursor and cannot be written. With live rows the
    // cursor is open on a real table and can be written unless the statement was set to read-only.
    const UNSIGNED32 options =
        !result.LiveRows ? UNSIGNED32(ICE_READONLY | ICE_STATIC_CURSOR) : s.ReadOnly == 1 ? UNSIGNED32(ICE_READONLY) : 0u;
    auto t = std::make_unique<IceTable>(s.ConnectionHandle(), ConnectionOf(s.ConnectionHandle()), result.File, options);
    if (result.LiveRows) t->SetView(std::move(*result.LiveRows));
    const ICEHANDLE h = AddIceObject(std::move(t));
    // Noted even when the caller took no cursor, so that closing the statement can remove the
    // table.
    s.Cursors.push_back(h);
    if (cursor) *cursor = h;
  });
}

ICERESULT IsamExecuteSQLDirect(ICEHANDLE statement, const char* sql, ICEHANDLE* cursor) {
  const ICERESULT prepared = IsamPrepareSQL(statement, sql);
  // A statement that cannot be prepared is not executed, and the cursor argument is then left
  // untouched.
  return prepared != ICE_SUCCESS ? prepared : IsamExecuteSQL(statement, cursor);
}

ICERESULT IsamCloseSQLStatement(ICEHANDLE statement) {
  return IceGuard([&] {
    for (ICEHANDLE cursor : IceObjectOf<IceStatement>(statement).Cursors)
      if (FindIceObject(cursor)) {
        for (ICEHANDLE index : IndexHandlesOf(cursor)) RemoveIceObject(index);
        RemoveIceObject(cursor);
      }
    // Last, because the loop above walks a list that lives inside the statement.
    RemoveIceObject(statement);
  });
}

ICERESULT IsamStmtSetTableType(ICEHANDLE statement, UNSIGNED16 type) {
  return IceGuard([&] {
    if (type > ICE_IDT) IceFail(ICE_INVALID_ARGUMENT, "(table type " + std::to_string(type) + ")");
    IceObjectOf<IceStatement>(statement).TableType = type == ICE_DEFAULT ? UNSIGNED16(ICE_IDT) : type;
  });
}

namespace {

// Checks the statement's handle and nothing more: the options routed here are accepted, but their
// values are not stored.
ICERESULT KeepStatementOption(ICEHANDLE statement) {
  return IceGuard([&] { IceObjectOf<IceStatement>(statement); });
}

}  // namespace

ICERESULT IsamStmtSetTableCharType(ICEHANDLE statement, UNSIGNED16) { return KeepStatementOption(statement); }
ICERESULT IsamStmtSetTableLockType(ICEHANDLE statement, UNSIGNED16) { return KeepStatementOption(statement); }
ICERESULT IsamStmtSetTableRights(ICEHANDLE statement, UNSIGNED16) { return KeepStatementOption(statement); }
ICERESULT IsamStmtSetTableReadOnly(ICEHANDLE statement, UNSIGNED16 readOnly) {
  return IceGuard([&] {
    // Only 1 makes IsamExecuteSQL open live rows read-only; 2 leaves them writable.
    if (readOnly != 1 && readOnly != 2) IceFail(ICE_INVALID_ARGUMENT, "(read-only option " + std::to_string(readOnly) + ")");
    IceObjectOf<IceStatement>(statement).ReadOnly = readOnly;
  });
}
ICERESULT IsamStmtConstrainUpdates(ICEHANDLE statement, UNSIGNED16) { return KeepStatementOption(statement); }
ICERESULT IsamStmtReadAllColumns(ICEHANDLE statement, UNSIGNED16) { return KeepStatementOption(statement); }

ICERESULT IsamSqlPeekStatement(ICEHANDLE cursor, UNSIGNED16* live) {
  return IceGuard([&] { Out(live) = Flag(!(TableOf(cursor).Options() & ICE_STATIC_CURSOR)); });
}

ICERESULT IsamGetHandleType(ICEHANDLE handle, UNSIGNED16* type) {
  return IceGuard([&] {
    // The kinds are 1 for a connection, 2 for a table, 3 for an index order, 4 for a statement and
    // 5 for a query's cursor, that is, a table that is static or shows a view.
    IceObject* object = FindIceObject(handle);
    if (dynamic_cast<IceConnection*>(object)) Out(type) = 1;
    else if (auto* t = dynamic_cast<IceTable*>(object)) Out(type) = (t->Options() & ICE_STATIC_CURSOR) || t->IsView() ? 5 : 2;
    else if (dynamic_cast<IceIndexHandle*>(object)) Out(type) = 3;
    else if (dynamic_cast<IceStatement*>(object)) Out(type) = 4;
    else IceFail(ICE_INVALID_HANDLE);
  });
}

ICERESULT IsamSetString(ICEHANDLE handle, ICEFIELD field, const char* text, UNSIGNED32 length) {
  return IceGuard([&] {
    // Null is accepted together with length 0 and stands for an empty text, which SetValue turns
    // into an empty value for fields that do not hold text.
    if (!text && length) IceFail(ICE_INVALID_ARGUMENT, "(no buffer)");
    SetValue(handle, field, std::string(text ? text : "", length));
  });
}

ICERESULT IsamSetDouble(ICEHANDLE handle, ICEFIELD field, double value) {
  return IceGuard([&] { SetValue(handle, field, value); });
}

ICERESULT IsamSetLogical(ICEHANDLE handle, ICEFIELD field, UNSIGNED16 value) {
  // Any value other than 0 is stored as 1, so the field never holds a third state.
  return IceGuard([&] { SetValue(handle, field, Int64(value ? 1 : 0)); });
}

ICERESULT IsamSetJulian(ICEHANDLE handle, ICEFIELD field, std::int32_t julian) {
  // Day 0 clears the field, matching the rule that 0 is no date when text is parsed.
  return IceGuard([&] { SetValue(handle, field, julian == 0 ? IceValue() : IceValue(Int64(julian))); });
}

ICERESULT IsamSetMilliseconds(ICEHANDLE handle, ICEFIELD field, std::int32_t milliseconds) {
  return IceGuard([&] {
    // A day has 24 * 60 * 60 * 1000 = 86400000 milliseconds, so 86399999 is the last one allowed.
    if (milliseconds < 0 || milliseconds >= 86400000) IceFail(ICE_INVALID_ARGUMENT, "(milliseconds)");
    SetValue(handle, field, Int64(milliseconds));
  });
}

ICERESULT IsamSetTimeStampRaw(ICEHANDLE handle, ICEFIELD field, const char* bytes, UNSIGNED32 length) {
  return IceGuard([&] {
    if (!bytes || length < 8) IceFail(ICE_INVALID_ARGUMENT, "(timestamp)");
    std::int32_t day = 0, ms = 0;
    // Two 32-bit numbers in the machine's byte order, the day first; memcpy is used because the
    // caller's buffer need not be aligned.
    std::memcpy(&day, bytes, 4);
    std::memcpy(&ms, bytes + 4, 4);
    if (ms < 0 || ms >= 86400000) IceFail(ICE_INVALID_ARGUMENT, "(timestamp)");
    // Day and time are joined into one count of milliseconds: day 2460000 and 1000 ms give
    // 212544000001000. The day is widened before the multiplication, which would overflow 32 bits.
    // With day 0 the time is ignored and the field is emptied.
    SetValue(handle, field, day == 0 ? IceValue() : IceValue(Int64(day) * 86400000 + ms));
  });
}

ICERESULT IsamSetBinary(ICEHANDLE handle, ICEFIELD field, UNSIGNED16 type, UNSIGNED32 total, UNSIGNED32 offset,
                        const char* bytes, UNSIGNED32 length) {
  return IceGuard([&] {
    // The value must come in one piece: a later offset, or a part shorter than the total, is
    // refused and not collected.
    if (offset != 0 || length != total || (!bytes && length)) IceFail(ICE_INVALID_ARGUMENT, "(binary value)");
    // The last argument keeps the bytes from being parsed, cut or converted; for a field that
    // holds numbers SetValue refuses them.
    SetValue(handle, field, std::string(bytes ? bytes : "", length), true);
  });
}

}  // namespace qz
