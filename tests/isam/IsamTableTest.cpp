// ISAM tables in scratch folders: opening, fields, navigation, and the raw-record conversions.
#include "data/isam/IsamQuery.h"
#include "data/isam/IsamTable.h"
#include "platform/db/DBConsts.h"
#include "platform/db/Fields.h"
#include "platform/ice/Ice.h"
#include "platform/rtl/DateTime.h"
#include "tests/foundation/ScratchFolder.h"
#include "tests/isam/IsamTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace qz {
namespace {

// Checks how table datasets open, read, navigate and refuse settings, and how raw column bytes
// become field values. AppendRow and CreateSample build the common sample through the engine's C
// calls, one filled row and one empty, and close the handle before a dataset opens the file.
// Refusals are checked by catching the exception and comparing its message, often with its error
// code. The later tests reach the tables through connections, a dictionary and aliases, the
// aliases coming from an isam.ini that WindowsFolderOverride places in a scratch folder.
void AppendRow(ICEHANDLE table, std::initializer_list<std::pair<const char*, const char*>> values) {
  // A failed ASSERT leaves only this helper, not its caller: the failure is recorded and
  // CreateSample carries on with its next step.
  ASSERT_EQ(IsamAppendRecord(table), ICE_SUCCESS);
  for (const auto& [field, text] : values)
    ASSERT_EQ(IsamSetField(table, field, text, static_cast<UNSIGNED32>(std::strlen(text))), ICE_SUCCESS) << field;
  ASSERT_EQ(IsamWriteRecord(table), ICE_SUCCESS);
}

// A table with one row of every readable type and one empty row.
void CreateSample(const AnsiString& path, UNSIGNED16 type) {
  // Any type other than ICE_IDT gets the shorter list, the six columns that both families share.
  // TS is given no value in either row, so only its empty state can be tested.
  const char* fields = type == ICE_IDT ? "NAME,Char,10;QTY,Numeric,4;PRICE,Numeric,8,2;DAY,Date;OK,Logical;N,Integer;"
                                         "D,Double;S,ShortInt;T,Time;TS,TimeStamp;NOTE,Memo"
                                       : "NAME,Char,10;QTY,Numeric,4;PRICE,Numeric,8,2;DAY,Date;OK,Logical;NOTE,Memo";
  ICEHANDLE table = 0;
  ASSERT_EQ(IsamCreateTable71(0, path.c_str(), nullptr, type, 1, 1, 1, 0, fields, 0, &table), ICE_SUCCESS);
  if (type == ICE_IDT)
    AppendRow(table, {{"NAME", "Screw"}, {"QTY", "12"}, {"PRICE", "3.50"}, {"DAY", "20240229"}, {"OK", "T"},
                      {"N", "-7"}, {"D", "0.25"}, {"S", "300"}, {"T", "43200000"}, {"NOTE", "memo"}});
  else
    AppendRow(table, {{"NAME", "Screw"}, {"QTY", "12"}, {"PRICE", "3.50"}, {"DAY", "20240229"}, {"OK", "T"}, {"NOTE", "memo"}});
  // With no values the record is appended and written untouched, which makes the row of empty
  // fields.
  AppendRow(table, {});
  ASSERT_EQ(IsamCloseTable(table), ICE_SUCCESS);
}

TEST(IsamTableTest, ReadsEveryTypeAndEmptiesOnBothFamilies) {
  for (const UNSIGNED16 type : {ICE_IDT, ICE_CDX}) {
    SCOPED_TRACE(type);
    ScratchFolder data;
    CreateSample(data / "PARTS", type);
    TIsamTable table(nullptr);
    table.SetDatabaseName(data.Path());
    table.SetTableType(type == ICE_IDT ? ttIsamIDT : ttIsamCDX);
    table.SetTableName("parts");  // matched ignoring case
    table.Open();
    EXPECT_EQ(table.RecordCount(), 2);
    // Both columns are Numeric. Four digits without decimals become a small integer, while the two
    // decimals of PRICE make it a float.
    EXPECT_EQ(table.FieldByName("QTY")->DataType(), ftSmallint);
    EXPECT_EQ(table.FieldByName("PRICE")->DataType(), ftFloat);
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "Screw");
    EXPECT_EQ(table.FieldByName("QTY")->AsInteger(), 12);
    EXPECT_DOUBLE_EQ(table.FieldByName("PRICE")->AsFloat(), 3.5);
    EXPECT_EQ(table.FieldByName("DAY")->AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_TRUE(table.FieldByName("OK")->AsBoolean());
    EXPECT_FALSE(table.FieldByName("NOTE")->IsNull());
    if (type == ICE_IDT) {
      EXPECT_EQ(table.FieldByName("N")->AsInteger(), -7);
      EXPECT_DOUBLE_EQ(table.FieldByName("D")->AsFloat(), 0.25);
      EXPECT_EQ(table.FieldByName("S")->AsInteger(), 300);
      // The column was set to 43200000 milliseconds, half of the 86400000 in a day, so the time
      // reads as 0.5, noon.
      EXPECT_DOUBLE_EQ(table.FieldByName("T")->AsDateTime(), 0.5);
    }
    EXPECT_EQ(table.RecNo(), 1);
    table.Next();
    EXPECT_EQ(table.RecNo(), 2);
    for (int i = 0; i < table.FieldCount(); ++i) {
      TField* field = (*table.Fields())[i];
      // OK of the CDX table is left out of the null check. In an IDT table a blank logical counts
      // as empty, so there it is checked too.
      const bool neverEmpty = type != ICE_IDT && field->FieldName() == "OK";
      if (!neverEmpty) {
        EXPECT_TRUE(field->IsNull()) << field->FieldName();
      }
    }
    // Stepping past the second and last row is what sets Eof. Reaching that row does not.
    table.Next();
    EXPECT_TRUE(table.Eof());
    table.First();
    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "Screw");
    table.Last();
    EXPECT_EQ(table.RecNo(), 2);
    // Taken on record 2 and used after moving to record 1, so the return to 2 is the bookmark's
    // work. The caller frees it.
    const TBookmark mark = table.GetBookmark();
    table.First();
    table.GotoBookmark(mark);
    EXPECT_EQ(table.RecNo(), 2);
    table.FreeBookmark(mark);
    EXPECT_TRUE(table.CanModify());
    table.Close();
  }
}

// Raw records as the engine lays them out: the conversion alone.
TEST(IsamTableTest, RawColumnConversion) {
  // Each row tells whether the bytes count as empty and, for a numeric column that is not empty,
  // whether they convert. In the other rows the last two members are not looked at.
  struct {
    const char* what;
    UNSIGNED16 aceType;
    UNSIGNED32 length;
    // Bytes that contain a NUL are built with an explicit length, since a plain C string would end
    // at the first one.
    std::string raw;
    // Selects the family's rule for emptiness. Six blanks in a numeric column are empty for CDX,
    // but for IDT they are a value, and one that does not convert; IDT takes six zero bytes as
    // empty.
    bool idt;
    bool empty;
    bool converts;
    double value;  // of a numeric column read as a float
  } cases[] = {
      {"numeric", ICE_NUMERIC, 6, "  12.5", true, false, true, 12.5},
      {"numeric with comma", ICE_NUMERIC, 6, "  12,5", true, false, false, 0},
      {"numeric garbage", ICE_NUMERIC, 6, "  1x2 ", true, false, false, 0},
      {"too wide", ICE_NUMERIC, 6, "******", false, false, false, 0},
      {"IDT numeric empty", ICE_NUMERIC, 6, std::string(6, '\0'), true, true, false, 0},
      {"CDX numeric empty", ICE_NUMERIC, 6, "      ", false, true, false, 0},
      {"IDT blanks are a value", ICE_NUMERIC, 6, "      ", true, false, false, 0},
      {"CDX text blank", ICE_STRING, 3, "   ", false, true, true, 0},
      {"IDT text blank", ICE_STRING, 3, "   ", true, false, true, 0},
      {"IDT logical blank", ICE_LOGICAL, 1, " ", true, true, true, 0},
      {"IDT integer empty", ICE_INTEGER, 4, std::string("\0\0\0\x80", 4), true, true, true, 0},
      {"CDX integer zeros", ICE_INTEGER, 4, std::string(4, '\0'), false, false, true, 0},
      {"IDT double empty", ICE_DOUBLE, 8, std::string("\x20\0\0\0\0\0\0\x80", 8), true, true, true, 0},
      {"IDT time empty", ICE_TIME, 4, std::string(4, '\xFF'), true, true, true, 0},
  };
  for (const auto& c : cases) {
    TACEFieldDef def(nullptr);
    def.AceType = c.aceType;
    def.Length = c.length;
    const auto* raw = reinterpret_cast<const Byte*>(c.raw.data());
    EXPECT_EQ(IsamColumnEmpty(def, raw, c.idt), c.empty) << c.what;
    if (c.empty || c.aceType != ICE_NUMERIC) continue;
    // No row expects -1, so a conversion that reports success without writing a value is caught
    // below.
    double value = -1;
    EXPECT_EQ(IsamReadColumn(def, raw, ftFloat, &value), c.converts) << c.what;
    if (c.converts) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.what;
    }
  }
  TACEFieldDef compact(nullptr);
  compact.AceType = ICE_COMPACTDATE;
  compact.Length = 3;
  // 2024 × 2 is 4048, or 0x0FD0, and 2 × 32 + 29 is 93, or 0x5D. The month's highest bit falls
  // into the lowest bit of the second byte, so it is set only from August on.
  const Byte packed[3] = {0x0F, 0xD0, 0x5D};  // 2024 × 2 + (2 >> 3), 2 × 32 + 29
  std::int32_t day = 0;
  ASSERT_TRUE(IsamReadColumn(compact, packed, ftDate, &day));
  // The date comes out as a 32-bit day count that lies 693594 above the whole number EncodeDate
  // gives.
  EXPECT_EQ(day, static_cast<std::int32_t>(EncodeDate(2024, 2, 29)) + 693594);
}

TEST(IsamTableTest, FieldTypes) {
  // Width decides when there are no decimals: four digits end at 9999, within 16 bits, while five
  // reach 99999, beyond them. A single decimal makes even width 4 a float.
  EXPECT_EQ(IsamFieldType(ICE_NUMERIC, 5, 0), ftFloat);
  EXPECT_EQ(IsamFieldType(ICE_NUMERIC, 4, 0), ftSmallint);
  EXPECT_EQ(IsamFieldType(ICE_NUMERIC, 4, 1), ftFloat);
  EXPECT_EQ(IsamFieldType(ICE_CISTRING, 10, 0), ftString);
  EXPECT_EQ(IsamFieldType(ICE_CURDOUBLE, 8, 0), ftCurrency);
  try {
    // An unknown type code raises an error carrying the number instead of falling back to some
    // default type.
    IsamFieldType(99, 1, 0);
    FAIL();
  } catch (const EISAMDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Unknown field type (99) encountered.");
  }
}

TEST(IsamTableTest, OpeningRefusalsAndFilePaths) {
  ScratchFolder data;
  CreateSample(data / "PARTLIST", ICE_IDT);
  TIsamTable table(nullptr);
  // The setups add up on one table, so their order counts. At first both names are missing and the
  // table name is the one reported; once it is set, the missing database is.
  struct {
    std::function<void()> setup;
    const char* message;
  } refused[] = {
      {[] {}, "Missing TableName property"},
      {[&] { table.SetTableName("PARTLIST"); }, "One of the DatabaseName property or the IsamConnection property must have a value."},
  };
  for (const auto& r : refused) {
    r.setup();
    try {
      table.Open();
      // ADD_FAILURE records the failure and stays in the loop, where FAIL would leave the test.
      ADD_FAILURE() << r.message;
    } catch (const EISAMDatabaseError& e) {
      EXPECT_EQ(e.Message(), r.message);
      EXPECT_EQ(e.ACEErrorCode, ISAM_CLASS_ERROR);
    }
  }
  table.SetDatabaseName(data.Path());  // with its trailing "/"
  // DatabasePath drops the trailing separator that the scratch folder's path carries.
  EXPECT_EQ(table.DatabasePath() + "/", data.Path());
  // The file name is joined with a backslash whatever separators the folder uses, and Exists still
  // finds the file.
  EXPECT_EQ(table.TableFilePath(), table.DatabasePath() + "\\PARTLIST.idt");
  EXPECT_TRUE(table.Exists());
  // An extension in the name is kept as given. Without one it follows the table type: .idt for IDT
  // and .dbf for CDX.
  table.SetTableName("PARTLIST.xyz");
  EXPECT_EQ(table.TableFilePath(), table.DatabasePath() + "\\PARTLIST.xyz");
  EXPECT_FALSE(table.Exists());
  table.SetTableType(ttIsamCDX);
  table.SetTableName("PARTLIST");
  EXPECT_EQ(table.TableFilePath(), table.DatabasePath() + "\\PARTLIST.dbf");
  table.SetTableType(ttIsamIDT);
  table.Open();
  EXPECT_TRUE(table.Exists());
  try {
    table.SetTableName("OTHER");
    FAIL();
  } catch (const EISAMDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Cannot perform this operation on an open dataset");
  }
  TIsamTable root(nullptr);
  // The root keeps its slash, since dropping it would leave an empty path.
  root.SetDatabaseName("/");
  EXPECT_EQ(root.DatabasePath(), "/");
}

TEST(IsamTableTest, SettingsRefusedWhileOpenAndMethodsNotSupported) {
  ScratchFolder data;
  CreateSample(data / "PARTLIST", ICE_IDT);
  TIsamTable table(nullptr);
  table.SetDatabaseName(data.Path());
  table.SetTableName("PARTLIST");
  // A reference to the table's own options, so the setters below act on the table under test.
  TIsamTableOptions& o = table.IsamTableOptions();
  // Turns the outcome of a call into text, so that refusals and acceptances compare alike. An
  // exception of another kind passes through and fails the test.
  const auto refusal = [](const std::function<void()>& action) -> AnsiString {
    try {
      action();
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
    return "accepted";
  };
  // The list runs twice: while the table is open each entry must give its own answer, and once it
  // is closed each must be accepted. The record cache may change at both times.
  struct {
    std::function<void()> set;
    AnsiString whileOpen;
  } settings[] = {
      {[&] { o.SetIsamCharType(OEM); }, "Table must not be Active."},
      {[&] { o.SetIsamLockType(Compatible); }, "Table must not be Active."},
      {[&] { o.SetIsamRightsCheck(false); }, "Table must not be Active."},
      {[&] { table.SetExclusive(true); }, SDataSetOpen},
      {[&] { table.SetReadOnly(true); }, SDataSetOpen},
      {[&] { table.SetIndexCollationMismatch(icmIgnore); }, "Cannot perform this operation on an open dataset"},
      {[&] { o.SetIsamRecordCache(rcAggressive); }, "accepted"},
  };
  table.Open();
  for (const auto& s : settings) EXPECT_EQ(refusal(s.set), s.whileOpen);
  // The refused setters left the old values in place.
  EXPECT_EQ(o.IsamCharType(), ANSI);
  EXPECT_FALSE(table.Exclusive());
  table.Close();
  // This pass really changes the settings, and the next Open runs under all of them.
  for (const auto& s : settings) EXPECT_EQ(refusal(s.set), "accepted");
  EXPECT_EQ(o.IsamCharType(), OEM);
  table.EncryptionPassword = "secret";  // the table is not encrypted: nothing to enable
  table.Open();  // exclusive, read-only, ignoring collation and caching
  // SetReadOnly was accepted in the second pass, so the reopened table cannot be modified.
  EXPECT_FALSE(table.CanModify());
  // The method's name is checked as part of the message, so it must match the spelling the class
  // reports.
  const auto unsupported = [&](const char* method, const std::function<void()>& call) {
    try {
      call();
      ADD_FAILURE() << method;
    } catch (const EISAMDatabaseError& e) {
      EXPECT_EQ(e.Message(), AnsiString("The method ") + method + " in TIsamDataSet is not supported.");
      EXPECT_EQ(e.ACEErrorCode, ISAM_CLASS_ERROR);
    }
  };
  unsupported("UpdateStatus", [&] { table.UpdateStatus(); });
  unsupported("BatchMove", [&] { table.BatchMove(nullptr, 0); });
  unsupported("RenameTable", [&] { table.RenameTable("OTHER"); });
  EXPECT_EQ(table.Version(), "7.1 (ICE 1.00)");
}

TEST(IsamTableTest, ConnectionsAliasesAndDictionaries) {
  ScratchFolder data;
  CreateSample(data / "KNOWN", ICE_IDT);
  CreateSample(data / "FREE", ICE_IDT);
  {
    // Only KNOWN is entered in the dictionary. The handle is disconnected before the connection
    // below opens the same file.
    ICEHANDLE dd = 0;
    ASSERT_EQ(IsamDDCreate((data / "MAIN.ADD").c_str(), &dd), ICE_SUCCESS);
    ASSERT_EQ(IsamDDAddTable(dd, "KNOWN", "KNOWN.idt", ICE_IDT), ICE_SUCCESS);
    ASSERT_EQ(IsamDisconnect(dd), ICE_SUCCESS);
  }
  // Owns the connection and the table and frees whichever is still there at the end.
  TComponent form(nullptr);
  auto* c = new TIsamConnection(&form);
  c->SetName("Db");
  c->SetConnectPath(data / "MAIN.ADD");
  c->LoginPrompt = false;
  auto* table = new TIsamTable(&form);
  // The connection is named "Db", so the match ignores case.
  table->SetDatabaseName("db");  // finds the connection by name
  EXPECT_EQ(table->IsamConnection(), c);
  // The path is the folder the dictionary lies in, not the dictionary file itself.
  EXPECT_EQ(table->DatabasePath() + "/", data.Path());
  for (const char* name : {"KNOWN", "FREE"}) {  // FREE is not in the dictionary: the file beside it
    table->SetTableName(name);
    table->Open();
    EXPECT_EQ(table->FieldByName("NAME")->AsString(), "Screw") << name;
    table->Close();
  }
  // The table still carries FREE, the last name of the loop.
  table->Open();
  c->Disconnect();  // closes its datasets
  EXPECT_FALSE(table->Active());

  // The table's pointer must be cleared with the connection, or it would be left pointing at freed
  // memory.
  delete c;  // the table forgets it
  EXPECT_EQ(table->IsamConnection(), nullptr);

  // Must be in place before the alias is looked up, since the bare isam.ini is sought in this
  // folder.
  WindowsFolderOverride windows;
  ScratchFolder::Write(windows.Folder() / "isam.ini", "[Databases]\nPARTS=" + data.Path() + "\n");
  TIsamTable byAlias(nullptr);
  byAlias.SetDatabaseName("PARTS");
  byAlias.SetTableName("FREE");
  byAlias.Open();
  EXPECT_EQ(byAlias.RecordCount(), 2);
}

const AnsiString kAliasMismatch = "The table type must remain identical to the table type associated with the alias.";

TEST(IsamTableTest, TheTableTypeStaysThatOfTheAliasOrOfTheConnectionsAliasCode) {
  ScratchFolder data;
  CreateSample(data / "FREE", ICE_IDT);
  WindowsFolderOverride windows;
  // The ";C" behind the path makes this a CDX alias.
  ScratchFolder::Write(windows.Folder() / "isam.ini", "[Databases]\nCDXA=" + data.Path() + ";C\n");
  TIsamConnection byCode(nullptr);
  byCode.SetAliasName("CDXA");  // alias code 1
  struct Case {
    const char* what;
    std::function<void(TIsamTable&)> bind;
    TIsamTableTypes set;
    bool refused;
  };
  // Tables bound through the alias, directly or by the connection, accept only CDX. A plain folder
  // has no alias to agree with, so it takes the other types too.
  const std::vector<Case> cases = {
      {"alias CDX, NTX", [](TIsamTable& t) { t.SetDatabaseName("CDXA"); }, ttIsamNTX, true},
      {"alias CDX, CDX", [](TIsamTable& t) { t.SetDatabaseName("CDXA"); }, ttIsamCDX, false},
      {"alias code 1, IDT", [&](TIsamTable& t) { t.SetIsamConnection(&byCode); }, ttIsamIDT, true},
      {"alias code 1, CDX", [&](TIsamTable& t) { t.SetIsamConnection(&byCode); }, ttIsamCDX, false},
      {"plain folder, NTX", [&](TIsamTable& t) { t.SetDatabaseName(data.Path()); }, ttIsamNTX, false},
      {"plain folder, CDX", [&](TIsamTable& t) { t.SetDatabaseName(data.Path()); }, ttIsamCDX, false},
  };
  for (const Case& c : cases) {
    TIsamTable table(nullptr);
    // The component's name is put before the refusal's message, as the check below expects.
    table.SetName("Parts");
    c.bind(table);
    // Read after binding, because the binding can itself change the type, as an alias of CDX
    // tables does.
    const TIsamTableTypes before = table.TableType();
    try {
      table.SetTableType(c.set);
      EXPECT_FALSE(c.refused) << c.what;
      EXPECT_EQ(table.TableType(), c.set) << c.what;
    } catch (const EISAMDatabaseError& e) {
      EXPECT_TRUE(c.refused) << c.what;
      EXPECT_EQ(e.Message(), "Parts: " + kAliasMismatch) << c.what;
      EXPECT_EQ(e.ACEErrorCode, ISAM_CLASS_ERROR);
      // A refused change leaves the type that the binding gave.
      EXPECT_EQ(table.TableType(), before) << c.what;
    }
    // byCode outlives every table of the loop, so each table lets go of it before it is destroyed.
    table.SetIsamConnection(nullptr);
  }

  TIsamQuery query(nullptr);  // the query's SourceTableType goes through the same check
  query.SetDatabaseName("CDXA");
  EXPECT_THROW(query.SetSourceTableType(ttIsamIDT), EISAMDatabaseError);
  // Nobody set CDX on the query: the type came with the alias and survived the refusal.
  EXPECT_EQ(query.SourceTableType(), ttIsamCDX);

  TIsamTable open(nullptr);  // an open table refuses any type, as before
  open.SetDatabaseName(data.Path());
  open.SetTableName("FREE");
  open.Open();
  // The table is already of type IDT, so even setting the same type again is refused while it is
  // open.
  EXPECT_THROW(open.SetTableType(ttIsamIDT), EISAMDatabaseError);
}

TEST(IsamTableTest, ACdxAliasOpensItsTablesAsCdx) {
  ScratchFolder data;
  CreateSample(data / "FREE", ICE_CDX);  // FREE.dbf
  WindowsFolderOverride windows;
  ScratchFolder::Write(windows.Folder() / "isam.ini", "[Databases]\nCDXA=" + data.Path() + ";C\n");
  TIsamTable byAlias(nullptr);
  byAlias.SetDatabaseName("CDXA");
  TIsamConnection connection(nullptr);
  connection.SetAliasName("CDXA");
  TIsamTable byConnection(nullptr);
  byConnection.SetIsamConnection(&connection);  // attached after the alias was set
  // Neither table is told its type. One takes CDX from the alias, the other from its connection;
  // with the IDT default they would look for FREE.idt, which is not there.
  for (TIsamTable* table : {&byAlias, &byConnection}) {
    table->SetTableName("FREE");
    EXPECT_EQ(table->TableType(), ttIsamCDX);
    table->Open();
    EXPECT_EQ(table->RecordCount(), 2);
    table->Close();
  }
  byConnection.SetIsamConnection(nullptr);
}

TEST(IsamTableTest, ADataSetBindsToTheConnectionItsOwnThreadMade) {
  ScratchFolder data;
  // Makes a connection and binds a table to it by name, all on the calling thread. Both pointers
  // go out through the parameters, to be compared and freed by the test.
  const auto bindOnOwnThread = [&](TIsamConnection*& made, TIsamConnection*& bound) {
    made = new TIsamConnection(nullptr);
    made->SetName("Db");
    made->SetConnectPath(data.Path());
    TIsamTable table(nullptr);
    table.SetDatabaseName("Db");
    bound = table.IsamConnection();
    // The table is local and the connection lives on, so the link is undone before the table goes.
    table.SetIsamConnection(nullptr);
  };
  TIsamConnection* first = nullptr;
  TIsamConnection* firstBound = nullptr;
  bindOnOwnThread(first, firstBound);
  TIsamConnection* second = nullptr;
  TIsamConnection* secondBound = nullptr;
  // The first connection still exists here, with the same name and also without an owner, so a
  // lookup by name alone could find it. Joining at once means the pointers are set before they are
  // compared.
  std::thread([&] { bindOnOwnThread(second, secondBound); }).join();
  EXPECT_EQ(firstBound, first);
  EXPECT_EQ(secondBound, second);  // not the first one in the list, of the same name and owner
  delete second;
  delete first;
}

}  // namespace
}  // namespace qz
