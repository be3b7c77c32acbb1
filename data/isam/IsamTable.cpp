#include "data/isam/IsamTable.h"

#include "platform/ice/Ice.h"
#include "platform/rtl/Files.h"

namespace qz {

namespace {

[[noreturn]] void Refuse(TComponent* dataSet, const AnsiString& message) {
  throw EISAMDatabaseError(dataSet, message, ISAM_CLASS_ERROR);
}

}  // namespace

void TIsamTable::SetTableName(const AnsiString& value) {
  CheckInactive();
  SetTableNameValue(value);
}

AnsiString TIsamTable::TableFilePath() {
  AnsiString path = DatabasePath() + "\\" + TableName();
  if (ExtractFileExt(NativePath(TableName())).empty()) path += TableType() == ttIsamIDT || TableType() == ttIsamDefault ? ".idt" : ".dbf";
  return path;
}

bool TIsamTable::Exists() {
  if (Active()) return true;
  return !TableName().empty() && FileExists(NativePath(TableFilePath()));
}

ICEHANDLE TIsamTable::ConnectionHandle(AnsiString& name) {
  const AnsiString folder = DatabasePath();
  const auto nameFor = [&](bool dictionary) { return dictionary ? TableName() : folder + "\\" + TableName(); };
  if (TIsamConnection* c = IsamConnection()) {
    if (!c->IsConnected()) c->Connect();
    name = nameFor(c->IsDictionaryConnection());
    return c->ConnectionHandle();
  }
  name = nameFor(false);
  TDynamicConnList& cache = TDynamicConnList::Instance();
  const ICEHANDLE found = cache.Find(folder);
  return found != 0 ? found : cache.Add(folder);
}

ICEHANDLE TIsamTable::OpenCursorHandle() {
  if (TableName().empty()) Refuse(this, "Missing TableName property");
  UNSIGNED32 options = (Exclusive ? UNSIGNED32{ICE_EXCLUSIVE} : 0u) | (ReadOnly ? UNSIGNED32{ICE_READONLY} : 0u);
  if (IsamConnection() && IsamConnection()->ReadOnly) {
    options |= ICE_READONLY;
    if (!ComponentState().Contains(csDesigning)) ReadOnly = true;
  }
  const TIsamTableOptions& o = IsamTableOptions();
  const UNSIGNED16 lockType = o.IsamLockType == Proprietary ? ICE_PROPRIETARY_LOCKING : ICE_COMPATIBLE_LOCKING;
  const UNSIGNED16 charType = o.IsamCharType == OEM ? ICE_OEM : ICE_ANSI;
  const UNSIGNED16 rights = o.IsamRightsCheck ? ICE_CHECKRIGHTS : ICE_IGNORERIGHTS;
  if (DatabasePath().empty())
    Refuse(this, "One of the DatabaseName property or the IsamConnection property must have a value.");
  AnsiString name;
  const ICEHANDLE connection = ConnectionHandle(name);
  if (connection == 0) Refuse(this, "Internal Error: invalid connection handle.");
  const bool dictionary = IsamConnection() && IsamConnection()->IsDictionaryConnection();
  ICEHANDLE table = 0;
  UNSIGNED32 result = IsamOpenTable(connection, name.c_str(), nullptr, dictionary ? UNSIGNED16{ICE_DEFAULT} : EngineTableType(),
                                    charType, lockType, rights, options, &table);
  if (dictionary && result == ICE_TABLE_NOT_IN_DICTIONARY)
    result = IsamOpenTable(connection, (DatabasePath() + "\\" + TableName()).c_str(), nullptr, EngineTableType(), charType,
                           lockType, rights, options, &table);
  CheckAceResult(this, result);
  if (dictionary) {
    UNSIGNED16 type = 0;
    CheckAceResult(this, IsamGetTableType(table, &type));
    SetTableType(type == ICE_CDX ? ttIsamCDX : type == ICE_NTX ? ttIsamNTX : ttIsamIDT);
    if (type == ICE_CDX || type == ICE_NTX) {
      UNSIGNED16 chars = 0;
      CheckAceResult(this, IsamGetTableCharType(table, &chars));
      IsamTableOptions().IsamCharType = chars == ICE_OEM ? OEM : ANSI;
    }
  }
  return table;
}

}  // namespace qz
