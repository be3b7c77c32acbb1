/*
 * Opens and closes a session with the ISAM engine for one component, and runs SQL, transactions,
 * table listings and login through its handle. Setting a path or alias decides whether a
 * dictionary or a plain folder is addressed; connecting then gathers credentials and stores the
 * engine handle that later calls use. Attached datasets are told when to close, cancel or forget
 * the connection, so they must be dealt with while the handle is still valid. Prepared statements
 * can be cached by SQL text until a commit, rollback or disconnect drops them. A separate locked
 * list shares one engine handle per folder.
 */
#include "data/isam/IsamConnection.h"

#include "platform/classes/Threads.h"
#include "platform/ice/Ice.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

constexpr std::size_t kMaxCredential = 260;
constexpr std::size_t kMaxServerPath = 254;
// Added to the whole days of a TDateTime to get the engine's day number: 1 January 2000 is day
// 36526, which gives 2451545.
constexpr std::int32_t kJulianOfDayZero = 2415019;  // 30 December 1899
constexpr double kMillisecondsPerDay = 86400000.0;

void CheckIsam(UNSIGNED32 result) {
  if (result != ICE_SUCCESS) throw IsamError(result);
}

// Runs over a list while it is locked.
template <class T, class F>
void ForEachLocked(TThreadList& list, F f) {
  // The list must hold pointers that were added as T*, because they come back through an untyped
  // cast. Both exits unlock it, so an exception from f cannot leave other threads waiting. The
  // lock is held while f runs.
  TList* items = list.LockList();
  try {
    for (int i = 0; i < items->Count(); ++i) f(static_cast<T*>(items->Get(i)));
  } catch (...) {
    list.UnlockList();
    throw;
  }
  list.UnlockList();
}

// Removes a whole run of delimiters of either kind, so a caller can append exactly one. A path
// made only of delimiters becomes empty.
AnsiString WithoutTrailingDelimiter(AnsiString path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

bool HasDictionaryExtension(const AnsiString& path) {
  return path.size() >= 4 && UpperCase(path.substr(path.size() - 4)) == ".ADD";
}

// The comparison is exact: a lower-case letter or unknown text gives 0, which leaves table types
// alone in SetAliasName and lets the caller's mask through in FindTables.
Byte AliasCode(const AnsiString& letter) {
  if (letter == "C") return 1;
  if (letter == "N") return 2;
  if (letter == "A") return 3;
  return 0;
}

UNSIGNED32 ConnectOptions(const TIsamConnection& c) {
  // The two flags take the values 1 and 2, and compression adds 4, 8 or 12, so the parts never
  // overlap. With both flags set and ccIsamCompressAlways the result is 3 + 4 = 7.
  UNSIGNED32 options = (c.MiddleTierConnection ? 1 : 0) | (c.StoredProcedureConnection ? 2 : 0);
  switch (c.Compression) {
    case ccIsamCompressInternet: return options + 12;
    case ccIsamCompressAlways: return options + 4;
    case ccIsamCompressNever: return options + 8;
    default: return options;
  }
}

UNSIGNED16 ServerTypeMask(const TIsamServerTypes& types) {
  return static_cast<UNSIGNED16>((types.Contains(stISAM_LOCAL) ? ICE_LOCAL_SERVER : 0) |
                                 (types.Contains(stISAM_REMOTE) ? ICE_REMOTE_SERVER : 0) |
                                 (types.Contains(stISAM_AIS) ? ICE_INTERNET_SERVER : 0));
}

void BindParam(TComponent* dataSet, ICEHANDLE statement, UNSIGNED32 number, const TParam& param) {
  auto check = [&](UNSIGNED32 result) { CheckAceResult(dataSet, result); };
  // Null is handled before the type is looked at, so a null parameter binds as empty even when its
  // type would raise an error below.
  if (param.IsNull()) return check(IsamSetEmpty(statement, number));
  switch (param.DataType()) {
    case ftBoolean: return check(IsamSetLogical(statement, number, param.AsBoolean() ? 1 : 0));
    case ftFloat:
    case ftCurrency: return check(IsamSetDouble(statement, number, param.AsFloat()));
    case ftDate:
      // A date drops its time of day; only the whole days are sent.
      return check(IsamSetJulian(statement, number, static_cast<std::int32_t>(Trunc(param.AsDateTime())) + kJulianOfDayZero));
    case ftTime:
      // The fraction of a day becomes milliseconds since midnight: 0.75 gives 64800000. Rounding
      // keeps a value such as 0.1 seconds from losing a millisecond to binary fractions.
      return check(IsamSetMilliseconds(statement, number,
                                       static_cast<std::int32_t>(std::lround(Frac(param.AsDateTime()) * kMillisecondsPerDay))));
    case ftDateTime: {
      const TDateTime value = param.AsDateTime();
      // The raw timestamp is two 32-bit integers, day number first and milliseconds second. The
      // size passed below is that of the whole array, 8 bytes, so neither the order nor the
      // element type may change.
      const std::int32_t stamp[2] = {static_cast<std::int32_t>(Trunc(value)) + kJulianOfDayZero,
                                     static_cast<std::int32_t>(std::lround(Frac(value) * kMillisecondsPerDay))};
      return check(IsamSetTimeStampRaw(statement, number, reinterpret_cast<const char*>(stamp), sizeof stamp));
    }
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic: {
      const AnsiString bytes = param.AsBlob();
      const auto size = static_cast<UNSIGNED32>(bytes.size());
      // The value is sent in one piece: the total size and the size of this piece are equal, and
      // the offset is 0.
      return check(IsamSetBinary(statement, number, ICE_BINARY, size, 0, bytes.data(), size));
    }
    case ftUnknown:
      throw EISAMDatabaseError(dataSet, "The field named: '" + param.Name() + "' has the DataType of ftUnknown, which is invalid.",
                               ISAM_CLASS_ERROR);
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftWideString:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
      throw EISAMDatabaseError(dataSet, "The field named: '" + param.Name() + "' has a DataType that is not supported.",
                               ISAM_CLASS_ERROR);
    // Types without a case of their own travel as text with an explicit length. The local string
    // keeps the buffer alive for the duration of the call.
    default: {
      const AnsiString text = param.AsString();
      return check(IsamSetString(statement, number, text.c_str(), static_cast<UNSIGNED32>(text.size())));
    }
  }
}

}  // namespace

TThreadList& IsamDataSetList() {
  // A function-local static is built on first use, so a dataset constructed during static
  // initialisation elsewhere still finds a ready list.
  static TThreadList list;
  return list;
}

TThreadList& IsamConnectionList() {
  static TThreadList list;
  return list;
}

// The pointer is stored as TIsamConnectionClient*, the type that ForEachLocked casts back to.
// Registering from a derived class instead could store a different address under multiple
// inheritance.
TIsamConnectionClient::TIsamConnectionClient() { IsamDataSetList().Add(this); }
TIsamConnectionClient::~TIsamConnectionClient() { IsamDataSetList().Remove(this); }

// Serves as a quick filter: CachedStatement compares the text as well, so a collision costs time
// but cannot return the wrong statement.
UNSIGNED32 StatementHash(std::string_view sql) {
  UNSIGNED32 hash = 0;
  // An index at or past the end reads as 0, which lets both loops below run up to and beyond the
  // length without leaving the text.
  const auto byte = [&](std::size_t i) { return static_cast<UNSIGNED32>(static_cast<unsigned char>(i < sql.size() ? sql[i] : 0)); };
  const std::size_t length = sql.size();
  if (length < 16) {
    for (std::size_t i = 1; i <= length; ++i) hash = hash * 37 + byte(i);
    return hash;
  }
  // Long statements are sampled instead of read in full. For 100 characters the step is 12, and
  // nine positions are taken: 1, 13, 25 and so on up to 97.
  const std::size_t step = length / 8;
  std::size_t at = 1;
  for (std::ptrdiff_t left = static_cast<std::ptrdiff_t>(length); left >= 0; left -= static_cast<std::ptrdiff_t>(step), at += step)
    hash = hash * 39 + byte(at);
  return hash;
}

void BindIsamParams(TComponent* dataSet, ICEHANDLE statement, const TParams& params) {
  // The collection counts from 0 and the engine's parameter numbers from 1, hence the shift.
  for (int i = 0; i < params.Count(); ++i) BindParam(dataSet, statement, static_cast<UNSIGNED32>(i + 1), *params[i]);
}

// --- TIsamConnection -------------------------------------------------------------------------------

void TIsamConnection::Publish(TPublisher<TIsamConnection>& p) {
  p.String("AliasName", &TIsamConnection::AliasName, &TIsamConnection::SetAliasName);
  // This may be set before the path and credentials while the component is being read, because
  // SetIsConnected then just notes the request and Loaded carries it out.
  p.Bool("IsConnected", &TIsamConnection::IsConnected, &TIsamConnection::SetIsConnected)
      .Default(false)
      .Stored(&TIsamConnection::ConnectedStored);
  p.String("ConnectPath", &TIsamConnection::ConnectPath, &TIsamConnection::SetConnectPath);
  p.String("ServerName", [](TIsamConnection* c) { return c->ServerName(); });
  p.Integer("ConnectionHandle", &TIsamConnection::ConnectionHandle);
  p.Set("IsamServerTypes", &TIsamConnection::IsamServerTypes, &TIsamConnection::IsamServerTypes)
      .Default(TIsamServerTypes{});
  p.Bool("LoginPrompt", &TIsamConnection::LoginPrompt, &TIsamConnection::LoginPrompt).Default(true);
  p.String("Username", &TIsamConnection::Username, &TIsamConnection::Username);
  p.String("Password", &TIsamConnection::Password, &TIsamConnection::Password);
  p.Bool("MiddleTierConnection", &TIsamConnection::MiddleTierConnection, &TIsamConnection::MiddleTierConnection)
      .Default(false);
  p.Bool("StoreConnected", &TIsamConnection::StoreConnected, &TIsamConnection::StoreConnected).Default(true);
  p.Bool("StoredProcedureConnection", &TIsamConnection::StoredProcedureConnection,
         &TIsamConnection::StoredProcedureConnection)
      .Default(false);
  p.Enum("Compression", &TIsamConnection::Compression, &TIsamConnection::Compression)
      .Default(ccIsamCompressionNotSet);
  p.Bool("ReadOnly", &TIsamConnection::ReadOnly, &TIsamConnection::ReadOnly).Default(false);
  // The first pair fixes the element type for the whole list, so only TNotifyEvent members can
  // join it. OnLogin has another signature and is registered on its own.
  for (auto [name, event] : {std::pair{"AfterCommit", &TIsamConnection::AfterCommit},
                             {"BeforeCommit", &TIsamConnection::BeforeCommit},
                             {"AfterRollback", &TIsamConnection::AfterRollback},
                             {"BeforeRollback", &TIsamConnection::BeforeRollback},
                             {"OnConnect", &TIsamConnection::OnConnect},
                             {"OnDisconnect", &TIsamConnection::OnDisconnect},
                             {"AfterConnect", &TIsamConnection::AfterConnect},
                             {"BeforeConnect", &TIsamConnection::BeforeConnect},
                             {"AfterDisconnect", &TIsamConnection::AfterDisconnect},
                             {"BeforeDisconnect", &TIsamConnection::BeforeDisconnect}})
    p.Event(name, event);
  p.Event("OnLogin", &TIsamConnection::OnLogin);
}

TIsamConnection::TIsamConnection(TComponent* owner) : TComponent(owner), creatingThread_(TThread::CurrentThreadID()) {
  IsamConnectionList().Add(this);
}

TIsamConnection::~TIsamConnection() {
  // Datasets are closed and detached first, then cached statements, because both still need a live
  // handle. Disconnecting comes after them.
  if (isConnected_) {
    CloseDataSets();
    DetachAll();
    CloseCachedStatements();
    // A destructor cannot raise: a failed disconnect is dropped with the handle.
    IsamDisconnect(handle_);
    handle_ = 0;
    isConnected_ = false;
    DoDisconnect();
  }
  // Finds an empty list if the branch above ran. For a component that was not connected, this is
  // the call that tells the datasets to forget it.
  DetachAll();
  IsamConnectionList().Remove(this);
}

void TIsamConnection::CheckConnected() const {
  if (!isConnected_) throw IsamConnectionError("No connection to ISAM server.");
}

void TIsamConnection::CheckNotConnected(const char* property) const {
  if (isConnected_)
    throw IsamConnectionError(AnsiString("The TIsamConnection.") + property + " may not be changed when IsConnected is TRUE");
}

void TIsamConnection::ClearAlias() {
  aliasName_.clear();
  aliasPath_.clear();
  aliasCode_ = 0;
}

// The flag set here later decides whether credentials are used, how tables are searched for and
// whether user groups are read, so code that stores a new path has to call this too.
void TIsamConnection::SetPathKind(const AnsiString& path) { dictionary_ = UpperCase(path).find(".ADD") != AnsiString::npos; }

void TIsamConnection::SetConnectPath(const AnsiString& value) {
  CheckNotConnected("ConnectPath");
  connectPath_ = value;
  SetPathKind(value);
  // Path and alias exclude each other: setting one clears the other, so ConnectionPath has a
  // single source.
  ClearAlias();
}

void TIsamConnection::SetAliasName(const AnsiString& value) {
  CheckNotConnected("AliasName");
  aliasValid_ = true;
  if (value.empty()) return ClearAlias();
  AnsiString path;
  const Byte code = AliasCode(ReadDatabaseAlias(value, path));
  // An alias that cannot be resolved is not an error yet. Its name is kept and marked invalid, so
  // that SetIsConnected can look it up again when the connection is opened.
  if (path.empty()) {
    aliasValid_ = false;
    aliasName_ = value;
    aliasPath_.clear();
    aliasCode_ = 0;
    return;
  }
  connectPath_.clear();
  aliasName_ = value;
  aliasPath_ = path;
  aliasCode_ = code;
  SetPathKind(path);
  // A code of 0 names no table type, so the datasets keep theirs. Otherwise the type goes to
  // attached datasets with the same owner whose database name is empty or is this component's
  // name.
  if (code == 0) return;
  const TIsamTableTypes type = TableTypeOfAliasCode(code);
  for (TIsamConnectionClient* dataSet : dataSets_) {
    const AnsiString name = dataSet->DatabaseName();
    if (dataSet->ClientComponent()->Owner() == Owner() && (name.empty() || name == Name())) dataSet->SetTableType(type);
  }
}

AnsiString TIsamConnection::TableFolder() const {
  const AnsiString path = ConnectionPath();
  // A plain folder is returned unchanged. "D:\data\app.add" becomes "D:\data", and a bare
  // "app.add" becomes ".\", the current folder.
  if (!HasDictionaryExtension(path)) return path;
  std::size_t cut = path.rfind('/');
  if (cut == AnsiString::npos) cut = path.rfind('\\');
  return cut == AnsiString::npos ? AnsiString(".\\") : path.substr(0, cut);
}

void TIsamConnection::SetIsConnected(bool value) {
  if (value == isConnected_) return;
  // While properties are being read, the path or credentials may still be unset, so a request to
  // connect is postponed to Loaded and a request to disconnect is ignored.
  if (ComponentState().Contains(csReading)) {
    if (value) connectPending_ = true;
    return;
  }
  // Group membership belongs to one session and user, so a change in either direction makes
  // UserGroups read it again.
  userGroupsLoaded_ = false;
  if (value) {
    // Fires before the path is checked and while isConnected_ is still false, so a handler can
    // still supply the alias or path.
    Fire(BeforeConnect);
    // Retries an alias that failed earlier. If a connect path was set since then, aliasName_ is
    // empty, the retry resets the flag and the connect goes on with that path.
    if (!aliasValid_) {
      SetAliasName(aliasName_);
      if (!aliasValid_) throw IsamConnectionError("TIsamConnection.AliasName is not valid");
    }
    if (ConnectionPath().empty()) throw IsamConnectionError("Must specify connection string before getting a server connection.");
    EngineConnect(ConnectionPath());
    // Set after EngineConnect returns, so a login or engine error leaves the component
    // disconnected. It has to precede the datasets' index lookup and the events, which may use the
    // handle.
    isConnected_ = true;
    if (dictionary_)
      for (TIsamConnectionClient* dataSet : dataSets_) dataSet->LookupDefaultIndex();
    Fire(AfterConnect);
    DoConnect();
    return;
  }
  Fire(BeforeDisconnect);
  CloseDataSets();
  CloseCachedStatements();
  // The result is held back until the state is reset and the events have fired. A failure reported
  // by the engine therefore still leaves the component disconnected before the exception goes out.
  const UNSIGNED32 result = IsamDisconnect(handle_);
  handle_ = 0;
  isConnected_ = false;
  Fire(AfterDisconnect);
  DoDisconnect();
  CheckIsam(result);
}

void TIsamConnection::Loaded() {
  TComponent::Loaded();
  if (!connectPending_) return;
  // Cleared before connecting, so a failed attempt is not repeated by a later call.
  connectPending_ = false;
  SetIsConnected(true);
}

void TIsamConnection::DoConnect() { Fire(OnConnect); }
void TIsamConnection::DoDisconnect() { Fire(OnDisconnect); }

void TIsamConnection::LoginCredentials(AnsiString& user, AnsiString& password) {
  // Asking applies to dictionary connections. An OnLogin handler replaces the dialog, and without
  // either one, or when the dialog returns false, the connect is aborted by an error.
  if (LoginPrompt && dictionary_) {
    user = Username;
    password = Password;
    if (OnLogin) {
      OnLogin(this, user, password);
    } else if (!LoginDialogProc || !LoginDialogProc(Name(), user, password)) {
      DatabaseError("Cannot connect to database '" + Name() + "'");
    }
    // The accepted name is kept on the component because LoadUserGroups later asks the engine
    // about Username.
    Username = user;
    if (!ComponentState().Contains(csDesigning)) Password = password;
  }
  // A connection to plain tables passes empty credentials, whatever the properties hold.
  if (!dictionary_) {
    user.clear();
    password.clear();
    return;
  }
  user = Username.substr(0, kMaxCredential);
  password = Password.substr(0, kMaxCredential);
}

void TIsamConnection::EngineConnect(const AnsiString& serverPath) {
  AnsiString user, password;
  LoginCredentials(user, password);
  // The engine writes to a local, and handle_ changes only after the result has been checked.
  ICEHANDLE handle = 0;
  CheckAceResult(nullptr, IsamConnect60(serverPath.substr(0, kMaxServerPath).c_str(), ServerTypeMask(IsamServerTypes),
                                        user.c_str(), password.c_str(), ConnectOptions(*this), &handle));
  handle_ = handle;
}

AnsiString TIsamConnection::ConnectionType() {
  if (!isConnected_) return {};
  UNSIGNED16 type = 0;
  CheckIsam(IsamGetConnectionType(handle_, &type));
  switch (type) {
    case ICE_LOCAL_SERVER: return "Local";
    case ICE_REMOTE_SERVER: return "Remote";
    case ICE_INTERNET_SERVER: return "Internet";
    default: return {};
  }
}

AnsiString TIsamConnection::ServerName() {
  if (!isConnected_) {
    if (ComponentState().Contains(csDesigning)) return {};
    throw IsamConnectionError("Must be connected to get ISAM server name.");
  }
  char name[256] = {};
  // In and out value: the room for characters on entry, leaving one byte for the terminator, and
  // the actual length on return.
  UNSIGNED16 length = 255;
  CheckIsam(IsamGetServerName(handle_, name, &length));
  return AnsiString(name, length);
}

bool TIsamConnection::TransactionActive() {
  CheckConnected();
  // Reports the flag kept by BeginTransaction, Commit and Rollback; the engine is not asked. A
  // transaction begun through SQL text in Execute does not show here.
  return inTransaction_;
}

void TIsamConnection::BeginTransaction() {
  CheckConnected();
  CheckIsam(IsamBeginTransaction(handle_));
  inTransaction_ = true;
}

void TIsamConnection::Commit() {
  CheckConnected();
  DoBeforeCommit();
  // Cached statements are closed before the engine ends the transaction, so the next Execute with
  // keep prepares its SQL anew.
  CloseCachedStatements();
  CheckIsam(IsamCommitTransaction(handle_));
  // Reached only if the engine accepted the commit; after an error the transaction still counts as
  // active.
  inTransaction_ = false;
  DoAfterCommit();
}

void TIsamConnection::Rollback() {
  CheckConnected();
  DoBeforeRollback();
  CloseCachedStatements();
  // Datasets drop their pending edits before the engine undoes the work.
  for (TIsamConnectionClient* dataSet : dataSets_) dataSet->CancelDataSet();
  CheckIsam(IsamRollbackTransaction(handle_));
  inTransaction_ = false;
  DoAfterRollback();
}

template <class Walk>
void TIsamConnection::FindTables(const AnsiString& mask, Walk walk) {
  // walk is called with a pattern to start the search and with null to continue it. For a
  // dictionary the pattern is empty but still not null, so the first call is recognised. For a
  // folder "D:\data\" with alias code 2 the pattern is "D:\data\*.dbf"; the caller's mask counts
  // only when the code is 0.
  CheckConnected();
  AnsiString pattern;
  if (!dictionary_)
    pattern = WithoutTrailingDelimiter(ConnectionPath()) + "\\" +
              (aliasCode_ == 0 ? mask : aliasCode_ == 3 ? AnsiString("*.idt") : AnsiString("*.dbf"));
  ICEHANDLE search = 0;
  UNSIGNED32 result = walk(pattern.c_str(), &search);
  while (result == ICE_SUCCESS) result = walk(nullptr, &search);
  // Closed before the result is examined, so an engine error does not leave the search open.
  if (search != 0) IsamFindClose(handle_, search);
  // Running out of tables is the normal end, also when nothing matched at all. Other results are
  // real errors, though names found before them are already in the list.
  if (result != ICE_NO_MORE_TABLES) throw IsamError(result);
}

void TIsamConnection::GetTableNames(TStrings* list, const AnsiString& mask) {
  if (!list) return;
  FindTables(mask, [&](const char* pattern, ICEHANDLE* search) {
    char name[261] = {};
    // The engine overwrites the length, so it must start at full size for each call. Being local
    // to the lambda takes care of that.
    UNSIGNED16 length = 260;
    const UNSIGNED32 result = pattern ? IsamFindFirstTable(handle_, pattern, name, &length, search)
                                      : IsamFindNextTable(handle_, *search, name, &length);
    if (result == ICE_SUCCESS) list->Add(AnsiString(name, length));
    return result;
  });
}

void TIsamConnection::GetTableNamesEx(TStrings* names, TStrings* files, const AnsiString& mask) {
  FindTables(mask, [&](const char* pattern, ICEHANDLE* search) {
    char name[261] = {}, file[261] = {};
    UNSIGNED16 length = 260, fileLength = 260;
    const UNSIGNED32 result = pattern ? IsamFindFirstTable62(handle_, pattern, name, &length, file, &fileLength, search)
                                      : IsamFindNextTable62(handle_, *search, name, &length, file, &fileLength);
    if (result != ICE_SUCCESS) return result;
    // Either list may be null when the caller wants just names or just files.
    if (names) names->Add(AnsiString(name, length));
    if (files) files->Add(AnsiString(file, fileLength));
    return result;
  });
}

void TIsamConnection::GetDictionaryTableNames(TStrings* list) {
  if (!isConnected_) Connect();
  if (!dictionary_ || !list) return;
  char name[201] = {};
  UNSIGNED16 length = 200;
  ICEHANDLE search = 0;
  UNSIGNED32 result = IsamDDFindFirstObject(handle_, ICE_DD_TABLE_OBJECT, "", name, &length, &search);
  try {
    while (result == ICE_SUCCESS) {
      list->Add(AnsiString(name, length));
      // Restores the buffer size, which the previous call replaced with the length of the name it
      // found. Without this a longer name after a short one would not fit.
      length = 200;
      result = IsamDDFindNextObject(handle_, search, name, &length);
    }
    // The end of the list is the expected result. An error raised here passes through the handler
    // below, which closes the search first.
    if (result != ICE_NO_MORE_OBJECTS) CheckAceResult(nullptr, result);
  } catch (...) {
    if (search != 0) IsamDDFindClose(handle_, search);
    throw;
  }
  if (search != 0) IsamDDFindClose(handle_, search);
}

void TIsamConnection::LoadUserGroups() {
  userGroups_.clear();
  if (isConnected_ && dictionary_) {
    UNSIGNED16 length = 0;
    // The first call passes no buffer to learn the size, so "insufficient buffer" is the expected
    // answer. A missing property means the user has no groups.
    const UNSIGNED32 result = IsamDDGetUserProperty(handle_, Username.c_str(), ICE_DD_USER_GROUP_MEMBERSHIP, nullptr, &length);
    if (result != ICE_INSUFFICIENT_BUFFER && result != ICE_NO_PROPERTY) CheckAceResult(nullptr, result);
    if (result == ICE_INSUFFICIENT_BUFFER && length > 0) {
      // One byte more than reported leaves room for a terminator: a length of 12 gives a buffer of
      // 13. The text is then taken up to its first zero byte.
      std::string buffer(length + 1u, '\0');
      UNSIGNED16 size = static_cast<UNSIGNED16>(buffer.size());
      CheckAceResult(nullptr, IsamDDGetUserProperty(handle_, Username.c_str(), ICE_DD_USER_GROUP_MEMBERSHIP, buffer.data(), &size));
      userGroups_ = AnsiString(buffer.c_str());
    }
  }
  // Also set when there is nothing to read, so the empty answer is remembered until the connection
  // state changes. If a call above raises, the flag stays false and UserGroups tries again.
  userGroupsLoaded_ = true;
}

AnsiString TIsamConnection::UserGroups() {
  if (!userGroupsLoaded_) LoadUserGroups();
  return userGroups_;
}

void TIsamConnection::AddDataSet(TIsamConnectionClient* dataSet) {
  // A second registration is ignored; otherwise the dataset would be closed and notified twice.
  if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end()) dataSets_.push_back(dataSet);
}

void TIsamConnection::RemoveDataSet(TIsamConnectionClient* dataSet) { std::erase(dataSets_, dataSet); }

void TIsamConnection::DetachAll() {
  std::vector<TIsamConnectionClient*> dataSets;
  // The list is emptied before the datasets are told, so one that calls RemoveDataSet in response
  // does not disturb the loop.
  dataSets.swap(dataSets_);
  for (TIsamConnectionClient* dataSet : dataSets) dataSet->ConnectionFreed();
}

void TIsamConnection::CloseDataSets() {
  for (TIsamConnectionClient* dataSet : dataSets_) {
    try {
      // An error while closing one dataset is dropped so that the remaining ones are still closed,
      // and ConnectionLost is called for it as well. The datasets stay attached and can be used
      // after a reconnect.
      dataSet->CloseDataSet();
    } catch (const Exception&) {
    }
    dataSet->ConnectionLost();
  }
}

void TIsamConnection::CloseCachedStatements() {
  std::vector<TStmtInfo> statements;
  // Swapped out first, so if closing raises, no handle remains in the cache to be used or closed a
  // second time.
  statements.swap(statements_);
  for (const TStmtInfo& info : statements)
    if (info.Statement != 0) CheckAceResult(nullptr, IsamCloseSQLStatement(info.Statement));
}

TStmtInfo* TIsamConnection::CachedStatement(const AnsiString& sql) {
  const UNSIGNED32 hash = StatementHash(sql);
  for (TStmtInfo& info : statements_)
    if (info.Hash == hash && AnsiSameText(info.SQL, sql)) return &info;
  // The new entry has no handle and no text yet; RunStatement fills both once preparing succeeded.
  // The returned pointer is valid until the vector grows or is cleared.
  statements_.push_back({hash, 0, {}});
  return &statements_.back();
}

ICEHANDLE TIsamConnection::PrepareStatement(const TIsamStatementOptions* options, const AnsiString& sql, bool cursorWanted) {
  ICEHANDLE statement = 0;
  CheckAceResult(nullptr, IsamCreateSQLStatement(handle_, &statement));
  // These settings are made before the SQL is prepared, and a caller who wants a cursor gets its
  // tables read-only.
  if (cursorWanted) CheckAceResult(nullptr, IsamStmtSetTableReadOnly(statement, 1));
  if (options) {
    CheckAceResult(nullptr, IsamStmtSetTableType(statement, options->TableType));
    CheckAceResult(nullptr, IsamStmtSetTableCharType(statement, options->CharType));
    CheckAceResult(nullptr, IsamStmtSetTableLockType(statement, options->LockType));
    CheckAceResult(nullptr, IsamStmtSetTableRights(statement, options->RightsChecking));
  }
  CheckAceResult(nullptr, IsamPrepareSQL(statement, sql.c_str()));
  return statement;
}

int TIsamConnection::RunStatement(const TIsamStatementOptions* options, const AnsiString& sql, const TParams* params,
                                  bool keep, ICEHANDLE* cursor) {
  if (!isConnected_) Connect();
  TStmtInfo* cached = keep ? CachedStatement(sql) : nullptr;
  ICEHANDLE statement = cached ? cached->Statement : 0;
  // A handle of 0 means that the statement is not cached or is a fresh cache entry. Text and
  // handle are stored only after preparing, so a failure does not leave an entry that matches this
  // SQL.
  if (statement == 0) {
    statement = PrepareStatement(options, sql, cursor != nullptr);
    if (cached) {
      cached->SQL = sql;
      cached->Statement = statement;
    }
  }
  int rows = 0;
  try {
    ICEHANDLE result = 0;
    if (params && params->Count() > 0) {
      BindIsamParams(nullptr, statement, *params);
      CheckAceResult(nullptr, IsamExecuteSQL(statement, &result));
    } else {
      CheckAceResult(nullptr, IsamExecuteSQLDirect(statement, sql.c_str(), &result));
    }
    if (cursor) {
      *cursor = result;
    } else {
      UNSIGNED32 count = 0;
      const UNSIGNED32 status = IsamGetRecordCount(statement, ICE_IGNOREFILTERS, &count);
      // Statements without a row count are not errors; they return 0.
      if (status != ICE_NO_RECORD_COUNT) CheckAceResult(nullptr, status);
      rows = status == ICE_SUCCESS ? static_cast<int>(count) : 0;
    }
  } catch (...) {
    // A one-off statement is closed without checking the result, so the original error is the one
    // that reaches the caller. A kept statement stays in the cache for the next call.
    if (!keep) IsamCloseSQLStatement(statement);
    throw;
  }
  if (!keep) CheckAceResult(nullptr, IsamCloseSQLStatement(statement));
  return rows;
}

int TIsamConnection::Execute(const AnsiString& sql, const TParams* params, bool keep, ICEHANDLE* cursor) {
  return RunStatement(nullptr, sql, params, keep, cursor);
}

int TIsamConnection::ExecuteWithOptions(const TIsamStatementOptions& options, const AnsiString& sql,
                                        const TParams* params, bool keep, ICEHANDLE* cursor) {
  return RunStatement(&options, sql, params, keep, cursor);
}

int TIsamConnection::ActiveLinkCount() {
  UNSIGNED16 count = 0;
  CheckAceResult(nullptr, IsamGetNumActiveLinks(handle_, &count));
  return count;
}

void TIsamConnection::GetActiveLinkInfo(int index, TStrings* list) {
  char info[665] = {};
  UNSIGNED16 length = 664;
  CheckAceResult(nullptr, IsamGetActiveLinkInfo(handle_, static_cast<UNSIGNED16>(index), info, &length));
  const std::string_view text(info, length);
  std::size_t start = 0;
  // A semicolon ends a piece: "a;b;" gives "a" and "b". Text after the last semicolon is not
  // added.
  for (std::size_t end = text.find(';'); end != std::string_view::npos; start = end + 1, end = text.find(';', start))
    list->Add(AnsiString(text.substr(start, end - start)));
}

TDateTime TIsamConnection::ServerTime() {
  if (!isConnected_) Connect();
  char date[70] = {};
  UNSIGNED16 length = 69;
  UNSIGNED32 milliseconds = 0;
  CheckAceResult(nullptr, IsamGetServerTime(handle_, date, &length, &milliseconds));
  double julian = 0;
  // The server's date text is turned into a day number and back into eight digits, so the code
  // below can rely on fixed positions whatever the date format. "20240315" splits into 2024, 3 and
  // 15, and 43200000 milliseconds add 0.5 day.
  CheckAceResult(nullptr, IsamConvertDateToJulian(date, length, &julian));
  char digits[9] = {};
  UNSIGNED16 digitsLength = sizeof digits;
  CheckAceResult(nullptr, IsamConvertJulianToString(julian, digits, &digitsLength));
  const std::string_view ymd(digits, 8);
  const auto number = [&](std::size_t at, std::size_t n) { return static_cast<Word>(StrToInt(ymd.substr(at, n))); };
  return EncodeDate(number(0, 4), number(4, 2), number(6, 2)) + milliseconds / kMillisecondsPerDay;
}

void TIsamConnection::CloseCachedTables() {
  if (isConnected_) CheckAceResult(nullptr, IsamCloseCachedTables(handle_));
}

void TIsamConnection::SetName(const AnsiString& newName) {
  const AnsiString oldName = Name();
  // Renaming comes first: if the base class rejects the name, no dataset has been touched.
  TComponent::SetName(newName);
  const AnsiString ownerPrefix = Owner() ? Owner()->Name() + "." : AnsiString();
  ForEachLocked<TIsamConnectionClient>(IsamDataSetList(), [&](TIsamConnectionClient* dataSet) {
    const AnsiString name = dataSet->DatabaseName();
    const TIsamConnection* attached = dataSet->IsamConnection();
    const bool sameOwner = dataSet->ClientComponent()->Owner() == Owner();
    // Datasets attached to another connection are left alone even if their text matches. With
    // owner "Main" and a change from "Db1" to "Db2", "Db1" becomes "Db2" and "Main.Db1" becomes
    // "Main.Db2".
    if (!oldName.empty() && (attached == nullptr || attached == this)) {
      if (AnsiSameText(name, oldName)) return dataSet->SetDatabaseName(newName);
      if (!ownerPrefix.empty() && AnsiSameText(name, ownerPrefix + oldName)) return dataSet->SetDatabaseName(ownerPrefix + newName);
    }
    // A dataset of the same owner that already refers to the new name gets it assigned again, so
    // its setter runs now that a connection of that name exists.
    if (sameOwner && !newName.empty() && AnsiSameText(name, newName)) dataSet->SetDatabaseName(newName);
  });
}

// --- TDynamicConnList ------------------------------------------------------------------------------

TDynamicConnList::~TDynamicConnList() {
  for (const TDynamicConn& entry : entries_) IsamDisconnect(entry.Handle);
}

TDynamicConnList& TDynamicConnList::Instance() {
  static TDynamicConnList list;
  return list;
}

// The caller must hold lock_. Paths are compared without regard to case, and 0 means not found.
ICEHANDLE TDynamicConnList::FindLocked(const AnsiString& path) const {
  for (const TDynamicConn& entry : entries_)
    if (AnsiSameText(entry.Path, path)) return entry.Handle;
  return 0;
}

ICEHANDLE TDynamicConnList::Find(const AnsiString& path) {
  std::lock_guard guard(lock_);
  return FindLocked(path);
}

ICEHANDLE TDynamicConnList::Add(const AnsiString& path) {
  // The lock is held across the connect, so two threads asking for the same folder cannot open two
  // connections. The price is that other lookups wait meanwhile.
  std::lock_guard guard(lock_);
  if (const ICEHANDLE found = FindLocked(path)) return found;
  ICEHANDLE handle = 0;
  CheckAceResult(nullptr, IsamConnect(path.c_str(), &handle));
  try {
    entries_.push_back({handle, path});
  } catch (const std::bad_alloc&) {
    // Without an entry the destructor would not know this handle, so it is closed at once and the
    // caller gets 0.
    IsamDisconnect(handle);
    return 0;
  }
  return handle;
}

}  // namespace qz
