// The connection component over scratch folders and dictionaries, and the connection cache.
#include "data/isam/IsamConnection.h"
#include "platform/ice/Ice.h"
#include "platform/rtl/DateTime.h"
#include "tests/foundation/ScratchFolder.h"
#include "tests/isam/IsamTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace qz {
namespace {

// A dataset as the connection sees it: it records what it is told.
class FakeDataSet : public TComponent, public TIsamConnectionClient {
 public:
  using TComponent::TComponent;
  // Unregisters so that the connection keeps no pointer to a dead dataset. ConnectionFreed clears
  // attachedTo, which skips this step when the connection went first.
  ~FakeDataSet() override {
    if (attachedTo) attachedTo->RemoveDataSet(this);
  }
  void AttachTo(TIsamConnection& c) {
    attachedTo = &c;
    c.AddDataSet(this);
  }
  TComponent* ClientComponent() override { return this; }
  AnsiString DatabaseName() const override { return databaseName; }
  void SetDatabaseName(const AnsiString& name) override { databaseName = name; }
  TIsamConnection* IsamConnection() const override { return connection; }
  void SetTableType(TIsamTableTypes type) override { tableType = type; }
  // The call is logged before the throw, so a failing close still shows up in the log.
  void CloseDataSet() override {
    log += "close;";
    if (failClose) throw Exception("cannot close");
  }
  void CancelDataSet() override { log += "cancel;"; }
  void ConnectionLost() override { log += "lost;"; }
  void LookupDefaultIndex() override { log += "index;"; }
  void ConnectionFreed() override { attachedTo = nullptr; }

  AnsiString databaseName;
  // What IsamConnection() reports. AttachTo leaves it null, so being registered with a connection
  // and naming one can be tested apart.
  TIsamConnection* connection = nullptr;
  TIsamTableTypes tableType = ttIsamDefault;
  AnsiString log;
  bool failClose = false;
  TIsamConnection* attachedTo = nullptr;
};

// The ASSERT macros return from this helper only, so a test that calls it carries on after a
// failure here. The table is closed at once, leaving just the file for the connection under test.
void CreateTable(const AnsiString& path, const char* fields) {
  ICEHANDLE table = 0;
  ASSERT_EQ(IsamCreateTable71(0, path.c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, fields, 0, &table), ICE_SUCCESS);
  ASSERT_EQ(IsamCloseTable(table), ICE_SUCCESS);
}

// The length goes in as the buffer size and comes back as the size of the value, so a value with
// zero bytes inside is returned whole. Values must fit in 64 bytes.
AnsiString FieldText(ICEHANDLE table, const char* field) {
  char buffer[64] = {};
  UNSIGNED32 length = sizeof buffer;
  EXPECT_EQ(IsamGetField(table, field, buffer, &length), ICE_SUCCESS) << field;
  return AnsiString(buffer, length);
}

TEST(IsamConnectionTest, PathAndAliasRules) {
  WindowsFolderOverride windows;
  // An entry is a path with an optional type letter after a semicolon. The letters come in both
  // cases, and PLAIN has none.
  ScratchFolder::Write(windows.Folder() / "isam.ini",
                       "[Databases]\nCDX=/data/c;c\nNTX=/data/n;N\nADS=/data/a;A\nPLAIN=/data/p\nDICT=/data/x/MAIN.add\n");
  TComponent form(nullptr);
  auto& c = *new TIsamConnection(&form);  // freed after the datasets
  c.SetName("Conn");
  auto* mine = new FakeDataSet(&form);
  auto* named = new FakeDataSet(&form);
  named->databaseName = "Other";
  mine->AttachTo(c);
  named->AttachTo(c);
  // Expected results by alias: the letter c gives code 1 and ttIsamCDX. PLAIN has no letter and so
  // code 0, yet its dataset gets ttIsamIDT, the same type as for ADS with code 3.
  struct {
    const char* alias;
    Byte code;
    TIsamTableTypes type;  // of the attached dataset without a database name
  } aliases[] = {{"CDX", 1, ttIsamCDX}, {"NTX", 2, ttIsamNTX}, {"ADS", 3, ttIsamIDT}, {"PLAIN", 0, ttIsamIDT}};
  for (const auto& a : aliases) {
    // The alias is resolved here, without a Connect: both the code and the type of the attached
    // dataset change at once.
    c.SetAliasName(a.alias);
    EXPECT_EQ(c.AliasTableType(), a.code) << a.alias;
    EXPECT_EQ(mine->tableType, a.type) << a.alias;
  }
  // A dataset with a database name of its own is passed over, even though it is attached; its type
  // is untouched after four alias changes.
  EXPECT_EQ(named->tableType, ttIsamDefault);
  // PLAIN was the last alias of the loop, so its path is the current one.
  EXPECT_EQ(c.ConnectionPath(), "/data/p");
  c.SetAliasName("DICT");
  EXPECT_TRUE(c.IsDictionaryConnection());
  // For a dictionary the tables lie in the folder of the .add file, so the file name is cut off.
  EXPECT_EQ(c.TableFolder(), "/data/x");
  // A direct path replaces the alias: the name, the type code and the dictionary state that came
  // from it must all go.
  c.SetConnectPath("/data/direct");
  EXPECT_EQ(c.AliasName(), "");
  EXPECT_EQ(c.AliasTableType(), 0);
  EXPECT_FALSE(c.IsDictionaryConnection());

  // Only a path that ends in .add, in either case, loses its last part. A bare "main.add" has no
  // folder and becomes ".\", while "/srv/a.addx" merely begins its extension that way and is kept
  // as a folder.
  struct {
    const char* path;
    const char* folder;
  } folders[] = {{"C:\\db\\main.ADD", "C:\\db"}, {"main.add", ".\\"}, {"/srv/db", "/srv/db"}, {"/srv/a.addx", "/srv/a.addx"}};
  for (const auto& f : folders) {
    c.SetConnectPath(f.path);
    EXPECT_EQ(c.TableFolder(), f.folder) << f.path;
  }
}

TEST(IsamConnectionTest, AnUnknownAliasFailsAtConnect) {
  WindowsFolderOverride windows;
  ScratchFolder::Write(windows.Folder() / "isam.ini", "[Databases]\n");
  TIsamConnection c(nullptr);
  c.SetAliasName("NOWHERE");
  // Setting an alias that can't be found is no error; the name is kept and the failure waits for
  // Connect.
  EXPECT_EQ(c.AliasName(), "NOWHERE");
  try {
    c.Connect();
    // FAIL returns from the test instead of throwing, so the handler below can't swallow it.
    FAIL();
  } catch (const IsamConnectionError& e) {
    EXPECT_EQ(e.Message(), "TIsamConnection.AliasName is not valid");
  }
  ScratchFolder data;
  // The alias isn't set a second time. Connect has to read the changed file itself, so an earlier
  // failed lookup must not stick.
  ScratchFolder::Write(windows.Folder() / "isam.ini", "[Databases]\nNOWHERE=" + data.Path() + "\n");
  c.Connect();  // looked up again
  EXPECT_TRUE(c.IsConnected());
  EXPECT_EQ(c.ConnectionPath(), data.Path());
}

TEST(IsamConnectionTest, ConnectedStateRules) {
  ScratchFolder data;
  TIsamConnection c(nullptr);
  // The calls run in this order on a connection with neither path nor alias. A null message marks
  // a call that must pass quietly: listing tables without a connection does nothing, even with a
  // null list.
  struct {
    std::function<void()> call;
    const char* message;
  } refused[] = {
      {[&] { c.BeginTransaction(); }, "No connection to ISAM server."},
      {[&] { c.TransactionActive(); }, "No connection to ISAM server."},
      {[&] { c.GetTableNames(nullptr, "*"); }, nullptr},
      {[&] { c.ServerName(); }, "Must be connected to get ISAM server name."},
      {[&] { c.Connect(); }, "Must specify connection string before getting a server connection."},
  };
  for (const auto& r : refused) {
    if (!r.message) {
      EXPECT_NO_THROW(r.call());
      continue;
    }
    try {
      r.call();
      ADD_FAILURE() << r.message;
    } catch (const IsamConnectionError& e) {
      EXPECT_EQ(e.Message(), r.message);
    }
  }
  EXPECT_FALSE(c.IsConnected());
  EXPECT_EQ(c.ConnectionType(), "");

  c.SetConnectPath(data.Path());
  c.Connect();
  EXPECT_NE(c.ConnectionHandle(), 0u);
  EXPECT_EQ(c.ConnectionType(), "Local");
  EXPECT_FALSE(c.ServerName().empty());
  // A live connection alone doesn't count as an active link.
  EXPECT_EQ(c.ActiveLinkCount(), 0);
  try {
    c.SetConnectPath("/elsewhere");
    FAIL();
  } catch (const IsamConnectionError& e) {
    EXPECT_EQ(e.Message(), "The TIsamConnection.ConnectPath may not be changed when IsConnected is TRUE");
  }
  try {
    c.SetAliasName("X");
    FAIL();
  } catch (const IsamConnectionError& e) {
    EXPECT_EQ(e.Message(), "The TIsamConnection.AliasName may not be changed when IsConnected is TRUE");
  }
  // The local time is read first, then the server's. A TDateTime counts days, so 2.0 / 86400
  // allows a gap of two seconds.
  const TDateTime now = Now(), server = c.ServerTime();
  EXPECT_NEAR(server, now, 2.0 / 86400);
}

TEST(IsamConnectionTest, RemoteOnlyServerTypeIsRefused) {
  ScratchFolder data;
  TIsamConnection c(nullptr);
  c.SetConnectPath(data.Path());
  // The scratch folder can be served locally but not remotely, so this set leaves no usable server
  // type. Adding stISAM_LOCAL below lets the same object connect after the failed attempt.
  c.IsamServerTypes = TIsamServerTypes{stISAM_REMOTE};
  EXPECT_THROW(c.Connect(), EISAMDatabaseError);
  EXPECT_FALSE(c.IsConnected());
  c.IsamServerTypes = TIsamServerTypes{stISAM_REMOTE, stISAM_LOCAL};
  c.Connect();
  EXPECT_TRUE(c.IsConnected());
}

TEST(IsamConnectionTest, DisconnectClosesDataSetsAndEndsDisconnectedEvenWhenTheEngineFails) {
  ScratchFolder data;
  TIsamConnection c(nullptr);
  c.SetConnectPath(data.Path());
  // The three handlers append to one string, so the comparison checks their order as well as that
  // they ran.
  AnsiString events;
  c.BeforeDisconnect = [&](TObject*) { events += "before;"; };
  c.AfterDisconnect = [&](TObject*) { events += "after;"; };
  c.OnDisconnect = [&](TObject*) { events += "on;"; };
  FakeDataSet failing(nullptr), plain(nullptr);
  // The failing dataset is attached first; the log of the plain one then shows that an exception
  // from one close doesn't keep the others from being told.
  failing.failClose = true;
  failing.AttachTo(c);
  plain.AttachTo(c);
  c.Connect();
  // The exception from the failing dataset must not get out of Disconnect, and that dataset still
  // receives "lost;" after its failed close.
  c.Disconnect();
  EXPECT_EQ(failing.log, "close;lost;");
  EXPECT_EQ(plain.log, "close;lost;");
  EXPECT_EQ(events, "before;after;on;");

  c.Connect();
  ASSERT_EQ(IsamDisconnect(c.ConnectionHandle()), ICE_SUCCESS);  // gone behind its back
  events.clear();
  // The handle is already closed, so the engine's own disconnect fails. The caller sees that
  // error, but only after the handle is zeroed and all three events have fired; otherwise the
  // object would be stuck as connected.
  EXPECT_THROW(c.Disconnect(), IsamError);
  EXPECT_FALSE(c.IsConnected());
  EXPECT_EQ(c.ConnectionHandle(), 0u);
  EXPECT_EQ(events, "before;after;on;");
}

TEST(IsamConnectionTest, TransactionsCommitAndRollBack) {
  ScratchFolder data;
  CreateTable(data / "T", "N,Integer");
  TIsamConnection c(nullptr);
  c.SetConnectPath(data.Path());
  FakeDataSet dataSet(nullptr);
  dataSet.AttachTo(c);
  AnsiString events;
  c.BeforeRollback = [&](TObject*) { events += "before;"; };
  c.AfterRollback = [&](TObject*) { events += "after;"; };
  c.Connect();
  c.BeginTransaction();
  EXPECT_TRUE(c.TransactionActive());
  // The result is the number of rows changed.
  EXPECT_EQ(c.Execute("INSERT INTO T (N) VALUES (1)", nullptr, false, nullptr), 1);
  c.Rollback();
  EXPECT_FALSE(c.TransactionActive());
  // A rollback cancels pending edits but neither closes the dataset nor reports the connection
  // lost.
  EXPECT_EQ(dataSet.log, "cancel;");
  EXPECT_EQ(events, "before;after;");
  c.BeginTransaction();
  c.Execute("INSERT INTO T (N) VALUES (2)", nullptr, false, nullptr);
  c.Commit();
  ICEHANDLE cursor = 0;
  c.Execute("SELECT * FROM T", nullptr, true, &cursor);  // the cursor lives with its statement
  ASSERT_NE(cursor, 0u);
  UNSIGNED32 count = 0;
  ASSERT_EQ(IsamGetRecordCount(cursor, ICE_IGNOREFILTERS, &count), ICE_SUCCESS);
  // Row 1 was rolled back and row 2 committed, so one row is left. A count of 2 would mean the
  // rollback had no effect.
  EXPECT_EQ(count, 1u);
}

TEST(IsamConnectionTest, ParametersBindByTheirTypes) {
  ScratchFolder data;
  CreateTable(data / "P", "L,Logical;F,Double;D,Date;T,Time;S,Char,10;B,Binary");
  TIsamConnection c(nullptr);
  c.SetConnectPath(data.Path());
  // Parameters are matched to the question marks by position; these have no names.
  TParams params;
  params.AddParam()->SetAsBoolean(true);
  params.AddParam()->SetAsFloat(2.5);
  params.AddParam()->SetAsDate(0);  // 30 December 1899
  params.AddParam()->SetAsTime(0.5);
  params.AddParam()->SetAsString("Text");
  // The length is given because the middle byte is zero and would end a plain C string after one
  // byte.
  params.AddParam()->SetAsBlob(std::string("\x01\x00\x02", 3));
  // Nothing here calls Connect, so Execute has to open the connection itself.
  EXPECT_EQ(c.Execute("INSERT INTO P (L, F, D, T, S, B) VALUES (?, ?, ?, ?, ?, ?)", &params, false, nullptr), 1);
  ICEHANDLE cursor = 0;
  c.Execute("SELECT * FROM P", nullptr, true, &cursor);
  ASSERT_EQ(IsamGotoTop(cursor), ICE_SUCCESS);
  EXPECT_EQ(FieldText(cursor, "L"), "T");
  EXPECT_EQ(FieldText(cursor, "D"), "18991230");
  // The column is 10 wide, so only the first four characters are compared, leaving out whatever
  // fills the rest.
  EXPECT_EQ(FieldText(cursor, "S").substr(0, 4), "Text");
  EXPECT_EQ(FieldText(cursor, "B"), std::string("\x01\x00\x02", 3));
  char raw[64] = {};
  UNSIGNED32 length = sizeof raw, offset = 0;
  // The raw record shows the stored form of the date and time, which the text from FieldText would
  // hide.
  ASSERT_EQ(IsamGetRecord(cursor, raw, &length), ICE_SUCCESS);
  ASSERT_EQ(IsamGetFieldOffset(cursor, "D", &offset), ICE_SUCCESS);
  std::int32_t day = 0;
  // Copied with memcpy because a field offset needn't be aligned for a 32-bit read.
  std::memcpy(&day, raw + offset, 4);
  // The stored date is a Julian day number; 30 December 1899, TDateTime 0, is day 2415019.
  EXPECT_EQ(day, 2415019);
  ASSERT_EQ(IsamGetFieldOffset(cursor, "T", &offset), ICE_SUCCESS);
  std::int32_t ms = 0;
  std::memcpy(&ms, raw + offset, 4);
  // The stored time is milliseconds since midnight: 0.5 of 86400000 is 43200000, noon.
  EXPECT_EQ(ms, 43200000);

  struct {
    TFieldType type;
    const char* message;
  } refused[] = {
      {ftUnknown, "The field named: 'X' has the DataType of ftUnknown, which is invalid."},
      {ftWideString, "The field named: 'X' has a DataType that is not supported."},
  };
  for (const auto& r : refused) {
    TParams bad;
    TParam* p = bad.AddParam();
    p->SetName("X");
    p->SetValue(Variant(1));
    // Set after the value, so that this type is the one in force when Execute binds the parameter.
    // The messages quote the parameter's name, X.
    p->SetDataType(r.type);
    try {
      c.Execute("INSERT INTO P (S) VALUES (?)", &bad, false, nullptr);
      ADD_FAILURE() << r.message;
    } catch (const EISAMDatabaseError& e) {
      EXPECT_EQ(e.Message(), r.message);
      EXPECT_EQ(e.ACEErrorCode, ISAM_CLASS_ERROR);
    }
  }
}

TEST(IsamConnectionTest, KeptStatementsArePreparedOnceUntilCommit) {
  ScratchFolder data;
  CreateTable(data / "T", "N,Integer");
  TIsamConnection c(nullptr);
  c.SetConnectPath(data.Path());
  c.Connect();
  // Handles are numbered in order: the gap between two probes counts the statements made between them.
  const auto probe = [&] {
    // Creating and closing a statement takes one number from the engine's sequence, so each probe
    // itself moves the count on by one.
    ICEHANDLE s = 0;
    EXPECT_EQ(IsamCreateSQLStatement(c.ConnectionHandle(), &s), ICE_SUCCESS);
    IsamCloseSQLStatement(s);
    return s;
  };
  const ICEHANDLE first = probe();
  EXPECT_EQ(c.Execute("INSERT INTO T (N) VALUES (1)", nullptr, true, nullptr), 1);
  EXPECT_EQ(c.Execute("INSERT INTO T (N) VALUES (1)", nullptr, true, nullptr), 1);
  // If the first probe got n, the kept statement took n + 1 for both inserts and this probe gets n
  // + 2. Preparing the text twice would make the gap 3.
  EXPECT_EQ(probe() - first, 2u);
  // The transaction is empty on purpose: it is Commit itself that drops the kept statements,
  // whatever was done before.
  c.BeginTransaction();
  c.Commit();  // closes the kept statement
  const ICEHANDLE second = probe();
  c.Execute("INSERT INTO T (N) VALUES (1)", nullptr, true, nullptr);
  // The same text had to be prepared anew, which again makes the gap 2. Had the old statement
  // survived the commit, it would be 1.
  EXPECT_EQ(probe() - second, 2u);
  // A query without a cursor asked for has no count of changed rows.
  EXPECT_EQ(c.Execute("SELECT N FROM T", nullptr, false, nullptr), 0);
}

TEST(IsamConnectionTest, StatementHash) {
  // A is left out, B is 66, and the terminating zero adds nothing but brings one more
  // multiplication: 66 * 37 + 0 = 2442.
  EXPECT_EQ(StatementHash("AB"), 66u * 37u);  // the bytes after the first, through the terminating zero
  EXPECT_EQ(StatementHash(""), 0u);
  // The two texts differ in their last byte alone, so the end of a long statement must still reach
  // the hash.
  EXPECT_NE(StatementHash("SELECT * FROM PARTLIST"), StatementHash("SELECT * FROM PARTLISX"));
}

TEST(IsamConnectionTest, TableSearches) {
  ScratchFolder data;
  CreateTable(data / "B", "N,Integer");
  CreateTable(data / "A", "N,Integer");
  // A file that the mask has to keep out of the results.
  ScratchFolder::Write(data / "notes.txt", "x");
  TIsamConnection c(nullptr);
  c.SetConnectPath(data.Path());
  c.Connect();
  TStringList names, files;
  c.GetTableNames(&names, "*.idt");
  // B was created first, yet A is listed first; names carry their extension.
  EXPECT_EQ(names.CommaText(), "A.idt,B.idt");
  // Emptied so that the next count comes from one search alone.
  names.Clear();
  c.GetTableNamesEx(&names, &files, "*.idt");
  EXPECT_EQ(names.Count(), 2);
  ASSERT_EQ(files.Count(), 2);
  EXPECT_NE(files[0].find("A"), AnsiString::npos);
  names.Clear();
  c.GetTableNames(&names, "*.none");
  EXPECT_EQ(names.Count(), 0);
  // On a plain folder this leaves the list empty instead of raising an error.
  c.GetDictionaryTableNames(&names);  // not a dictionary
  EXPECT_EQ(names.Count(), 0);
}

TEST(IsamConnectionTest, DictionaryLoginGroupsAndTables) {
  ScratchFolder data;
  {
    ICEHANDLE dd = 0;
    ASSERT_EQ(IsamDDCreate((data / "MAIN.ADD").c_str(), &dd), ICE_SUCCESS);
    // The table is made as a loose file first and then entered in the dictionary under the name
    // PARTS, the name expected from GetDictionaryTableNames below.
    CreateTable(data / "PARTS", "N,Integer");
    ASSERT_EQ(IsamDDAddTable(dd, "PARTS", "PARTS.idt", ICE_IDT), ICE_SUCCESS);
    ASSERT_EQ(IsamDDCreateUser(dd, "anna", "secret"), ICE_SUCCESS);
    // 12 is the length of "admins;staff".
    ASSERT_EQ(IsamDDSetUserProperty(dd, "anna", ICE_DD_USER_GROUP_MEMBERSHIP, "admins;staff", 12), ICE_SUCCESS);
    ASSERT_EQ(IsamDDCreateUser(dd, "ben", "pw"), ICE_SUCCESS);
    // The setup handle is closed before the component opens the same dictionary.
    ASSERT_EQ(IsamDisconnect(dd), ICE_SUCCESS);
  }
  TIsamConnection c(nullptr);
  c.SetName("Db");
  c.SetConnectPath(data / "MAIN.ADD");
  FakeDataSet table(nullptr);
  table.AttachTo(c);
  AnsiString asked;
  // The handler receives the current user name and overwrites both arguments. "previous" isn't a
  // user of this dictionary, so the login works only if the new values are used.
  c.OnLogin = [&](TObject*, AnsiString& user, AnsiString& password) {
    asked = user;
    user = "anna";
    password = "secret";
  };
  c.Username = "previous";
  c.Connect();
  EXPECT_EQ(asked, "previous");
  // The name given by the handler is written back to the component.
  EXPECT_EQ(c.Username, "anna");
  // Connecting to a dictionary makes the attached datasets look up their default index.
  EXPECT_EQ(table.log, "index;");
  EXPECT_EQ(c.UserGroups(), "admins;staff");
  TStringList names;
  c.GetDictionaryTableNames(&names);
  EXPECT_EQ(names.CommaText(), "PARTS");
  c.Disconnect();

  c.OnLogin = nullptr;
  // With no handler and no prompt, Username and Password are used as they stand.
  c.LoginPrompt = false;
  c.Username = "ben";
  c.Password = "pw";
  c.Connect();
  EXPECT_EQ(c.UserGroups(), "");  // no groups set
  c.Disconnect();
  c.Password = "wrong";
  EXPECT_THROW(c.Connect(), EISAMDatabaseError);
}

TEST(IsamConnectionTest, RenamingCarriesDataSetsAlong) {
  TComponent form(nullptr);
  form.SetName("Form1");
  auto& c = *new TIsamConnection(&form);
  c.SetName("Old");
  // These datasets aren't attached with AttachTo; those on the form can be reached only through
  // their shared owner.
  const auto dataSet = [&](TComponent* owner, const char* name) {
    auto* d = new FakeDataSet(owner);
    d->databaseName = name;
    return d;
  };
  FakeDataSet* bare = dataSet(&form, "Old");
  FakeDataSet* qualified = dataSet(&form, "Form1.Old");
  FakeDataSet* other = dataSet(&form, "Unrelated");
  // Already carries the coming name, in another case. Its change to "New" shows that matching
  // ignores case and that the name is set again.
  FakeDataSet* waiting = dataSet(&form, "new");
  TIsamConnection elsewhere(nullptr);
  // It has no owner, so the unique_ptr frees it. It bears the old name but reports another
  // connection, and must therefore keep that name.
  std::unique_ptr<FakeDataSet> attachedElsewhere(dataSet(nullptr, "Old"));
  attachedElsewhere->connection = &elsewhere;
  c.SetName("New");
  EXPECT_EQ(bare->databaseName, "New");
  // Only the part after the dot is replaced; the form's name stays.
  EXPECT_EQ(qualified->databaseName, "Form1.New");
  EXPECT_EQ(other->databaseName, "Unrelated");
  EXPECT_EQ(waiting->databaseName, "New");  // (re)assigned
  EXPECT_EQ(attachedElsewhere->databaseName, "Old");
}

TEST(IsamConnectionTest, TheCacheKeepsOneConnectionPerFolder) {
  ScratchFolder data;
  TDynamicConnList cache;
  EXPECT_EQ(cache.Find(data.Path()), 0u);
  // Sized before the threads start, so the elements don't move while each thread writes to its
  // own.
  std::vector<ICEHANDLE> handles(8);
  std::vector<std::thread> threads;
  for (auto& h : handles)
    threads.emplace_back([&cache, &h, &data] {
      h = cache.Find(data.Path());
      // Find and Add are two separate steps, so several threads can see 0 and all call Add for one
      // folder. Add must then hand back the connection already made, or the handles would differ.
      if (h == 0) h = cache.Add(data.Path());
    });
  // The handles may be read only after all threads have finished writing them.
  for (auto& t : threads) t.join();
  for (ICEHANDLE h : handles) EXPECT_EQ(h, handles[0]);
  AnsiString upper = data.Path();
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(cache.Find(upper), handles[0]);  // ignoring case
  UNSIGNED16 type = 0;
  // The engine still knows the handle, so the shared connection is open and not just a remembered
  // number.
  EXPECT_EQ(IsamGetConnectionType(handles[0], &type), ICE_SUCCESS);
}

}  // namespace
}  // namespace qz
