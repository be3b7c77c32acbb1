/*
 * Opens, creates and seeks a table that is either a file in a folder or an entry of a data
 * dictionary, a choice that runs through the code. OpenCursorHandle asks ConnectionHandle for a
 * connection and for the name the engine needs, opens the table and hands the handle to the
 * dataset base class. A dictionary also supplies the table's type and default index. CreateTable
 * turns the field definitions into the engine's text form and has CreateOrder add each index
 * before the new table is closed.
 */
#include "data/isam/IsamTable.h"

#include "platform/ice/Ice.h"
#include "platform/ice/IceEngine.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TryFinally.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

[[noreturn]] void Refuse(TComponent* dataSet, const AnsiString& message) {
  throw EISAMDatabaseError(dataSet, message, ISAM_CLASS_ERROR);
}

}  // namespace

void TIsamTable::Publish(TPublisher<TIsamTable>& p) {
  using T = TIsamTable;
  p.Object("IsamConnection", &T::IsamConnection, &T::SetIsamConnection);
  p.Object("IsamTableOptions", [](T* t) { return &t->IsamTableOptions(); });
  p.Object("FieldDefs", &T::FieldDefs).Stored(&T::DefsStored);
  p.Object("IndexDefs", &T::IndexDefs, &T::SetIndexDefs).Stored(&T::DefsStored);
  p.Bool("StoreDefs", &T::StoreDefs, &T::StoreDefs).Default(false);
  p.Object("IndexFiles", &T::IndexFiles);
  p.String("InfoExpression", &T::InfoExpression, &T::InfoExpression);
  p.Bool("Exclusive", &T::Exclusive, &T::SetExclusive).Default(false);
  p.Bool("ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(false);
  p.String("TableName", &T::TableName, &T::SetTableName);
  p.Enum("TableType", &T::TableType, &T::SetTableType).Default(ttIsamIDT);
  p.Enum("IndexCollationMismatch", &T::IndexCollationMismatch, &T::SetIndexCollationMismatch).Default(icmError);
  p.String("EncryptionPassword", &T::EncryptionPassword, &T::EncryptionPassword);
}

void TIsamTable::SetTableName(const AnsiString& value) {
  CheckInactive();
  // Index files belong to the old table, so a new name drops them. During form reading they stay,
  // because IndexFiles is published before TableName and has then already been read.
  if (value != TableName() && !ComponentState().Contains(csReading)) IndexFiles()->Clear();
  SetTableNameValue(value);
  LookupDefaultIndex();
  DataEvent(dePropertyChange, 0);
}

void TIsamTable::LookupDefaultIndex() {
  TIsamConnection* c = IsamConnection();
  if (!c || !c->IsDictionaryConnection() || !c->IsConnected()) return;
  char name[201] = {};
  UNSIGNED16 length = 200;
  const UNSIGNED32 result = IsamDDGetTableProperty(c->ConnectionHandle(), TableName().c_str(), ICE_DD_TABLE_DEFAULT_INDEX, name, &length);
  if (result == ICE_NO_PROPERTY) {
    if (AnsiSameText(IndexName(), "ISAM_DEFAULT")) SetIndexNameValue("");
    return;
  }
  if (result != ICE_SUCCESS) return;
  // The shorter length wins in case the reported one counts the ending zero: "BYNAME" reported as
  // 7 still gives 6 characters.
  defaultIndex_ = AnsiString(name, std::min<std::size_t>(length, std::strlen(name)));
  // ISAM_DEFAULT stands for the real name, which DefaultIndexName returns. An empty index name
  // takes it too, except while loading; an index chosen by name is kept.
  if (AnsiSameText(IndexName(), "ISAM_DEFAULT") || (IndexName().empty() && !ComponentState().Contains(csLoading))) {
    SetIndexKind(3);
    SetIndexNameValue("ISAM_DEFAULT");
  }
}

void TIsamTable::GetDetailLinkFields(TList* masterFields, TList* detailFields) {
  masterFields->Clear();
  detailFields->Clear();
  if (!MasterSource() || !MasterSource()->DataSet() || MasterFields().empty()) return;
  for (TField* field : MasterSource()->DataSet()->GetFieldList(MasterFields())) masterFields->Add(field);
  IndexDefs()->SetUpdated(false);
  IndexDefs()->Update();
  TIndexDef* def = nullptr;
  for (int i = 0; i < IndexDefs()->Count() && !def; ++i) {
    TIndexDef* d = IndexDefs()->Items(i);
    // With no index name the field lists must be equal as text, so "CITY;NAME" does not match
    // "NAME;CITY". Names compare ignoring case, and the first match ends the loop.
    if (IndexName().empty() ? d->Fields() == IndexFieldNames() : AnsiSameText(d->Name(), IndexName())) def = d;
  }
  if (def)
    for (TField* field : GetFieldList(def->Fields())) detailFields->Add(field);
}

UNSIGNED32 TIsamTable::LastAutoIncValue() {
  UNSIGNED32 value = 0;
  CheckAceResult(this, IsamGetLastAutoinc(CursorHandle(), &value));
  return value;
}

bool SeekTableByKey(TIsamTable* table, const AnsiString& key, bool soft) {
  table->CheckBrowseMode();
  // Keys are cut to 4082 characters, which also keeps the length within the 16 bits passed below.
  const AnsiString text = key.substr(0, 4082);
  UNSIGNED16 found = 0;
  const auto tolerate = [&](UNSIGNED32 result) {
    if (result != ICE_NO_CURRENT_RECORD) CheckAceResult(table, result);
  };
  tolerate(IsamSeek(table->IndexName().empty() && table->IndexFieldNames().empty() ? 0 : table->IndexHandle(), text.c_str(),
                    static_cast<UNSIGNED16>(text.size()), 2, soft ? 2 : 1, &found));
  UNSIGNED16 atEnd = 0, atBegin = 0;
  tolerate(IsamAtEOF(table->CursorHandle(), &atEnd));
  tolerate(IsamAtBOF(table->CursorHandle(), &atBegin));
  // The engine's cursor moved without the dataset, so the dataset is told before it reloads its
  // records. If both end flags are set, First wins.
  table->CursorPositionChanged();
  if (atBegin) table->First();
  else if (atEnd) table->Last();
  else table->Resync({});
  // Tells whether the key matched, not where the dataset stands: a soft seek for "AZ" among
  // "ADAMS" and "BAKER" stops on "BAKER" and gives false.
  return found != 0;
}

AnsiString TIsamTable::TableFilePath() {
  AnsiString path = DatabasePath() + "\\" + TableName();
  // In folder "C:\data", "orders" becomes "C:\data\orders.idt" for IDT and "C:\data\orders.dbf"
  // for CDX or NTX; "orders.dat" keeps its extension.
  if (ExtractFileExt(NativePath(TableName())).empty()) path += TableType() == ttIsamIDT || TableType() == ttIsamDefault ? ".idt" : ".dbf";
  return path;
}

bool TIsamTable::Exists() {
  if (Active()) return true;
  return !TableName().empty() && FileExists(FileIgnoringCase(NativePath(TableFilePath())));
}

// Sets name to what the engine has to open: the bare table name for a dictionary, else folder and
// name. It may connect a closed connection component; without a component, connections are pooled
// by folder, so tables of one folder share one.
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

void TIsamTable::SetIndexCollationMismatch(TIndexCollationMismatchOptions value) {
  CheckInactive();
  collationMismatch_ = value;
}

ICEHANDLE TIsamTable::OpenCursorHandle() {
  if (TableName().empty()) Refuse(this, "Missing TableName property");
  UNSIGNED32 options = (Exclusive() ? UNSIGNED32{ICE_EXCLUSIVE} : 0u) | (ReadOnly() ? UNSIGNED32{ICE_READONLY} : 0u);
  if (collationMismatch_ == icmIgnore) options |= ICE_IGNORE_COLLATION;
  if (collationMismatch_ == icmReindex) options |= ICE_REINDEX;
  // A ReadOnly connection makes the table read-only whatever its own property says. In the
  // designer the property itself is left alone, so this does not end up in the form.
  if (IsamConnection() && IsamConnection()->ReadOnly) {
    options |= ICE_READONLY;
    if (!ComponentState().Contains(csDesigning)) SetReadOnlyValue(true);
  }
  const TIsamTableOptions& o = IsamTableOptions();
  const UNSIGNED16 lockType = o.IsamLockType() == Proprietary ? ICE_PROPRIETARY_LOCKING : ICE_COMPATIBLE_LOCKING;
  const UNSIGNED16 charType = o.IsamCharType() == OEM ? ICE_OEM : ICE_ANSI;
  const UNSIGNED16 rights = o.IsamRightsCheck() ? ICE_CHECKRIGHTS : ICE_IGNORERIGHTS;
  if (DatabasePath().empty())
    Refuse(this, "One of the DatabaseName property or the IsamConnection property must have a value.");
  AnsiString name;
  const ICEHANDLE connection = ConnectionHandle(name);
  if (connection == 0) Refuse(this, "Internal Error: invalid connection handle.");
  const bool dictionary = IsamConnection() && IsamConnection()->IsDictionaryConnection();
  ICEHANDLE table = 0;
  UNSIGNED32 result = IsamOpenTable(connection, name.c_str(), nullptr, dictionary ? UNSIGNED16{ICE_DEFAULT} : EngineTableType(),
                                    charType, lockType, rights, options, &table);
  // A table missing from the dictionary is tried once more as a plain file, now with its folder
  // and the component's own type.
  if (dictionary && result == ICE_TABLE_NOT_IN_DICTIONARY)
    result = IsamOpenTable(connection, (DatabasePath() + "\\" + TableName()).c_str(), nullptr, EngineTableType(), charType,
                           lockType, rights, options, &table);
  CheckAceResult(this, result);
  if (dictionary) {
    UNSIGNED16 type = 0;
    CheckAceResult(this, IsamGetTableType(table, &type));
    // The component takes over the type the table really has, which may differ from its property.
    // The character set is read back for CDX and NTX alone.
    AdoptTableType(type == ICE_CDX ? ttIsamCDX : type == ICE_NTX ? ttIsamNTX : ttIsamIDT);
    if (type == ICE_CDX || type == ICE_NTX) {
      UNSIGNED16 chars = 0;
      CheckAceResult(this, IsamGetTableCharType(table, &chars));
      SetCharTypeValue(chars == ICE_OEM ? OEM : ANSI);
    }
  }
  if (!EncryptionPassword.empty()) {
    try {
      EnableEncryption(table);
    } catch (...) {
      // The caller does not get the handle when this fails, so it is closed here. The close result
      // is ignored to let the first error through.
      IsamCloseTable(table);
      throw;
    }
  }
  return table;
}

// An encrypted table gets the password unless encryption is on already.
void TIsamTable::EnableEncryption(ICEHANDLE table) {
  UNSIGNED16 encrypted = 0, enabled = 0;
  CheckAceResult(this, IsamIsTableEncrypted(table, &encrypted));
  if (!encrypted) return;
  CheckAceResult(this, IsamIsEncryptionEnabled(table, &enabled));
  if (!enabled) CheckAceResult(this, IsamEnableEncryption(table, EncryptionPassword.c_str()));
}

// Builds one "name,type;" entry per field. NAME as ftString 20 and QTY as ftInteger give
// "NAME,Char,20;QTY,Integer;" for IDT and "NAME,Char,20;QTY,Num,11,0;" for the other types.
AnsiString TIsamTable::FieldText() const {
  const bool idt = EngineTableType() == ICE_IDT;
  AnsiString text;
  for (int i = 0; i < FieldDefs()->Count(); ++i) {
    const TFieldDef& def = *FieldDefs()->Items(i);
    const AnsiString size = IntToStr(def.Size());
    const auto unsupported = [&](const char* type) -> AnsiString {
      Refuse(const_cast<TIsamTable*>(this), AnsiString(type) + " is not a supported field type.");
    };
    AnsiString type;
    switch (def.DataType()) {
      case ftString: type = "Char," + size + ";"; break;
      case ftSmallint:
      // For Num the width counts characters: -32768 needs 6, and -2147483648 in the next case
      // needs 11.
      case ftWord: type = idt ? "ShortInt;" : "Num,6,0;"; break;
      case ftInteger: type = idt ? "Integer;" : "Num,11,0;"; break;
      case ftBoolean: type = "Logical;"; break;
      case ftFloat: type = idt ? "Double,6;" : "Num,20,4;"; break;
      case ftCurrency: type = idt ? AnsiString("CurDouble,6;") : unsupported("ftCurrency"); break;
      case ftDate: type = "Date;"; break;
      case ftTime: type = idt ? AnsiString("Time;") : unsupported("ftTime"); break;
      case ftDateTime: type = idt ? AnsiString("TimeStamp;") : unsupported("ftDateTime"); break;
      case ftBytes: type = (idt ? "Raw," : "Char,") + size + ";"; break;
      case ftAutoInc: type = idt ? AnsiString("AutoInc;") : unsupported("ftAutoInc"); break;
      case ftMemo:
      case ftFmtMemo: type = "Memo;"; break;
      case ftGraphic: type = "Image;"; break;
      case ftVarBytes:
      case ftBlob:
      case ftTypedBinary: type = "Binary;"; break;
      case ftUnknown: type = unsupported("ftUnknown"); break;
      case ftParadoxOle: type = unsupported("ftParadoxOle"); break;
      case ftDBaseOle: type = unsupported("ftDBaseOle"); break;
      default: break;  // only the name, no type
    }
    text += def.Name() + "," + type;
  }
  return text;
}

void TIsamTable::CreateTable() {
  CheckInactive();
  TIsamConnection* connection = IsamConnection();
  const bool dictionary = connection && connection->IsDictionaryConnection();
  const AnsiString name = dictionary ? TableName() : DatabasePath() + "\\" + TableName();
  if (FieldCount() > 0) InitFieldDefsFromFields();
  // Built before the engine call, so an unsupported field type is refused before a file exists.
  const AnsiString fields = FieldText();
  ICEHANDLE handle = 0;
  if (connection) {
    if (!connection->IsConnected()) connection->Connect();
    handle = connection->ConnectionHandle();
  }
  const TIsamTableOptions& o = IsamTableOptions();
  ICEHANDLE table = 0;
  CheckAceResult(this, IsamCreateTable71(handle, name.c_str(), nullptr, EngineTableType(), o.IsamCharType() == OEM ? ICE_OEM : ICE_ANSI,
                                         o.IsamLockType() == Proprietary ? ICE_PROPRIETARY_LOCKING : ICE_COMPATIBLE_LOCKING,
                                         o.IsamRightsCheck() ? ICE_CHECKRIGHTS : ICE_IGNORERIGHTS, 0, fields.c_str(), 0, &table));
  // The engine returns the new table open, and it is closed even if an index fails. The table file
  // stays in that case.
  TryFinally(
      [&] {
        for (int i = 0; i < IndexDefs()->Count(); ++i) CreateOrder(table, EngineTableType(), IndexDefs()->Items(i), dictionary);
      },
      [&] { CheckAceResult(this, IsamCloseTable(table)); });
}

void TIsamTable::CreateOrder(ICEHANDLE table, UNSIGNED16 tableType, TIndexDef* def, bool dictionary) {
  TIndexOptions options = def->Options();
  // ixPrimary has an effect only for an IDT table of a dictionary, where it also makes the index
  // unique.
  const bool primary = dictionary && tableType == ICE_IDT && options.Contains(ixPrimary);
  if (primary) options.Include(ixUnique);
  if (options.Contains(ixCaseInsensitive) && options.Contains(ixExpression))
    Refuse(this, "ixCaseInsensitive is not supported with ixExpression indexes");
  AnsiString key = options.Contains(ixExpression) ? def->Expression() : def->Fields();
  // UPPER is applied while the list still has its ";" separators. For CDX and two fixed-length
  // text fields, "LAST;FIRST" becomes "UPPER(LAST);UPPER(FIRST)" and then
  // "UPPER(LAST)+UPPER(FIRST)"; IDT keeps the ";".
  if (!options.Contains(ixExpression) && options.Contains(ixCaseInsensitive)) key = CaseInsensitiveKey(table, key);
  if (!options.Contains(ixExpression) && tableType != ICE_IDT) std::replace(key.begin(), key.end(), ';', '+');
  const bool ntx = tableType == ICE_NTX;
  // A unique, descending index gives 2 + 1 + 8 = 11 for CDX and 1 + 8 = 9 for NTX.
  UNSIGNED32 flags = (ntx ? 0u : 2u) | (options.Contains(ixUnique) ? 1u : 0u) | (options.Contains(ixDescending) ? 8u : 0u);
  ICEHANDLE index = 0;
  // NTX keeps one index per file, so the name goes in as the file name; the others take it as the
  // name of an order inside an index file.
  CheckAceResult(this, IsamCreateIndex61(table, ntx ? def->Name().c_str() : nullptr, ntx ? nullptr : def->Name().c_str(),
                                         key.c_str(), "", "", flags, IsamTableOptions().IsamIndexPageSize, &index));
  if (!primary) return;
  const auto quoted = [](const AnsiString& text) { return QuotedStr(text); };
  try {
    IsamConnection()->Execute(Format("EXECUTE PROCEDURE sp_ModifyTableProperty( %s, %s, %s, %s, %s )",
                                     {quoted(TableName()), quoted("TABLE_PRIMARY_KEY"), quoted(def->Name()),
                                      quoted("NO_VALIDATE"), "NULL"}),
                              nullptr, false, nullptr);
  } catch (const EISAMDatabaseError& e) {
    // A table without a dictionary entry has no property to change, so this error is dropped and
    // the index stays unique; other errors go on to the caller.
    if (e.SQLErrorCode != ICE_TABLE_NOT_IN_DICTIONARY) throw;
  }
}

}  // namespace qz
