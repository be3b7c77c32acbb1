// SQL through the engine's functions: queries as static cursors, parameters, statements that change
// tables (their index orders follow), and the codes of failures.
#include "platform/ice/Ice.h"
#include "tests/platform_ice/IceTestText.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

namespace qz {
namespace {

// Runs SQL against a small CDX table in a scratch folder and checks the cursors, row counts and
// error codes that come back. SetUp connects, fills PARTS with four records and opens a statement
// on the same connection, so the tests can change data through SQL and look at it through the
// table handle, or the other way round. Run executes a text and hands back its cursor, and Column
// walks a cursor or table to its end and collects one field. The connection has to exist before
// the table and the statement, and TearDown closes only the connection.
class IceSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IsamConnect(dir.Path().c_str(), &conn), ICE_SUCCESS);
    parts = Create("PARTS", ICE_CDX, "NAME,Char,10;CITY,Char,8;PRICE,Numeric,8,2;DAY,Date");
    // The tests count on this order: Rohr is record 1, Abfluss 2, Muffe 3 and Rohrzange 4. The
    // price "3,5" has a decimal comma on purpose; it is stored as 3.50.
    for (const auto& [name, city, price] : {std::tuple{"Rohr", "Bonn", "12"}, {"Abfluss", "Kiel", "3,5"},
                                             {"Muffe", "Bonn", "7"}, {"Rohrzange", "Aachen", "30"}}) {
      ASSERT_EQ(IsamAppendRecord(parts), ICE_SUCCESS);
      Set(parts, "NAME", name);
      Set(parts, "CITY", city);
      Set(parts, "PRICE", price);
      Set(parts, "DAY", "20240301");
      ASSERT_EQ(IsamWriteRecord(parts), ICE_SUCCESS) << LastErrorText();
    }
    ASSERT_EQ(IsamCreateSQLStatement(conn, &stmt), ICE_SUCCESS);
    // Tells the statement which kind of table a bare name such as PARTS means. A test that queries
    // an IDT table has to change it first.
    ASSERT_EQ(IsamStmtSetTableType(stmt, ICE_CDX), ICE_SUCCESS);
  }
  // The table and statement handles may still be open here; disconnecting must succeed all the
  // same.
  void TearDown() override { EXPECT_EQ(IsamDisconnect(conn), ICE_SUCCESS); }

  // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. After a
  // failure the handle returned is normally still 0, and the calls that follow report their own
  // errors.
  ICEHANDLE Create(const char* name, UNSIGNED16 type, const char* fields) {
    ICEHANDLE t = 0;
    EXPECT_EQ(IsamCreateTable71(conn, (dir / name).c_str(), nullptr, type, ICE_ANSI, 1, 1, 0, fields, 0, &t),
              ICE_SUCCESS)
        << LastErrorText();
    return t;
  }

  // A failed ASSERT leaves only this helper; the calling test goes on.
  static void Set(ICEHANDLE h, ICEFIELD f, const char* value) {
    ASSERT_EQ(IsamSetField(h, f, value, static_cast<UNSIGNED32>(std::strlen(value))), ICE_SUCCESS) << LastErrorText();
  }

  // The cursor starts at 99 so that the 0 expected from a statement without a result set must have
  // been written by the engine.
  ICEHANDLE Run(const char* sql) {
    ICEHANDLE cursor = 99;
    EXPECT_EQ(IsamExecuteSQLDirect(stmt, sql, &cursor), ICE_SUCCESS) << LastErrorText();
    return cursor;
  }

  // len goes in as the size of the buffer and comes out as the length of the text. Char fields
  // come back padded to their full width, which is why the expected names end in spaces.
  static AnsiString Field(ICEHANDLE t, ICEFIELD f) {
    char buf[256];
    UNSIGNED32 len = sizeof buf;
    EXPECT_EQ(IsamGetField(t, f, buf, &len), ICE_SUCCESS) << LastErrorText();
    return AnsiString(buf, len);
  }

  // The values of one field, walking the cursor.
  static std::vector<AnsiString> Column(ICEHANDLE t, ICEFIELD f) {
    std::vector<AnsiString> r;
    UNSIGNED16 eof = 0;
    // Leaves the handle at its end, so a test that reads fields afterwards has to position it
    // again.
    for (IsamGotoTop(t); IsamAtEOF(t, &eof) == ICE_SUCCESS && !eof; IsamSkip(t, 1)) r.push_back(Field(t, f));
    return r;
  }

  ScratchFolder dir;
  ICEHANDLE conn = 0, parts = 0, stmt = 0;
};

using Texts = std::vector<AnsiString>;

TEST_F(IceSqlTest, QueryGivesAStaticCursorWithTheFieldsItsColumnsComeFrom) {
  // The condition drops Abfluss at 3.50. The table name is in lower case although the table was
  // created as PARTS.
  const ICEHANDLE cursor = Run("SELECT NAME, PRICE, DAY FROM parts WHERE PRICE > 5 ORDER BY NAME DESC");
  ASSERT_NE(cursor, 0u);
  EXPECT_EQ(Column(cursor, "NAME"), (Texts{"Rohrzange ", "Rohr      ", "Muffe     "}));
  UNSIGNED16 type = 0, live = 9, handleType = 0;
  UNSIGNED32 length = 0;
  ASSERT_EQ(IsamGetFieldType(cursor, "PRICE", &type), ICE_SUCCESS);
  EXPECT_EQ(type, ICE_NUMERIC);
  ASSERT_EQ(IsamGetFieldLength(cursor, "NAME", &length), ICE_SUCCESS);
  EXPECT_EQ(length, 10u);
  ASSERT_EQ(IsamGotoTop(cursor), ICE_SUCCESS);
  EXPECT_EQ(Field(cursor, "DAY"), "20240301");
  ASSERT_EQ(IsamSqlPeekStatement(cursor, &live), ICE_SUCCESS);
  EXPECT_EQ(live, ICE_FALSE);
  ASSERT_EQ(IsamGetHandleType(cursor, &handleType), ICE_SUCCESS);
  EXPECT_EQ(handleType, 5);
  // A static cursor refuses appends with its own code; a live cursor that is read-only answers
  // ICE_PERMISSION_DENIED instead.
  EXPECT_EQ(IsamAppendRecord(cursor), ICE_STATIC_VIEW);
  UNSIGNED32 options = 0, count = 0;
  ASSERT_EQ(IsamGetTableOpenOptions(cursor, &options), ICE_SUCCESS);
  EXPECT_EQ(options, UNSIGNED32(ICE_READONLY));
  // A query leaves no count of changed rows on the statement, so asking for one is an error and
  // not 0.
  EXPECT_EQ(IsamGetRecordCount(stmt, 2, &count), ICE_NO_RECORD_COUNT);

  // computed columns and a join over two tables
  const ICEHANDLE cities = Create("CITIES.dbf", ICE_CDX, "CITY,Char,8;LAND,Char,3");
  ASSERT_EQ(IsamAppendRecord(cities), ICE_SUCCESS);
  Set(cities, "CITY", "Bonn");
  Set(cities, "LAND", "NRW");
  ASSERT_EQ(IsamWriteRecord(cities), ICE_SUCCESS);
  // Only Bonn has a partner in CITIES, so the one group holds Rohr and Muffe: N is 2 and TOTAL is
  // 12 + 7 = 19. A computed column has no source field to take decimals from, hence "19" and not
  // "19.00".
  const ICEHANDLE joined = Run(
      "SELECT c.LAND, count(*) AS N, sum(p.PRICE) AS TOTAL FROM PARTS p JOIN cities.dbf c ON c.CITY = p.CITY GROUP BY c.LAND");
  EXPECT_EQ(Column(joined, "N"), (Texts{"2"}));
  EXPECT_EQ(Column(joined, "TOTAL"), (Texts{"19"}));
  ASSERT_EQ(IsamGetFieldType(joined, "N", &type), ICE_SUCCESS);
  EXPECT_EQ(type, ICE_INTEGER);

  // closing the statement closes its cursors
  ASSERT_EQ(IsamCloseSQLStatement(stmt), ICE_SUCCESS);
  EXPECT_EQ(IsamGotoTop(cursor), ICE_INVALID_HANDLE);
}

// The ? is parameter 1, while named ones are found with or without the colon and in any case. Day
// 2460371 is 2024-03-01, the DAY of every record.
TEST_F(IceSqlTest, ParametersBindByNumberAndByName) {
  ASSERT_EQ(IsamPrepareSQL(stmt, "SELECT NAME FROM PARTS WHERE PRICE > ? AND CITY = :city AND DAY = :day"),
            ICE_SUCCESS)
      << LastErrorText();
  ASSERT_EQ(IsamSetDouble(stmt, 1, 5.0), ICE_SUCCESS);
  ASSERT_EQ(IsamSetString(stmt, "city", "Bonn", 4), ICE_SUCCESS);
  ASSERT_EQ(IsamSetJulian(stmt, ":DAY", 2460371), ICE_SUCCESS);
  ICEHANDLE cursor = 0;
  ASSERT_EQ(IsamExecuteSQL(stmt, &cursor), ICE_SUCCESS) << LastErrorText();
  EXPECT_EQ(Column(cursor, 1), (Texts{"Rohr      ", "Muffe     "}));
  // Only the price is bound again. City and day keep their values from the first run, so Muffe at
  // 7 drops out and Rohr at 12 stays.
  ASSERT_EQ(IsamSetDouble(stmt, 1, 10.0), ICE_SUCCESS);
  ASSERT_EQ(IsamExecuteSQL(stmt, &cursor), ICE_SUCCESS);
  EXPECT_EQ(Column(cursor, 1), (Texts{"Rohr      "}));
  EXPECT_EQ(IsamSetString(stmt, "nosuch", "x", 1), ICE_INVALID_FIELD);
  // The statement has three parameters, so number 4 does not exist.
  EXPECT_EQ(IsamSetDouble(stmt, 4, 1.0), ICE_INVALID_FIELD);
}

// A live cursor works on the table itself, while a static one holds a result. Whole records of one
// table stay live even with an alias, a file extension or a WHERE; a column list, ORDER BY, a
// second table or a subquery makes the cursor static.
TEST_F(IceSqlTest, SingleTableQueriesOfWholeRecordsGiveLiveCursors) {
  const auto live = [&](const char* sql) {
    UNSIGNED16 is = 9;
    EXPECT_EQ(IsamSqlPeekStatement(Run(sql), &is), ICE_SUCCESS) << sql;
    return is == ICE_TRUE;
  };
  EXPECT_TRUE(live("SELECT * FROM PARTS"));
  EXPECT_TRUE(live("select * from parts.dbf AS p where p.PRICE > 10;"));
  for (const char* sql : {"SELECT NAME FROM PARTS", "SELECT * FROM PARTS ORDER BY NAME", "SELECT * FROM PARTS, PARTS q",
                          "SELECT * FROM PARTS WHERE NAME IN (SELECT NAME FROM PARTS)", "SELECT * FROM (SELECT 1)"})
    EXPECT_FALSE(live(sql)) << sql;

  ASSERT_EQ(IsamPrepareSQL(stmt, "SELECT * FROM PARTS WHERE CITY = :city"), ICE_SUCCESS) << LastErrorText();
  ASSERT_EQ(IsamSetString(stmt, "city", "Bonn", 4), ICE_SUCCESS);
  ICEHANDLE cursor = 0;
  ASSERT_EQ(IsamExecuteSQL(stmt, &cursor), ICE_SUCCESS) << LastErrorText();
  EXPECT_EQ(Column(cursor, "NAME"), (Texts{"Rohr      ", "Muffe     "}));
  UNSIGNED16 handleType = 0;
  ASSERT_EQ(IsamGetHandleType(cursor, &handleType), ICE_SUCCESS);
  // The same handle type as for a static cursor, so only IsamSqlPeekStatement tells the two apart.
  EXPECT_EQ(handleType, 5);

  // writes go to the table; a record keeps its place when it no longer matches; appends join the cursor
  ASSERT_EQ(IsamGotoTop(cursor), ICE_SUCCESS);
  Set(cursor, "CITY", "Hamm");
  ASSERT_EQ(IsamWriteRecord(cursor), ICE_SUCCESS) << LastErrorText();
  ASSERT_EQ(IsamAppendRecord(cursor), ICE_SUCCESS);
  Set(cursor, "NAME", "Bogen");
  ASSERT_EQ(IsamWriteRecord(cursor), ICE_SUCCESS) << LastErrorText();
  // Record 1 now has city Hamm and the appended record has none, yet both stay although the query
  // asked for Bonn.
  EXPECT_EQ(Column(cursor, "CITY"), (Texts{"Hamm    ", "Bonn    ", "        "}));
  UNSIGNED32 count = 0;
  ASSERT_EQ(IsamGetRecordCount(cursor, 2, &count), ICE_SUCCESS);
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(IsamGotoRecord(parts, 1), ICE_SUCCESS);
  EXPECT_EQ(Field(parts, "CITY"), "Hamm    ");
  ASSERT_EQ(IsamDeleteRecord(parts), ICE_SUCCESS);  // gone for the cursor too
  EXPECT_EQ(Column(cursor, "NAME"), (Texts{"Muffe     ", "Bogen     "}));
  // Going to Abfluss by number succeeds because the record exists in the table, but the cursor
  // then has no current record to report on.
  ASSERT_EQ(IsamGotoRecord(cursor, 2), ICE_SUCCESS);  // a record the query did not select
  UNSIGNED16 visible = 9;
  ASSERT_EQ(IsamIsRecordVisible(cursor, &visible), ICE_NO_CURRENT_RECORD);

  // read-only live cursors
  ASSERT_EQ(IsamStmtSetTableReadOnly(stmt, 1), ICE_SUCCESS);
  ASSERT_EQ(IsamExecuteSQL(stmt, &cursor), ICE_SUCCESS);
  ASSERT_EQ(IsamGotoTop(cursor), ICE_SUCCESS);
  EXPECT_EQ(IsamAppendRecord(cursor), ICE_PERMISSION_DENIED);
  EXPECT_EQ(IsamStmtSetTableReadOnly(stmt, 3), ICE_INVALID_ARGUMENT);
}

// Connection 0 resolves bare names against the working folder of the process, so the old folder is
// saved first and set again at the end. The new statement gets no table type and still finds the
// IDT table.
TEST_F(IceSqlTest, DefaultConnectionFindsBareNamesInTheWorkingFolder) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  ICEHANDLE t = 0, s = 0, cursor = 0;
  ASSERT_EQ(IsamCreateTable71(0, "LOCAL", nullptr, ICE_IDT, ICE_ANSI, 1, 1, 0, "NAME,Char,8", 0, &t), ICE_SUCCESS)
      << LastErrorText();
  ASSERT_EQ(IsamAppendRecord(t), ICE_SUCCESS);
  Set(t, "NAME", "hier");
  ASSERT_EQ(IsamWriteRecord(t), ICE_SUCCESS);
  ASSERT_EQ(IsamCreateSQLStatement(0, &s), ICE_SUCCESS);
  EXPECT_EQ(IsamExecuteSQLDirect(s, "SELECT NAME FROM local", &cursor), ICE_SUCCESS) << LastErrorText();
  EXPECT_EQ(Column(cursor, "NAME"), (Texts{"hier    "}));
  // Closed by hand because the disconnect in TearDown concerns conn, not the default connection.
  EXPECT_EQ(IsamCloseSQLStatement(s), ICE_SUCCESS);
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
  ASSERT_EQ(chdir(previous), 0);
}

TEST_F(IceSqlTest, ChangesKeepTheOrdersAndCountTheirRows) {
  ICEHANDLE byName = 0;
  ASSERT_EQ(IsamCreateIndex61(parts, nullptr, "BYNAME", "NAME", "", nullptr, 0, 512, &byName), ICE_SUCCESS);
  // A statement that changes rows gives no cursor, hence 0; its row count is read from the
  // statement handle.
  EXPECT_EQ(Run("UPDATE PARTS SET NAME = 'Bogen' WHERE NAME = 'Muffe'"), 0u);
  UNSIGNED32 count = 0;
  ASSERT_EQ(IsamGetRecordCount(stmt, 2, &count), ICE_SUCCESS);
  EXPECT_EQ(count, 1u);
  Run("INSERT INTO PARTS (NAME, CITY, PRICE) VALUES ('Anschluss', 'Bonn', 1)");
  Run("DELETE FROM PARTS WHERE CITY = 'Aachen'");  // flags on a CDX table
  ASSERT_EQ(IsamGetRecordCount(stmt, 2, &count), ICE_SUCCESS);
  EXPECT_EQ(count, 1u);
  // The order was opened before the changes and must show all of them: Muffe has moved to its
  // place as Bogen, Anschluss is in and Rohrzange is gone. The count stays 4, from 4 + 1 - 1.
  EXPECT_EQ(Column(byName, "NAME"), (Texts{"Abfluss   ", "Anschluss ", "Bogen     ", "Rohr      "}));
  ASSERT_EQ(IsamGetRecordCount(parts, 2, &count), ICE_SUCCESS);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(Column(Run("SELECT * FROM PARTS WHERE CITY = 'Aachen'"), "NAME"), Texts{});
  ASSERT_EQ(IsamGotoRecord(parts, 4), ICE_RECORD_NOT_FOUND);  // deleted
}

TEST_F(IceSqlTest, ChangesOfRecordsLockedElsewhereAreRefusedAsAWhole) {
  ASSERT_EQ(IsamLockRecord(parts, 2), ICE_SUCCESS);  // Abfluss, by another handle
  ICEHANDLE cursor = 0;
  // The UPDATE also covers records that are free, such as record 1. The prices read next prove
  // that none of them was changed before the lock on record 2 stopped the statement.
  for (const char* sql : {"UPDATE PARTS SET PRICE = 1", "DELETE FROM PARTS WHERE CITY = 'Kiel'"})
    EXPECT_EQ(IsamExecuteSQLDirect(stmt, sql, &cursor), ICE_LOCK_CONFLICT) << sql;
  EXPECT_EQ(Column(Run("SELECT PRICE FROM PARTS ORDER BY rowid"), "PRICE"),
            (Texts{"12.00", "3.50", "7.00", "30.00"}));
  Run("UPDATE PARTS SET PRICE = 1 WHERE CITY = 'Bonn'");  // other records stay free
  ASSERT_EQ(IsamUnlockRecord(parts, 2), ICE_SUCCESS);
  Run("DELETE FROM PARTS WHERE CITY = 'Kiel'");
  EXPECT_EQ(Column(Run("SELECT PRICE FROM PARTS ORDER BY rowid"), "PRICE"), (Texts{"1.00", "1.00", "30.00"}));
}

TEST_F(IceSqlTest, InsertsNumberAutoIncrementFields) {
  // The plain append takes number 1, so the two inserted rows get 2 and 3, and 3 is the last
  // number reported.
  const ICEHANDLE numbered = Create("NUMBERED.idt", ICE_IDT, "ID,AutoInc;NAME,Char,4");
  ASSERT_EQ(IsamAppendRecord(numbered), ICE_SUCCESS);
  ASSERT_EQ(IsamWriteRecord(numbered), ICE_SUCCESS);
  ASSERT_EQ(IsamStmtSetTableType(stmt, ICE_IDT), ICE_SUCCESS);
  Run("INSERT INTO NUMBERED (NAME) VALUES ('a'), ('b')");
  UNSIGNED32 last = 0;
  ASSERT_EQ(IsamGetLastAutoinc(stmt, &last), ICE_SUCCESS);
  EXPECT_EQ(last, 3u);
  Run("INSERT INTO NUMBERED (ID, NAME) VALUES (40, 'c')");  // a given number stays
  ASSERT_EQ(IsamAppendRecord(numbered), ICE_SUCCESS);
  ASSERT_EQ(IsamWriteRecord(numbered), ICE_SUCCESS);
  // The given 40 does not move the counter: the next append gets 4, and the walk in record order
  // shows 40 before 4.
  EXPECT_EQ(Column(numbered, "ID"), (Texts{"1", "2", "3", "40", "4"}));
}

TEST_F(IceSqlTest, FailuresAnswerSqlErrorsWithTheNativeCode) {
  ICEHANDLE cursor = 0;
  EXPECT_EQ(IsamExecuteSQL(stmt, &cursor), ICE_STATEMENT_NOT_PREPARED);
  for (const char* sql : {"SELEKT 1", "SELECT * FROM NOSUCH", "SELECT NOSUCH FROM PARTS", "UPDATE PARTS SET"}) {
    EXPECT_EQ(IsamExecuteSQLDirect(stmt, sql, &cursor), ICE_SQL_ERROR) << sql;
    // Fetched straight after the failure, before a later call can replace it. The rfind from
    // position 0 checks that the text begins with the code.
    const AnsiString text = LastErrorText();
    EXPECT_EQ(text.rfind("Error 7200:", 0), 0u) << text;
    EXPECT_NE(text.find("NATIVEERROR = 1;"), AnsiString::npos) << text;
  }
  EXPECT_EQ(IsamPrepareSQL(99999, "SELECT 1"), ICE_INVALID_HANDLE);
  EXPECT_EQ(IsamSetDouble(parts, "NAME", 1.0), ICE_INVALID_ARGUMENT);  // a number for a text field
}

}  // namespace
}  // namespace qz
