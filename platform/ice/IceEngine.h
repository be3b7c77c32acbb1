// The engine's objects behind the handles: connections (one SQLite connection each, the table files
// attached) and open tables with their cursor and pending record.
#pragma once

#include "platform/ice/IceErrors.h"
#include "platform/ice/IceLocks.h"
#include "platform/ice/IceRecord.h"
#include "platform/ice/IceSqlite.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace qz {

class IceObject {
 public:
  virtual ~IceObject() = default;
};

class IceConnection : public IceObject {
 public:
  explicit IceConnection(AnsiString path);
  ~IceConnection() override;

  const AnsiString& Path() const { return path_; }
  sqlite3* Db() const { return db_.get(); }
  // Attaches a table file (once per file) and answers its schema name.
  AnsiString Attach(const AnsiString& file, bool create);
  void Detach(const AnsiString& file);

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

  // Cursor in the natural order (record numbers ascending, flagged deletes hidden).
  void GotoTop();
  void GotoBottom();
  void GotoBOF();
  void Skip(Integer count);
  void GotoRecord(Int64 recno);
  bool AtBOF() const { return bof_; }
  bool AtEOF() const { return eof_; }
  Int64 RecordNumber() const { return current_; }
  Int64 RecordCount();
  void RefreshRecord();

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

  // Record locks of this handle; record number 0 is the current record. An exclusive table needs none.
  void LockRecord(Int64 recno);
  void UnlockRecord(Int64 recno);
  bool IsRecordLocked(Int64 recno) const;
  // Drops a pending append without touching the database (its transaction is being rolled back).
  void Forget();

 private:
  bool Dbf() const { return tableType_ == ICE_CDX || tableType_ == ICE_NTX; }
  void ReadDefinition();
  void WriteChanges();
  // Runs a statement without results, prepared once.
  void Run(std::unique_ptr<SqlStatement>& statement, const AnsiString& sql);
  // The record just inserted with every field empty.
  void StartEmpty(Int64 recno);
  std::optional<Int64> Neighbour(Int64 from, bool forward);
  void Load(Int64 recno);
  void Position(std::optional<Int64> recno, bool pastEnd);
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
  std::unique_ptr<SqlStatement> next_, prior_, load_, savepoint_, release_, insert_;
  std::map<std::vector<bool>, std::unique_ptr<SqlStatement>> updates_;  // by the set of written fields
  std::unique_ptr<IceLockFile> locks_;
  std::set<Int64> lockedRecords_;
};

// The process-wide handle registry; handle numbers are never reused.
ICEHANDLE AddIceObject(std::unique_ptr<IceObject> object);
void RemoveIceObject(ICEHANDLE handle);
IceObject* FindIceObject(ICEHANDLE handle);
std::vector<ICEHANDLE> TablesOf(ICEHANDLE connection);
template <class T>
T& IceObjectOf(ICEHANDLE handle) {
  auto* object = dynamic_cast<T*>(FindIceObject(handle));
  if (!object) IceFail(ICE_INVALID_HANDLE);
  return *object;
}
// Handle 0 stands for the process's default connection.
IceConnection& ConnectionOf(ICEHANDLE handle);

// The table file for a name: "\" taken as "/", the type's extension added when there is none, an
// existing file of the folder matched ignoring case.
AnsiString TableFileName(std::string_view name, UNSIGNED16 tableType);
// Creates the table file; fails when it exists.
void CreateTableFile(const AnsiString& file, UNSIGNED16 tableType, UNSIGNED16 charType,
                     const std::vector<IceField>& fields);

}  // namespace qz
