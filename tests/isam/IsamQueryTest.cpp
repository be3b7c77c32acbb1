// ISAM queries over scratch folders: parameters, live and static cursors, statements without a cursor.
#include "data/isam/IsamQuery.h"
#include "data/isam/IsamTable.h"
#include "platform/db/DataLinks.h"
#include "platform/db/Fields.h"
#include "platform/ice/Ice.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz {
namespace {

// Runs SQL over a PARTS table of three rows that SetUp builds through the engine's C calls in a
// scratch folder, a fresh one for each test. SetUp closes its table handle before the shared query
// is pointed at the folder, so the tests begin with nothing open. They set a text on that query,
// open or execute it and check fields, counts and refusals. Where stored rows must be checked
// after a change, Count opens a second query on the same folder.
class IsamQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ICEHANDLE table = 0;
    ASSERT_EQ(IsamCreateTable71(0, (data / "PARTS").c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, "NAME,Char,10;QTY,Integer", 0,
                                &table),
              ICE_SUCCESS);
    // The order of appending fixes the record numbers: Screw is 1, Nut 2 and Bolt 3. The tests
    // rely on these and on the quantities 5, 20 and 40.
    for (const auto& [name, qty] : {std::pair{"Screw", "5"}, {"Nut", "20"}, {"Bolt", "40"}}) {
      ASSERT_EQ(IsamAppendRecord(table), ICE_SUCCESS);
      ASSERT_EQ(IsamSetField(table, "NAME", name, static_cast<UNSIGNED32>(std::strlen(name))), ICE_SUCCESS);
      ASSERT_EQ(IsamSetField(table, "QTY", qty, static_cast<UNSIGNED32>(std::strlen(qty))), ICE_SUCCESS);
      ASSERT_EQ(IsamWriteRecord(table), ICE_SUCCESS);
    }
    ASSERT_EQ(IsamCloseTable(table), ICE_SUCCESS);
    query.SetDatabaseName(data.Path());
  }

  // A query of its own runs the text, so the fixture's query keeps its SQL, parameters and state.
  int Count(const AnsiString& sql) {
    TIsamQuery q(nullptr);
    q.SetDatabaseName(data.Path());
    q.SetSQL(sql);
    q.Open();
    return q.RecordCount();
  }

  // Declared before the query and so destroyed after it: the folder is still there while the query
  // shuts down.
  ScratchFolder data;
  TIsamQuery query{nullptr};
};

TEST_F(IsamQueryTest, ParametersFromTheTextAndALiveCursor) {
  query.SetSQL("SELECT * FROM PARTS WHERE QTY > :least");
  // The parameter list is filled as soon as the text is set, before any Open.
  ASSERT_EQ(query.Params()->Count(), 1);
  query.Params()->ParamByName("least")->SetAsInteger(10);
  query.Open();
  // 20 and 40 exceed 10 while 5 does not. Nut comes first as the lower record number.
  EXPECT_EQ(query.RecordCount(), 2);
  EXPECT_EQ(query.FieldByName("NAME")->AsString(), "Nut");
  EXPECT_FALSE(query.ReadOnly());
  query.Close();
  query.SetSQL("SELECT * FROM PARTS WHERE QTY > :least AND NAME <> :name");
  EXPECT_EQ(query.Params()->ParamByName("least")->AsInteger(), 10);  // values carried over
  query.Params()->ParamByName("name")->SetAsString("Nut");
  query.Open();
  // The carried 10 still drops Screw and the name drops Nut, which leaves Bolt alone.
  EXPECT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.FieldByName("NAME")->AsString(), "Bolt");
}

TEST_F(IsamQueryTest, SequencedRecordNumbersOfALiveCursor) {
  ICEHANDLE table = 0, index = 0;
  ASSERT_EQ(IsamOpenTable(0, (data / "PARTS").c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, &table), ICE_SUCCESS);
  ASSERT_EQ(IsamCreateIndex61(table, nullptr, "BYNAME", "NAME", "", nullptr, 0, 512, &index), ICE_SUCCESS);
  ASSERT_EQ(IsamCloseTable(table), ICE_SUCCESS);
  query.SetSQL("SELECT * FROM PARTS");
  query.SetIndexName("BYNAME");  // Bolt (3), Nut (2), Screw (1)
  query.Sequenced = true;
  query.SequencedLevel = slExact;
  query.Open();
  std::vector<int> numbers;
  for (query.First(); !query.Eof(); query.Next()) numbers.push_back(query.RecNo());
  // With Sequenced on, RecNo is the position in the index order.
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
  // The switch acts on the open cursor. The same walk now gives the physical record numbers,
  // Bolt's 3 first.
  query.Sequenced = false;
  numbers.clear();
  for (query.First(); !query.Eof(); query.Next()) numbers.push_back(query.RecNo());
  EXPECT_EQ(numbers, (std::vector<int>{3, 2, 1}));
}

TEST_F(IsamQueryTest, AStaticCursorIsReadOnly) {
  query.SetSQL("SELECT NAME, QTY * 2 AS DOUBLED FROM PARTS ORDER BY QTY DESC");
  query.Open();
  EXPECT_TRUE(query.ReadOnly());
  // Descending quantities put Bolt first, and its 40 doubled is the 80 below.
  EXPECT_EQ(query.FieldByName("NAME")->AsString(), "Bolt");
  EXPECT_EQ(query.FieldByName("DOUBLED")->AsInteger(), 80);
}

TEST_F(IsamQueryTest, StatementsWithoutACursor) {
  query.SetSQL("UPDATE PARTS SET QTY = 1 WHERE QTY < 30");
  query.ExecSQL();
  // Screw's 5 and Nut's 20 lie under 30, Bolt's 40 does not.
  EXPECT_EQ(query.RowsAffected(), 2);
  query.SetSQL("DELETE FROM PARTS WHERE NAME = 'Bolt'");
  try {
    query.Open();
    FAIL();
  } catch (const EISAMDatabaseError& e) {
    EXPECT_EQ(e.Message(), "The SQL statement did not generate a cursor handle.  Use TIsamQuery.ExecSQL to execute SQL "
                           "statements that are not SELECT statements");
  }
  EXPECT_EQ(Count("SELECT * FROM PARTS"), 2);  // the statement ran
  // Screw and Nut carry the 1 from the UPDATE, and both outlived the DELETE.
  EXPECT_EQ(Count("SELECT * FROM PARTS WHERE QTY = 1"), 2);
}

TEST_F(IsamQueryTest, ChangesMeetRecordLocksAndNumberInserts) {
  TIsamTable parts(nullptr);
  parts.SetDatabaseName(data.Path());
  parts.SetTableName("PARTS");
  parts.Open();
  parts.Edit();  // locks Screw
  query.SetSQL("UPDATE PARTS SET QTY = QTY + 1");
  try {
    query.ExecSQL();
    FAIL();
  } catch (const EISAMDatabaseError& e) {
    EXPECT_EQ(e.ACEErrorCode, ICE_LOCK_CONFLICT);
  }
  // Gives up the lock on Screw, without which the same statement would be refused again.
  parts.Cancel();
  query.ExecSQL();
  // Screw went from 5 to 6, not to 7, so the refused run left no change on it.
  EXPECT_EQ(Count("SELECT * FROM PARTS WHERE QTY = 6"), 1);

  ICEHANDLE numbered = 0;
  ASSERT_EQ(IsamCreateTable71(0, (data / "NUMBERED").c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, "ID,AutoInc;NAME,Char,4", 0,
                              &numbered),
            ICE_SUCCESS);
  ASSERT_EQ(IsamCloseTable(numbered), ICE_SUCCESS);
  query.SetSQL("INSERT INTO NUMBERED (NAME) VALUES ('a'), ('b')");
  query.ExecSQL();
  // One INSERT of two rows into the new table uses up 1 and 2, and the last of them is reported.
  EXPECT_EQ(query.LastAutoIncValue(), 2u);
}

TEST_F(IsamQueryTest, Refusals) {
  // Unlike the fixture's query, this one has no database name.
  TIsamQuery bare(nullptr);
  bare.SetSQL("SELECT * FROM PARTS");
  try {
    bare.Open();
    FAIL();
  } catch (const EISAMDatabaseError& e) {
    EXPECT_EQ(e.Message(), "The DatabaseName property has not been assigned a value.");
  }
  try {
    query.SetSourceTableType(ttIsamNTX);
    FAIL();
  } catch (const EISAMDatabaseError& e) {
    EXPECT_EQ(e.Message(), "The TIsamQuery component does not support the NTX table type");
  }
  query.SetSQL("SELECT * FROM PARTS");
  query.Open();
  // Prepare is refused while the query is open.
  EXPECT_THROW(query.Prepare(), EISAMDatabaseError);
  query.SetSQL("SELECT * FROM NOSUCH");
  EXPECT_FALSE(query.Active());  // a new text closes the query
  EXPECT_THROW(query.Open(), EISAMDatabaseError);
}

TEST_F(IsamQueryTest, MasterRecordsGiveTheParametersOfTheirNames) {
  TIsamQuery master(nullptr);
  master.SetDatabaseName(data.Path());
  master.SetSQL("SELECT NAME AS WANTED FROM PARTS ORDER BY NAME");
  master.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&master);
  try {
    // The source already reads from master, so taking it as master's own source would close a
    // loop.
    master.SetDataSource(&source);
    FAIL();
  } catch (const EISAMDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Circular Data Link");
  }
  query.SetSQL("SELECT NAME, QTY FROM PARTS WHERE NAME = :WANTED");
  query.SetDataSource(&source);
  query.Open();
  // The master is ordered by name: Bolt with 40 first, then Nut with 20.
  EXPECT_EQ(query.FieldByName("QTY")->AsInteger(), 40);  // Bolt
  master.Next();  // a new master record runs the query again
  EXPECT_EQ(query.FieldByName("QTY")->AsInteger(), 20);
  // The master's value serves the run without marking the parameter as bound.
  EXPECT_FALSE(query.Params()->ParamByName("WANTED")->Bound());

  TList masterFields, detailFields;
  query.GetDetailLinkFields(&masterFields, &detailFields);
  ASSERT_EQ(masterFields.Count(), 1);
  EXPECT_EQ(static_cast<TField*>(masterFields.Get(0))->FieldName(), "WANTED");
  EXPECT_EQ(detailFields.Count(), 0);  // the query has no field of that name
}

}  // namespace
}  // namespace qz
