// The ISAM connection component, the process-wide connection cache by folder, and the binding of query
// parameters to engine statements.
#pragma once

#include "data/isam/IsamErrors.h"
#include "platform/classes/CriticalSections.h"
#include "platform/classes/Events.h"
#include "platform/classes/Lists.h"
#include "platform/classes/StringLists.h"
#include "platform/db/Params.h"

#include <vector>

namespace qz {

class TIsamConnection;

// What a connection asks of the ISAM datasets attached to it. Every instance is in IsamDataSetList()
// for its lifetime.
class TIsamConnectionClient {
 public:
  TIsamConnectionClient();
  virtual ~TIsamConnectionClient();

  virtual TComponent* ClientComponent() = 0;
  virtual AnsiString DatabaseName() const = 0;
  virtual void SetDatabaseName(const AnsiString& name) = 0;
  virtual TIsamConnection* IsamConnection() const = 0;
  virtual void SetTableType(TIsamTableTypes type) = 0;
  virtual void CloseDataSet() = 0;
  virtual void CancelDataSet() = 0;
  // The engine handles are gone with the connection.
  virtual void ConnectionLost() = 0;
  // The connection is freed: forget it.
  virtual void ConnectionFreed() = 0;
  // A table looks up its default index on a dictionary connection.
  virtual void LookupDefaultIndex() {}
};

// Every ISAM dataset of the process (TIsamConnectionClient*).
TThreadList& IsamDataSetList();
// Every connection component of the process (TIsamConnection*).
TThreadList& IsamConnectionList();

enum TIsamServerType { stISAM_REMOTE, stISAM_LOCAL, stISAM_AIS };
QZ_ENUM_INFO(TIsamServerType, "stISAM_REMOTE", "stISAM_LOCAL", "stISAM_AIS")
using TIsamServerTypes = TSet<TIsamServerType>;
enum TIsamCompressionTypes { ccIsamCompressionNotSet, ccIsamCompressInternet, ccIsamCompressAlways, ccIsamCompressNever };
QZ_ENUM_INFO(TIsamCompressionTypes, "ccIsamCompressionNotSet", "ccIsamCompressInternet", "ccIsamCompressAlways",
             "ccIsamCompressNever")

using TIsamDatabaseLoginEvent = TMethodEvent<void(TObject* Sender, AnsiString& userName, AnsiString& password)>;

// Statement options of ExecuteWithOptions.
struct TIsamStatementOptions {
  UNSIGNED16 LockType = ICE_PROPRIETARY_LOCKING;
  UNSIGNED16 CharType = ICE_ANSI;
  UNSIGNED16 RightsChecking = ICE_CHECKRIGHTS;
  UNSIGNED16 TableType = ICE_IDT;
};

struct TStmtInfo {
  UNSIGNED32 Hash = 0;
  ICEHANDLE Statement = 0;
  AnsiString SQL;
};

// The table type of a connection's alias code (1 CDX, 2 NTX, 3 IDT; not for 0).
inline TIsamTableTypes TableTypeOfAliasCode(Byte code) {
  return code == 1 ? ttIsamCDX : code == 2 ? ttIsamNTX : ttIsamIDT;
}

// The hash of the statement cache.
UNSIGNED32 StatementHash(std::string_view sql);

// Binds the parameters by position from 1 to a prepared statement; dataSet gives errors their context.
void BindIsamParams(TComponent* dataSet, ICEHANDLE statement, const TParams& params);

class TIsamConnection : public TComponent {
  QZ_CLASS(TIsamConnection, TComponent)

 public:
  explicit TIsamConnection(TComponent* owner);
  ~TIsamConnection() override;
  static void Publish(TPublisher<TIsamConnection>& p);

  const AnsiString& AliasName() const { return aliasName_; }
  virtual void SetAliasName(const AnsiString& value);
  bool IsConnected() const { return isConnected_; }
  virtual void SetIsConnected(bool value);
  virtual AnsiString ConnectionType();
  virtual AnsiString ConnectPath() const { return connectPath_; }
  virtual void SetConnectPath(const AnsiString& value);
  virtual AnsiString ServerName();
  virtual bool TransactionActive();
  virtual ICEHANDLE ConnectionHandle() const { return isConnected_ ? handle_ : 0; }
  virtual TIsamConnectionClient* GetDataSet(int index) const { return dataSets_[index]; }
  virtual int DataSetCount() const { return static_cast<int>(dataSets_.size()); }
  virtual void CloseCachedStatements();
  virtual bool IsDictionaryConnection() const { return dictionary_; }
  virtual AnsiString UserGroups();
  virtual void LoadUserGroups();
  virtual void Connect() { SetIsConnected(true); }
  virtual void Disconnect() { SetIsConnected(false); }
  virtual void AddDataSet(TIsamConnectionClient* dataSet);
  virtual void RemoveDataSet(TIsamConnectionClient* dataSet);
  // The folder of the tables: the connection path without a dictionary's file name.
  virtual AnsiString TableFolder() const;
  virtual AnsiString ConnectionPath() const { return connectPath_.empty() ? aliasPath_ : connectPath_; }
  // 0 none, 1 CDX, 2 NTX, 3 IDT.
  virtual Byte AliasTableType() const { return aliasCode_; }
  // The thread that created the component.
  DWORD CreatingThreadId() const { return creatingThread_; }
  virtual void BeginTransaction();
  virtual void Commit();
  virtual void Rollback();
  virtual void GetTableNames(TStrings* list, const AnsiString& mask);
  virtual void GetTableNamesEx(TStrings* names, TStrings* files, const AnsiString& mask);
  virtual void GetDictionaryTableNames(TStrings* list);
  // The rows changed (0 when a cursor is asked for); with keep the prepared statement stays cached.
  virtual int Execute(const AnsiString& sql, const TParams* params, bool keep, ICEHANDLE* cursor);
  virtual int ExecuteWithOptions(const TIsamStatementOptions& options, const AnsiString& sql, const TParams* params,
                                 bool keep, ICEHANDLE* cursor);
  virtual int ActiveLinkCount();
  virtual void GetActiveLinkInfo(int index, TStrings* list);
  virtual TDateTime ServerTime();
  virtual void CloseCachedTables();

  void SetName(const AnsiString& newName) override;

  TIsamServerTypes IsamServerTypes;
  bool LoginPrompt = true;
  AnsiString Username;
  AnsiString Password;
  bool MiddleTierConnection = false;
  bool StoreConnected = true;
  bool StoredProcedureConnection = false;
  TIsamCompressionTypes Compression = ccIsamCompressionNotSet;
  bool ReadOnly = false;

  TNotifyEvent AfterCommit, BeforeCommit, AfterRollback, BeforeRollback, OnConnect, OnDisconnect, AfterConnect,
      BeforeConnect, AfterDisconnect, BeforeDisconnect;
  TIsamDatabaseLoginEvent OnLogin;

 protected:
  virtual void DoAfterCommit() { Fire(AfterCommit); }
  virtual void DoBeforeCommit() { Fire(BeforeCommit); }
  virtual void DoAfterRollback() { Fire(AfterRollback); }
  virtual void DoBeforeRollback() { Fire(BeforeRollback); }
  virtual void DoConnect();
  virtual void DoDisconnect();
  virtual void EngineConnect(const AnsiString& serverPath);
  void Loaded() override;

 private:
  void Fire(const TNotifyEvent& event) { if (event) event(this); }
  bool ConnectedStored() const { return StoreConnected; }
  void CheckConnected() const;
  void CheckNotConnected(const char* property) const;
  void ClearAlias();
  void SetPathKind(const AnsiString& path);
  void LoginCredentials(AnsiString& user, AnsiString& password);
  TStmtInfo* CachedStatement(const AnsiString& sql);
  ICEHANDLE PrepareStatement(const TIsamStatementOptions* options, const AnsiString& sql, bool cursorWanted);
  int RunStatement(const TIsamStatementOptions* options, const AnsiString& sql, const TParams* params, bool keep,
                   ICEHANDLE* cursor);
  void DetachAll();
  void CloseDataSets();
  template <class Walk>
  void FindTables(const AnsiString& mask, Walk walk);

  AnsiString aliasName_;
  bool aliasValid_ = true;
  bool isConnected_ = false;
  AnsiString connectPath_;
  bool inTransaction_ = false;
  ICEHANDLE handle_ = 0;
  std::vector<TIsamConnectionClient*> dataSets_;
  bool connectPending_ = false;
  AnsiString aliasPath_;
  Byte aliasCode_ = 0;
  bool dictionary_ = false;
  std::vector<TStmtInfo> statements_;
  AnsiString userGroups_;
  bool userGroupsLoaded_ = false;
  DWORD creatingThread_;
};

// One engine connection per folder, kept until the process ends.
class TDynamicConnList : public TObject {
  QZ_CLASS(TDynamicConnList, TObject)

 public:
  TDynamicConnList() = default;
  ~TDynamicConnList() override;
  // The handle of the folder's connection, 0 when there is none.
  ICEHANDLE Find(const AnsiString& path);
  // Connects to the folder, or finds the connection another thread made meanwhile.
  ICEHANDLE Add(const AnsiString& path);

  static TDynamicConnList& Instance();

 private:
  struct TDynamicConn {
    ICEHANDLE Handle;
    AnsiString Path;
  };
  ICEHANDLE FindLocked(const AnsiString& path) const;

  std::vector<TDynamicConn> entries_;
  TCriticalSection lock_;
};

}  // namespace qz
