// The engine's objects behind the handles: connections (one SQLite connection each, the table files
// attached) and open tables with their cursor and pending record.
#pragma once

#include "platform/ice/IceDictionary.h"
#include "platform/ice/IceErrors.h"
#include "platform/ice/IceIndex.h"
#include "platform/ice/IceLocks.h"
#include "platform/ice/IceRecord.h"
#include "platform/ice/IceSqlite.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace qz {

// Internal open option of a static cursor: writes answer 5064.
constexpr UNSIGNED32 ICE_STATIC_CURSOR = 0x10000;

class IceObject {
 public:
  virtual ~IceObject() = default;
};

class IceConnection : public IceObject {
 public:
  // A path ending in ".ADD" opens that dictionary.
  explicit IceConnection(AnsiString path);
  ~IceConnection() override;

  const AnsiString& Path() const { return path_; }
  // The folder of the connection's tables: the path, or the folder of a dictionary (".ADD") file.
  AnsiString Folder() const;
  // A name in the connection's folder (as it is when the connection has no folder).
  AnsiString InFolder(std::string_view name) const;
  // The dictionary of a ".ADD" connection; none otherwise.
  IceDictionary* Dictionary() const { return dictionary_.get(); }
  // The table file a name stands for: a dictionary table by its bare name, else the file (a bare name in
  // the connection's folder); type 0 takes IDT.
  AnsiString TableFile(std::string_view name, UNSIGNED16 tableType) const;
  sqlite3* Db() const { return db_.get(); }
  // Attaches a table file (once per file) and answers its schema name.
  AnsiString Attach(const AnsiString& file, bool create);
  void Detach(const AnsiString& file);
  // The file attached under a schema name; empty for none.
  AnsiString FileOfSchema(std::string_view schema) const;

  // Orders created through this connection: a table handle reads the orders anew when it changes.
  Int64 OrderChanges = 0;

  void Begin();
  void Commit();
  void Rollback();
  bool InTransaction() const;

 private:
  struct Attachment {
    AnsiString schema;
    int users = 0;
  };
  AnsiString path_;
  AnsiString mainFile_;
  std::unique_ptr<IceDictionary> dictionary_;
  SqliteDb db_;
  std::map<AnsiString, Attachment> attached_;
  int nextSchema_ = 0;
};

class IceTable : public IceObject {
 public:
  IceTable(ICEHANDLE connectionHandle, IceConnection& connection, AnsiString file, UNSIGNED32 options);
  ~IceTable() override;

  const std::vector<IceField>& Fields() const { return fields_; }
  const IceField& Field(UNSIGNED32 index) const { return fields_[index]; }
  std::size_t FieldIndex(const char* nameOrNull, UNSIGNED32 number) const;
  UNSIGNED32 RecordLength() const { return static_cast<UNSIGNED32>(record_.size()); }
  UNSIGNED16 TableType() const { return tableType_; }
  UNSIGNED16 CharType() const { return charType_; }
  UNSIGNED32 Options() const { return options_; }
  ICEHANDLE ConnectionHandle() const { return connectionHandle_; }
  // A live cursor of a query: the records it selected (record numbers ascending) and those appended
  // through it; the others are hidden like filtered ones.
  void SetView(std::vector<Int64> records) { view_ = std::move(records); }
  bool IsView() const { return view_.has_value(); }
  // The dictionary's name of a table opened through it; empty for a free table.
  AnsiString DictionaryName;

  // The cursor walks the natural order (record numbers ascending, flagged deletes hidden) or an index
  // order, within its scope, passing over records the filters reject.
  void GotoTop(IceOrder* order = nullptr);
  void GotoBottom(IceOrder* order = nullptr);
  void GotoBOF();
  void Skip(Integer count, IceOrder* order = nullptr);
  void GotoRecord(Int64 recno);
  // Positions on the first key that begins with key (exact) or on the first key not below it (soft);
  // answers whether the key was found. Not found and exact: at the end.
  bool Seek(IceOrder& order, std::string_view key, bool soft);
  bool AtBOF() const { return bof_; }
  bool AtEOF() const { return eof_; }
  Int64 RecordNumber() const { return current_; }
  // Counting mode 1 respects filters and scopes, 2 ignores both, 3 respects scopes only (+4 ignored).
  Int64 RecordCount(UNSIGNED16 mode = ICE_IGNOREFILTERS, IceOrder* order = nullptr);
  void RefreshRecord();
  bool IsVisible(IceOrder* order);
  // The current record's place in an order, from 1, and the relative position from 0 to 1.
  Int64 KeyNumber(IceOrder& order);
  double RelativePosition(IceOrder& order);
  void GotoRelativePosition(IceOrder& order, double position);

  // Index orders of the file: those without an index file are open from the start.
  IceOrder& CreateOrder(IceOrderDef def);
  std::vector<IceOrder*> OpenIndexFile(std::string_view name);
  void CloseOrder(IceOrder& order);
  std::vector<IceOrder*> OpenOrders() const;
  IceOrder* FindOrder(std::string_view name) const;
  AnsiString File() const { return file_; }

  // Filters (the engine filter and the optimized one); exactness of text "=".
  void SetFilter(std::string_view text, bool optimized);
  void ClearFilter(bool optimized);
  const std::optional<IceExpr>& Filter(bool optimized) const { return optimized ? aof_ : filter_; }
  bool Exact() const { return exact_; }
  void SetExact(bool exact) { exact_ = exact; }
  IceExpr Parse(std::string_view text) const { return IceExpr(text, fields_); }
  bool Evaluate(const IceExpr& expr);
  IceFieldReader Reader();

  const std::string& Record();  // the current record's raw bytes; fails without one
  IceValue Value(std::size_t field);
  bool IsEmpty(std::size_t field);

  void Append();
  void SetValue(std::size_t field, const IceValue& value);
  void SetRaw(std::size_t field, std::string_view bytes);
  void Write();
  void CancelUpdate();
  void Delete();
  bool IsDeleted();
  Int64 LastAutoInc() const { return lastAutoInc_; }

  // Record locks of this handle; record number 0 is the current record. An exclusive table needs none.
  void LockRecord(Int64 recno);
  void UnlockRecord(Int64 recno);
  bool IsRecordLocked(Int64 recno) const;
  // Drops a pending append without touching the database (its transaction is being rolled back).
  void Forget();
  // Brings the keys of a record changed behind the cursor's back up to date.
  void RefreshKeys(Int64 recno);
  // Gives the record's empty auto-increment fields their numbers; answers whether it gave one.
  bool NumberAutoInc(Int64 recno);
  // Refuses keys that two records share in a unique order of an IDT table.
  void CheckUniqueOrders();

 private:
  bool Dbf() const { return tableType_ == ICE_CDX || tableType_ == ICE_NTX; }
  void ReadDefinition();
  void WriteChanges();
  // Runs a statement without results, prepared once.
  void Run(std::unique_ptr<SqlStatement>& statement, const AnsiString& sql);
  // The record just inserted with every field empty.
  void StartEmpty(Int64 recno);
  std::optional<Int64> Neighbour(Int64 from, bool forward);
  std::optional<IceSpot> StepIn(IceOrder* order, const IceSpot* from, bool forward);
  std::optional<IceSpot> VisibleStep(IceOrder* order, std::optional<IceSpot> from, bool forward);
  std::optional<IceSpot> CurrentSpot(IceOrder* order);
  bool PassesFilters();
  bool InView(Int64 recno) const;
  void Load(Int64 recno);
  void LeaveRecord();
  void Position(const std::optional<IceSpot>& spot, bool pastEnd, IceOrder* order = nullptr);
  // Orders another handle added to the file since this one looked.
  void SyncOrders();
  void UpdateKeys();
  // Refuses a key that a unique order of an IDT table holds for another record.
  void CheckUnique(IceOrder& order, const std::optional<std::string>& key, Int64 recno);
  // Whether the order refuses duplicate keys: unique orders of IDT tables.
  bool Refuses(const IceOrder& order) const;
  void FillKeys(IceOrder& order);
  void RequireRecord() const;
  void RequireWritable() const;
  void BeginChange();
  AnsiString Rows() const { return schema_ + ".ice_rows"; }
  AnsiString Savepoint() const;
  bool Exclusive() const { return options_ & ICE_EXCLUSIVE; }
  // Runs a change of the current record under its lock, taken for the change when not held.
  template <class Change>
  void UnderRecordLock(Change&& change);

  ICEHANDLE connectionHandle_;
  IceConnection& connection_;
  AnsiString file_;
  AnsiString schema_;
  UNSIGNED32 options_;
  UNSIGNED16 tableType_ = ICE_IDT;
  UNSIGNED16 charType_ = ICE_ANSI;
  std::vector<IceField> fields_;
  std::string record_;
  std::vector<std::optional<IceValue>> blobs_;  // blob values written since the record was loaded
  std::vector<bool> changed_;
  Int64 current_ = 0;
  bool bof_ = true, eof_ = false;
  bool pending_ = false, appended_ = false;
  std::unique_ptr<SqlStatement> next_, prior_, load_, savepoint_, release_, insert_, version_;
  std::map<std::vector<bool>, std::unique_ptr<SqlStatement>> updates_;  // by the set of written fields
  std::unique_ptr<IceLockFile> locks_;
  std::set<Int64> lockedRecords_;
  struct OrderSlot {
    std::unique_ptr<IceOrder> order;
    bool open = false;
  };
  std::vector<OrderSlot> orders_;
  Int64 schemaVersion_ = -1;
  unsigned dataVersion_ = 0;  // of the file when the orders were read
  Int64 orderChanges_ = 0;
  IceOrder* cursorOrder_ = nullptr;  // the order the cursor last moved in, with the key it stands on
  std::string cursorKey_;
  std::optional<IceExpr> filter_, aof_;
  std::optional<std::vector<Int64>> view_;
  bool exact_ = false;
  Int64 lastAutoInc_ = 0;
};

// An index order's handle: it stands for the order and for its table.
class IceIndexHandle : public IceObject {
 public:
  IceIndexHandle(ICEHANDLE table, IceOrder& order) : Table(table), Order(&order) {}
  ICEHANDLE Table;
  IceOrder* Order;
};

// The process-wide handle registry; handle numbers are never reused.
ICEHANDLE AddIceObject(std::unique_ptr<IceObject> object);
void RemoveIceObject(ICEHANDLE handle);
IceObject* FindIceObject(ICEHANDLE handle);
// The handles of the objects of one kind that match.
template <class T, class Match>
std::vector<ICEHANDLE> HandlesOf(Match&& match);
std::vector<ICEHANDLE> HandlesWhere(const std::function<bool(IceObject&)>& match);
std::vector<ICEHANDLE> TablesOf(ICEHANDLE connection);
// The handles of a table's index orders, and the handle of one order (added when it has none).
std::vector<ICEHANDLE> IndexHandlesOf(ICEHANDLE table);
ICEHANDLE IndexHandleOf(ICEHANDLE table, IceOrder& order);
template <class T>
T& IceObjectOf(ICEHANDLE handle) {
  auto* object = dynamic_cast<T*>(FindIceObject(handle));
  if (!object) IceFail(ICE_INVALID_HANDLE);
  return *object;
}
template <class T, class Match>
std::vector<ICEHANDLE> HandlesOf(Match&& match) {
  return HandlesWhere([&](IceObject& object) {
    auto* t = dynamic_cast<T*>(&object);
    return t && match(*t);
  });
}
// Handle 0 stands for the process's default connection.
IceConnection& ConnectionOf(ICEHANDLE handle);

// A table name without folder: on a dictionary connection the name of a dictionary table.
bool IsBareTableName(std::string_view name);
// The table file for a name: "\" taken as "/", the type's extension added when there is none, an
// existing file of the folder matched ignoring case.
AnsiString TableFileName(std::string_view name, UNSIGNED16 tableType);
// The file of the folder whose name matches ignoring case, when the name itself does not exist.
AnsiString FileIgnoringCase(const AnsiString& file);
// A new file name in the temporary folder, unique in the process.
AnsiString IceTempFile(std::string_view extension);
// Creates the table file; fails when it exists.
void CreateTableFile(const AnsiString& file, UNSIGNED16 tableType, UNSIGNED16 charType,
                     const std::vector<IceField>& fields);

}  // namespace qz
