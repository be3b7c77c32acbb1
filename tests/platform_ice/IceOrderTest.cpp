// Index orders through the engine's functions: creation and catalogue, walking, seeks, raw keys, scopes,
// filters and which call answers which code.
#include "platform/ice/Ice.h"
#include "tests/platform_ice/IceTestText.h"
#include "platform/ice/IceIndex.h"
#include "platform/rtl/Files.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz {
namespace {

// Tests index orders on a table of five records, once for each table type. SetUp writes the
// records, whose numbers 1 to 5 the expected walks refer to; a test then creates orders with Index
// and checks them with Walk, Seek and Count. The handle of an order and that of its table share
// one current record, so a seek on the order is checked by reading the record number from `t`, and
// every walk moves that position. A test that needs a certain record must therefore go to it again
// after a walk.
class IceOrderTest : public ::testing::TestWithParam<UNSIGNED16> {
 protected:
  void SetUp() override {
    ASSERT_EQ(IsamConnect(dir.Path().c_str(), &conn), ICE_SUCCESS);
    ASSERT_EQ(IsamCreateTable71(conn, (dir / "PARTS").c_str(), nullptr, GetParam(), ICE_ANSI, 1, 1, 0,
                                "NAME,Char,10;CITY,Char,8;PRICE,Numeric,8,2", 0, &t),
              ICE_SUCCESS)
        << LastErrorText();
    // record numbers 1..5
    for (const auto& [name, city, price] : {std::tuple{"Rohr", "Bonn", "12"}, {"Abfluss", "Kiel", "3,5"},
                                             {"Muffe", "Bonn", "7"}, {"Rohrzange", "Aachen", "30"},
                                             {"Dichtung", "Kiel", "0,5"}})
      Append(name, city, price);
  }
  void TearDown() override { EXPECT_EQ(IsamDisconnect(conn), ICE_SUCCESS); }

  // Adds the record with the next number. A failed ASSERT in a helper leaves only the helper, so
  // the test goes on and its later checks fail as well.
  void Append(const char* name, const char* city, const char* price) {
    ASSERT_EQ(IsamAppendRecord(t), ICE_SUCCESS);
    Set("NAME", name);
    Set("CITY", city);
    Set("PRICE", price);
    ASSERT_EQ(IsamWriteRecord(t), ICE_SUCCESS) << LastErrorText();
  }

  // Without a handle the value goes to the table's current record. With an index handle it goes
  // into the raw key, if one has been started there. Numbers are passed as text too, with a
  // decimal comma.
  void Set(const char* field, const char* value, ICEHANDLE h = 0) {
    ASSERT_EQ(IsamSetField(h ? h : t, field, value, static_cast<UNSIGNED32>(std::strlen(value))), ICE_SUCCESS)
        << LastErrorText();
  }

  // Creates the order without a file name of its own, so it is kept with the table. A failure is
  // reported and 0 returned.
  ICEHANDLE Index(const char* tag, const char* expr, const char* cond = "", UNSIGNED32 options = 0) {
    ICEHANDLE i = 0;
    EXPECT_EQ(IsamCreateIndex61(t, nullptr, tag, expr, cond, nullptr, options, 512, &i), ICE_SUCCESS)
        << LastErrorText();
    return i;
  }

  // Takes a table or an index handle; either gives the record the shared position is on.
  UNSIGNED32 Recno(ICEHANDLE h) {
    UNSIGNED32 n = 0;
    EXPECT_EQ(IsamGetRecordNum(h, 2, &n), ICE_SUCCESS);
    return n;
  }

  // Record numbers met walking the cursor from the top (or from the bottom backwards).
  std::vector<UNSIGNED32> Walk(ICEHANDLE h, bool backwards = false) {
    // Goes to one end, then steps until the flag of the other end is set: forwards to the end of
    // file, backwards to its beginning. It also stops if the flag cannot be read, so a bad handle
    // gives an empty list and no endless loop.
    std::vector<UNSIGNED32> r;
    UNSIGNED16 end = 0;
    for (backwards ? IsamGotoBottom(h) : IsamGotoTop(h);
         (backwards ? IsamAtBOF(h, &end) : IsamAtEOF(h, &end)) == ICE_SUCCESS && !end; IsamSkip(h, backwards ? -1 : 1))
      r.push_back(Recno(h));
    return r;
  }

  // Passes the key as text, which the engine converts to the order's type. Type 1 wants a match
  // and goes to the end of file without one; type 2 stops on the next key instead. The result is
  // whether there was a match, so a soft seek can return false and still have a current record.
  bool Seek(ICEHANDLE i, const char* key, UNSIGNED16 seekType = 1) {
    UNSIGNED16 found = 9;
    EXPECT_EQ(IsamSeek(i, key, static_cast<UNSIGNED16>(std::strlen(key)), 2, seekType, &found), ICE_SUCCESS)
        << LastErrorText();
    return found == ICE_TRUE;
  }

  UNSIGNED32 Count(ICEHANDLE h, UNSIGNED16 mode) {
    UNSIGNED32 n = 0;
    EXPECT_EQ(IsamGetRecordCount(h, mode, &n), ICE_SUCCESS) << LastErrorText();
    return n;
  }

  ScratchFolder dir;
  ICEHANDLE conn = 0, t = 0;
};

using Order = std::vector<UNSIGNED32>;

TEST_P(IceOrderTest, OrdersWalkByKeyBothWaysAndFollowChanges) {
  const ICEHANDLE byName = Index("BYNAME", "NAME");
  const ICEHANDLE byPrice = Index("BYPRICE", "PRICE", "", ICE_DESCENDING);
  const ICEHANDLE byCity = Index("BYCITY", "CITY;NAME");
  // By name: Abfluss, Dichtung, Muffe, Rohr, Rohrzange.
  EXPECT_EQ(Walk(byName), (Order{2, 5, 3, 1, 4}));
  EXPECT_EQ(Walk(byName, true), (Order{4, 1, 3, 5, 2}));
  EXPECT_EQ(Walk(byPrice), (Order{4, 1, 3, 2, 5}));
  // Equal cities are ordered by name: Aachen, then Bonn with Muffe before Rohr, then Kiel with
  // Abfluss before Dichtung.
  EXPECT_EQ(Walk(byCity), (Order{4, 3, 1, 2, 5}));
  EXPECT_EQ(Walk(t), (Order{1, 2, 3, 4, 5}));

  // Changes go through the table handle alone, and all three orders have to follow them.
  ASSERT_EQ(IsamGotoRecord(t, 3), ICE_SUCCESS);  // Muffe -> Zange
  Set("NAME", "Zange");
  ASSERT_EQ(IsamWriteRecord(t), ICE_SUCCESS);
  Append("Bogen", "Bonn", "1");  // 6
  ASSERT_EQ(IsamAppendRecord(t), ICE_SUCCESS);  // cancelled: never in an order
  Set("NAME", "Aaa");
  ASSERT_EQ(IsamCancelUpdate(t), ICE_SUCCESS);
  ASSERT_EQ(IsamGotoRecord(t, 1), ICE_SUCCESS);
  ASSERT_EQ(IsamDeleteRecord(t), ICE_SUCCESS);
  // Record 1 is deleted and gone from the order, 6 is the new Bogen, and 3 has moved to the end as
  // Zange.
  EXPECT_EQ(Walk(byName), (Order{2, 6, 5, 4, 3}));
  EXPECT_EQ(Walk(byCity), (Order{4, 6, 3, 2, 5}));

  // skipping from a record reached in another order continues from its key
  ASSERT_EQ(IsamGotoRecord(t, 5), ICE_SUCCESS);
  // Record 5 is Dichtung; the next name is Rohrzange, record 4, since Rohr was deleted.
  ASSERT_EQ(IsamSkip(byName, 1), ICE_SUCCESS);
  EXPECT_EQ(Recno(t), 4u);
  // Record 4 has the highest price, 30, and so comes first here. Stepping back from it sets the
  // beginning flag but leaves the cursor on the record.
  ASSERT_EQ(IsamSkip(byPrice, -1), ICE_SUCCESS);
  EXPECT_EQ(Recno(t), 4u);  // the first of the descending order: at the beginning, on it
  UNSIGNED16 bof = 0;
  ASSERT_EQ(IsamAtBOF(t, &bof), ICE_SUCCESS);
  EXPECT_EQ(bof, ICE_TRUE);
}

TEST_P(IceOrderTest, SeeksFindPrefixesExactOrSoft) {
  const ICEHANDLE byName = Index("BYNAME", "UPPER(NAME)");
  const ICEHANDLE byPrice = Index("BYPRICE", "PRICE");
  UNSIGNED16 eof = 0;
  // ROHR begins both Rohr and Rohrzange; the first key in the order wins. One more letter singles
  // out record 4.
  EXPECT_TRUE(Seek(byName, "ROHR"));
  EXPECT_EQ(Recno(t), 1u);
  EXPECT_TRUE(Seek(byName, "ROHRZ"));
  EXPECT_EQ(Recno(t), 4u);
  // N falls between MUFFE and ROHR, so the strict seek ends at the end of file and the soft one
  // below on ROHR.
  EXPECT_FALSE(Seek(byName, "N"));
  ASSERT_EQ(IsamAtEOF(t, &eof), ICE_SUCCESS);
  EXPECT_EQ(eof, ICE_TRUE);
  EXPECT_FALSE(Seek(byName, "N", 2));  // soft: on the next key
  EXPECT_EQ(Recno(t), 1u);
  // Behind the last key even a soft seek has nothing to stop on.
  EXPECT_FALSE(Seek(byName, "ZZ", 2));
  ASSERT_EQ(IsamAtEOF(t, &eof), ICE_SUCCESS);
  EXPECT_EQ(eof, ICE_TRUE);
  // The text is read as a number, so 7,00 finds the 7 of record 3; the soft seek for 8 goes on to
  // 12, record 1.
  EXPECT_TRUE(Seek(byPrice, "7,00"));
  EXPECT_EQ(Recno(t), 3u);
  EXPECT_FALSE(Seek(byPrice, "8", 2));
  EXPECT_EQ(Recno(t), 1u);

  // a raw key built on the index handle, and the key after it; a text shorter than its field ends the key
  char key[64];
  UNSIGNED16 length = sizeof key, keyLength = 0;
  // From here until the key is built, values set through the index handle go into the key and not
  // into the record.
  ASSERT_EQ(IsamInitRawKey(byName), ICE_SUCCESS);
  Set("NAME", "muf", byName);
  ASSERT_EQ(IsamBuildRawKey(byName, key, &length), ICE_SUCCESS);
  // The order's expression is applied to the value, hence the capitals.
  EXPECT_EQ(std::string(key, length), "MUF");
  length = sizeof key;
  ASSERT_EQ(IsamInitRawKey(byName), ICE_SUCCESS);
  Set("NAME", "muffe     ", byName);
  ASSERT_EQ(IsamBuildRawKey(byName, key, &length), ICE_SUCCESS);
  ASSERT_EQ(IsamGetKeyLength(byName, &keyLength), ICE_SUCCESS);
  // With all ten characters given, the key has the full length of the order's keys.
  EXPECT_EQ(length, 10);
  EXPECT_EQ(keyLength, 10);
  EXPECT_EQ(std::string(key, length), "MUFFE     ");
  UNSIGNED16 found = 0;
  // Key type 1 marks the bytes as a finished key, unlike the text that Seek passes with 2.
  ASSERT_EQ(IsamSeek(byName, key, length, 1, 1, &found), ICE_SUCCESS);
  EXPECT_EQ(found, ICE_TRUE);
  EXPECT_EQ(Recno(t), 3u);
  // Raises the last byte in place, from a blank (32) to an exclamation mark (33). No key can equal
  // MUFFE any more, so the soft seek lands on the key after it, ROHR.
  ASSERT_EQ(IsamStepIndexKey(byName, key, length, 1), ICE_SUCCESS);
  EXPECT_EQ(std::string(key, length), "MUFFE    !");
  ASSERT_EQ(IsamSeek(byName, key, length, 1, 2, &found), ICE_SUCCESS);
  EXPECT_EQ(Recno(t), 1u);
  // The full key needs ten bytes and only four are offered; the call fails and reports the ten.
  length = 4;
  ASSERT_EQ(IsamInitRawKey(byName), ICE_SUCCESS);
  EXPECT_EQ(IsamBuildRawKey(byName, key, &length), ICE_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 10);
  // the field setters reach the table again once the key is built
  ASSERT_EQ(IsamGotoRecord(t, 2), ICE_SUCCESS);
  // Now the same call edits record 2, and the write turns Abfluss into Ablauf in the order too.
  Set("NAME", "Ablauf", byName);
  ASSERT_EQ(IsamWriteRecord(byName), ICE_SUCCESS);
  EXPECT_TRUE(Seek(byName, "ABLAUF"));
}

TEST_P(IceOrderTest, ScopesBoundTheOrderAndItsCounts) {
  const ICEHANDLE byName = Index("BYNAME", "NAME");
  char key[32];
  UNSIGNED16 length = sizeof key;
  // Reading or clearing a scope that was never set is an error of its own. Scope 1 is the top, 2
  // the bottom.
  EXPECT_EQ(IsamGetScope(byName, 1, key, &length), ICE_NO_SCOPE);
  EXPECT_EQ(IsamClearScope(byName, 2), ICE_NO_SCOPE);
  ASSERT_EQ(IsamSetScope(byName, 1, "Dichtung", 8, 2), ICE_SUCCESS);
  ASSERT_EQ(IsamSetScope(byName, 2, "Rohr", 4, 2), ICE_SUCCESS);  // takes every name it begins
  // Only Abfluss, before Dichtung, is left out; Rohrzange is in because it begins with the bottom
  // value Rohr.
  EXPECT_EQ(Walk(byName), (Order{5, 3, 1, 4}));
  EXPECT_EQ(Walk(byName, true), (Order{4, 1, 3, 5}));
  EXPECT_EQ(Walk(t).size(), 5u);  // the natural order has no scope
  // The count through the order depends on the mode: four keys within the scope, five when it is
  // ignored.
  EXPECT_EQ(Count(byName, ICE_RESPECTSCOPES), 4u);
  EXPECT_EQ(Count(byName, ICE_IGNOREFILTERS), 5u);
  length = sizeof key;
  // The scope comes back as it was given, not filled up to the key length.
  ASSERT_EQ(IsamGetScope(byName, 2, key, &length), ICE_SUCCESS);
  EXPECT_EQ(std::string(key, length), "Rohr");

  ASSERT_EQ(IsamGotoRecord(t, 2), ICE_SUCCESS);  // Abfluss: outside
  UNSIGNED16 visible = 9;
  // For a record outside the scope the order answers with a code, not with a false flag; the table
  // handle still calls the record visible.
  EXPECT_EQ(IsamIsRecordVisible(byName, &visible), ICE_NO_CURRENT_RECORD);
  EXPECT_EQ(IsamIsRecordVisible(t, &visible), ICE_SUCCESS);
  EXPECT_EQ(visible, ICE_TRUE);
  // The name exists but lies before the top scope, so the seek must not find it.
  EXPECT_FALSE(Seek(byName, "Abfluss"));

  double position = -1;
  // Positions run up to 1.0, the last key within the scope, here Rohrzange; 0.4 then lands on the
  // second key.
  ASSERT_EQ(IsamSetRelKeyPos(byName, 1.0), ICE_SUCCESS);
  EXPECT_EQ(Recno(t), 4u);
  ASSERT_EQ(IsamGetRelKeyPos(byName, &position), ICE_SUCCESS);
  EXPECT_DOUBLE_EQ(position, 1.0);
  ASSERT_EQ(IsamSetRelKeyPos(byName, 0.4), ICE_SUCCESS);
  UNSIGNED32 keyNumber = 0;
  ASSERT_EQ(IsamGetKeyNum(byName, 1, &keyNumber), ICE_SUCCESS);
  EXPECT_EQ(keyNumber, 2u);
  // A table handle follows no keys and so has no key position.
  EXPECT_EQ(IsamGetRelKeyPos(t, &position), ICE_NO_KEY_POSITION);

  // Called on the table, it drops the scopes of its orders.
  ASSERT_EQ(IsamClearAllScopes(t), ICE_SUCCESS);
  EXPECT_EQ(Walk(byName).size(), 5u);
}

TEST_P(IceOrderTest, FiltersHideRecordsInEveryOrder) {
  const ICEHANDLE byName = Index("BYNAME", "NAME");
  char text[64];
  UNSIGNED16 length = sizeof text;
  // Asking for a filter, or clearing one, when none is set gives a code of its own.
  EXPECT_EQ(IsamGetFilter(t, text, &length), ICE_NO_FILTER);
  EXPECT_EQ(IsamClearAOF(t), ICE_NO_FILTER);
  ASSERT_EQ(IsamSetFilter(t, "CITY = 'Bonn' .OR. PRICE > 20"), ICE_SUCCESS);
  // Records 1 and 3 are in Bonn, and 4 costs 30.
  EXPECT_EQ(Walk(t), (Order{1, 3, 4}));
  EXPECT_EQ(Walk(byName, true), (Order{4, 1, 3}));
  EXPECT_EQ(Count(t, ICE_IGNOREFILTERS), 5u);
  // counting while a new record is pending keeps the record and the cursor
  ASSERT_EQ(IsamAppendRecord(t), ICE_SUCCESS);
  Set("NAME", "Neu");
  // The pending record has no city yet and does not pass the filter. Setting the city afterwards
  // works only because counting left the append open; once written, the record is the fourth to
  // pass.
  EXPECT_EQ(Count(t, ICE_RESPECTFILTERS), 3u);
  Set("CITY", "Bonn");
  ASSERT_EQ(IsamWriteRecord(t), ICE_SUCCESS);
  EXPECT_EQ(Count(t, ICE_RESPECTFILTERS), 4u);
  // Record 6 is deleted again, so that the walks below see the first five records only.
  ASSERT_EQ(IsamGotoRecord(t, 6), ICE_SUCCESS);
  ASSERT_EQ(IsamDeleteRecord(t), ICE_SUCCESS);
  // Seeks obey the filter: Abfluss is in Kiel and costs 3.5, so it is hidden, while Muffe passes.
  EXPECT_FALSE(Seek(byName, "Abfluss"));
  EXPECT_TRUE(Seek(byName, "Muffe"));
  length = 0;
  EXPECT_EQ(IsamGetFilter(t, nullptr, &length), ICE_INSUFFICIENT_BUFFER);  // how the classes ask whether one is set

  ASSERT_EQ(IsamSetAOF(t, "NAME = 'Rohr'", 2), ICE_SUCCESS);  // both apply; exactness off: a prefix test
  EXPECT_EQ(Walk(t), (Order{1, 4}));
  // The change applies to the condition already set; Rohrzange drops out without setting it again.
  ASSERT_EQ(IsamSetExact22(t, 1), ICE_SUCCESS);
  EXPECT_EQ(Walk(t), (Order{1}));
  // The two conditions are separate, and each must be cleared for all records to return.
  ASSERT_EQ(IsamClearFilter(t), ICE_SUCCESS);
  ASSERT_EQ(IsamClearAOF(t), ICE_SUCCESS);
  EXPECT_EQ(Walk(t).size(), 5u);

  ASSERT_EQ(IsamGotoRecord(t, 2), ICE_SUCCESS);
  UNSIGNED16 result = 9;
  // The expression is judged on the current record, 2: Abfluss, Kiel, 3.5.
  ASSERT_EQ(IsamEvalLogicalExpr(t, "PRICE = 3,5 AND CITY = 'Kiel'", &result), ICE_SUCCESS);
  EXPECT_EQ(result, ICE_TRUE);
  // A number is no condition, just as in the expression tests.
  EXPECT_EQ(IsamEvalLogicalExpr(t, "PRICE", &result), ICE_BAD_EXPRESSION);
  EXPECT_EQ(IsamSetFilter(t, "NAME = "), ICE_BAD_EXPRESSION);
  // The error text quotes the refused expression.
  EXPECT_NE(LastErrorText().find("NAME = "), AnsiString::npos);
  EXPECT_EQ(Walk(t).size(), 5u);  // a refused filter sets nothing
}

TEST_P(IceOrderTest, CatalogueNamesOrdersSegmentsAndFlags) {
  Index("BYCITY", "CITY;UPPER(NAME)", "PRICE > 1", ICE_UNIQUE | ICE_DESCENDING);
  ICEHANDLE byName = Index("BYNAME", "NAME+CITY");
  UNSIGNED16 count = 0;
  ASSERT_EQ(IsamGetNumIndexes(t, &count), ICE_SUCCESS);
  EXPECT_EQ(count, 2);
  ICEHANDLE all[2] = {};
  // The count goes in as the number of places in the array and comes out as the number of orders.
  // One place is too few, and the failed call has already set it to the 2 that the next call
  // needs.
  count = 1;
  EXPECT_EQ(IsamGetAllIndexes(t, all, &count), ICE_INSUFFICIENT_BUFFER);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(IsamGetAllIndexes(t, all, &count), ICE_SUCCESS);
  // Handles are listed in the order of creation, and they are the same ones that creating
  // returned.
  EXPECT_EQ(all[1], byName);

  char text[64];
  UNSIGNED16 length = sizeof text, flag = 9, segments = 0;
  ASSERT_EQ(IsamGetIndexName(all[0], text, &length), ICE_SUCCESS);
  EXPECT_STREQ(text, "BYCITY");
  length = sizeof text;
  ASSERT_EQ(IsamGetIndexCondition(all[0], text, &length), ICE_SUCCESS);
  EXPECT_STREQ(text, "PRICE > 1");
  length = 10;
  ASSERT_EQ(IsamGetIndexCondition(byName, text, &length), ICE_SUCCESS);
  EXPECT_EQ(length, 0);
  // A semicolon or a plus parts the segments, which are numbered from 1. A segment's field name is
  // the bare field, so UPPER(NAME) gives NAME; asking for a third of two is a bad argument.
  ASSERT_EQ(IsamGetNumSegments(all[0], &segments), ICE_SUCCESS);
  EXPECT_EQ(segments, 2);
  length = sizeof text;
  ASSERT_EQ(IsamGetSegmentFieldname(all[0], 2, text, &length), ICE_SUCCESS);
  EXPECT_STREQ(text, "NAME");
  length = sizeof text;
  ASSERT_EQ(IsamGetSegmentFieldname(byName, 2, text, &length), ICE_SUCCESS);
  EXPECT_STREQ(text, "CITY");
  EXPECT_EQ(IsamGetSegmentFieldname(byName, 3, text, &length), ICE_INVALID_ARGUMENT);
  ASSERT_EQ(IsamIsIndexDescending(all[0], &flag), ICE_SUCCESS);
  EXPECT_EQ(flag, ICE_TRUE);
  ASSERT_EQ(IsamIsIndexUnique(byName, &flag), ICE_SUCCESS);
  EXPECT_EQ(flag, ICE_FALSE);
  // Here the code itself is the answer; the flag is not looked at.
  EXPECT_EQ(IsamIsIndexCustom(byName, &flag), ICE_NOT_CUSTOM_INDEX);
  // Descending by city, then name: Kiel with Abfluss, Bonn with Rohr before Muffe, then Aachen.
  // Dichtung costs only 0.5.
  EXPECT_EQ(Walk(all[0]), (Order{2, 1, 3, 4}));  // the condition leaves Dichtung out
  ICEHANDLE same = 0;
  // Tags are found whatever their case, and the existing handle is returned, not a new one.
  ASSERT_EQ(IsamGetIndexHandle(t, "bycity", &same), ICE_SUCCESS);
  EXPECT_EQ(same, all[0]);

  // the orders are kept in the table file and open with it
  ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);
  // Closing the table ends the handles of its orders, so byName must be fetched again after the
  // table is reopened.
  EXPECT_EQ(IsamGetNumSegments(byName, &segments), ICE_INVALID_HANDLE);
  ASSERT_EQ(IsamOpenTable(conn, (dir / "parts").c_str(), nullptr, GetParam(), ICE_ANSI, 1, 1, 0, &t), ICE_SUCCESS);
  ASSERT_EQ(IsamGetIndexHandle(t, "BYNAME", &byName), ICE_SUCCESS);
  EXPECT_EQ(Walk(byName), (Order{2, 5, 3, 1, 4}));
}

TEST_P(IceOrderTest, IndexFilesOpenOnDemandAndAreKeptUpToDate) {
  ICEHANDLE ntx = 0;
  // A file name puts the order into a file of its own, which does not open along with the table.
  ASSERT_EQ(IsamCreateIndex61(t, (dir / "names.ntx").c_str(), nullptr, "NAME", "", nullptr, 0, 512, &ntx),
            ICE_SUCCESS)
      << LastErrorText();
  char text[64];
  UNSIGNED16 length = sizeof text;
  // Gives the bare file name, without the folder it was created in.
  ASSERT_EQ(IsamGetIndexFilename(ntx, 2, text, &length), ICE_SUCCESS);
  EXPECT_STREQ(text, "names.ntx");
  ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);

  // another handle, without the index file open, still keeps its keys
  ASSERT_EQ(IsamOpenTable(conn, (dir / "PARTS").c_str(), nullptr, GetParam(), ICE_ANSI, 1, 1, 0, &t), ICE_SUCCESS);
  UNSIGNED16 count = 9;
  ASSERT_EQ(IsamGetNumIndexes(t, &count), ICE_SUCCESS);
  // The order is not among those open here, yet the append below must still reach its file.
  EXPECT_EQ(count, 0);
  Append("Aaa", "Bonn", "1");
  ICEHANDLE opened[2] = {};
  // In goes the room in `opened`, out comes the number of orders opened.
  count = 2;
  EXPECT_EQ(IsamOpenIndex(t, "nosuch.ntx", opened, &count), ICE_FILE_NOT_FOUND);
  ASSERT_EQ(IsamOpenIndex(t, (dir / "NAMES.NTX").c_str(), opened, &count), ICE_SUCCESS) << LastErrorText();
  ASSERT_EQ(count, 1);
  // Record 6, Aaa, leads the list although it was written while the file was not open through this
  // handle.
  EXPECT_EQ(Walk(opened[0]), (Order{6, 2, 5, 3, 1, 4}));
  ASSERT_EQ(IsamCloseIndex(opened[0]), ICE_SUCCESS);
  EXPECT_EQ(IsamGotoTop(opened[0]), ICE_INVALID_HANDLE);
}

TEST_P(IceOrderTest, OrdersThatOtherHandlesAddGetTheKeysOfLaterWrites) {
  ICEHANDLE sameConnection = 0, otherConnection = 0, elsewhere = 0, byCity = 0, byPrice = 0;
  // A second handle on the same table and connection; it will add an order that `t` did not see
  // being made.
  ASSERT_EQ(IsamOpenTable(conn, (dir / "PARTS").c_str(), nullptr, GetParam(), ICE_ANSI, 1, 1, 0, &sameConnection),
            ICE_SUCCESS);
  ASSERT_EQ(IsamBeginTransaction(conn), ICE_SUCCESS);
  // Record 6. If this handle kept the list of orders it saw here, the next append would miss the
  // order created in between.
  Append("Bogen", "Hamm", "1");  // this handle has looked at the orders
  ASSERT_EQ(IsamCreateIndex61(sameConnection, nullptr, "BYCITY", "CITY", "", nullptr, 2, 512, &byCity), ICE_SUCCESS)
      << LastErrorText();
  Append("Flansch", "Celle", "2");  // in the same transaction
  ASSERT_EQ(IsamCommitTransaction(conn), ICE_SUCCESS);
  // Flansch is record 7. The position is read through byCity because that order belongs to the
  // other table handle, whose cursor is separate from that of `t`.
  EXPECT_TRUE(Seek(byCity, "Celle"));
  EXPECT_EQ(Recno(byCity), 7u);

  ASSERT_EQ(IsamConnect(dir.Path().c_str(), &otherConnection), ICE_SUCCESS);
  ASSERT_EQ(IsamOpenTable(otherConnection, (dir / "PARTS").c_str(), nullptr, GetParam(), ICE_ANSI, 1, 1, 0, &elsewhere),
            ICE_SUCCESS);
  ASSERT_EQ(IsamCreateIndex61(elsewhere, nullptr, "BYPRICE", "PRICE", "", nullptr, 2, 512, &byPrice), ICE_SUCCESS);
  // Record 8, written by the first connection into an order that a second one created.
  Append("Stopfen", "Celle", "99");  // another connection made the order
  EXPECT_TRUE(Seek(byPrice, "99"));
  EXPECT_EQ(Recno(byPrice), 8u);
  ASSERT_EQ(IsamDisconnect(otherConnection), ICE_SUCCESS);
}

TEST_P(IceOrderTest, BadKeysAreRefusedBeforeAnythingIsWritten) {
  ICEHANDLE i = 0;
  EXPECT_EQ(IsamCreateIndex61(t, nullptr, "BAD", "NAME +", "", nullptr, 0, 512, &i), ICE_BAD_EXPRESSION);
  // The key is valid here; the condition is what fails, being a number.
  EXPECT_EQ(IsamCreateIndex61(t, nullptr, "BAD", "NAME", "PRICE", nullptr, 0, 512, &i), ICE_BAD_EXPRESSION);
  EXPECT_EQ(IsamCreateIndex61(t, nullptr, "BAD", std::string(500, 'x').c_str(), "", nullptr, 0, 512, &i),
            ICE_BAD_EXPRESSION);
  AnsiString wide = "NAME";
  // 411 times the ten characters of NAME make a key of 4110 bytes. The expression itself is valid,
  // hence the different code.
  for (int n = 0; n < 410; ++n) wide += "+NAME";
  EXPECT_EQ(IsamCreateIndex61(t, nullptr, "WIDE", wide.c_str(), "", nullptr, 0, 512, &i), ICE_KEY_TOO_LONG);
  UNSIGNED16 count = 9;
  ASSERT_EQ(IsamGetNumIndexes(t, &count), ICE_SUCCESS);
  // None of the refused calls may leave an order behind.
  EXPECT_EQ(count, 0);
  const ICEHANDLE byName = Index("BYNAME", "NAME");
  EXPECT_EQ(IsamSetScope(byName, 1, std::string(4083, 'x').c_str(), 4083, 1), ICE_KEY_TOO_LONG);
  // There is no key type 3, and in the line below the table handle is no order to seek in.
  EXPECT_EQ(IsamSeek(byName, "x", 1, 3, 1, nullptr), ICE_INVALID_ARGUMENT);
  EXPECT_EQ(IsamSeek(t, "x", 1, 2, 1, nullptr), ICE_INVALID_HANDLE);
  EXPECT_EQ(IsamBuildRawKey(byName, nullptr, &count), ICE_INVALID_ARGUMENT);  // no key started
}

TEST_P(IceOrderTest, UniqueOrdersRefuseDuplicateKeysOnIdtTables) {
  // Only IDT tables refuse duplicates; CDX tables accept the same writes, so the expectations
  // below depend on the type.
  const bool refuses = GetParam() == ICE_IDT;
  const ICERESULT duplicate = refuses ? ICE_DUPLICATE_KEY : ICE_SUCCESS;
  ICEHANDLE byCity = 0;  // "Bonn" and "Kiel" are the cities of two records each
  EXPECT_EQ(IsamCreateIndex61(t, nullptr, "BYCITY", "CITY", "", nullptr, ICE_UNIQUE, 512, &byCity), duplicate);
  // The refused order must not exist afterwards; on CDX it was created in spite of the duplicates.
  EXPECT_EQ(IsamGetIndexHandle(t, "BYCITY", &byCity), refuses ? ICE_INVALID_ARGUMENT : ICE_SUCCESS);
  // All five names differ, so this order is accepted on both types.
  const ICEHANDLE byName = Index("BYNAME", "UPPER(NAME)", "", ICE_UNIQUE);

  // an append with a key that differs only in case
  ASSERT_EQ(IsamAppendRecord(t), ICE_SUCCESS);
  Set("NAME", "ROHR");
  EXPECT_EQ(IsamWriteRecord(t), duplicate);
  // The refused append is still pending and has to be cancelled before the cursor can move on.
  if (refuses) {
    ASSERT_EQ(IsamCancelUpdate(t), ICE_SUCCESS);
  }
  EXPECT_EQ(Count(t, 2), refuses ? 5u : 6u);

  // an edit onto another record's key leaves the record as it was
  ASSERT_EQ(IsamGotoRecord(t, 3), ICE_SUCCESS);
  Set("NAME", "Abfluss");
  EXPECT_EQ(IsamWriteRecord(t), duplicate);
  // Reads the record back from the table, dropping the refused edit, so the check sees what is
  // stored.
  ASSERT_EQ(IsamRefreshRecord(t), ICE_SUCCESS);
  char name[16];
  UNSIGNED32 length = sizeof name;
  ASSERT_EQ(IsamGetField(t, "NAME", name, &length), ICE_SUCCESS);
  EXPECT_EQ(AnsiString(name, length), refuses ? "Muffe     " : "Abfluss   ");

  // a record keeps its own key; an SQL change that makes a duplicate is undone as a whole
  ASSERT_EQ(IsamGotoRecord(t, 1), ICE_SUCCESS);
  // The name and its unique key stay the same; the check must not take the record for its own
  // duplicate.
  Set("CITY", "Bremen");
  EXPECT_EQ(IsamWriteRecord(t), ICE_SUCCESS) << LastErrorText();
  ICEHANDLE stmt = 0, cursor = 0;
  ASSERT_EQ(IsamCreateSQLStatement(conn, &stmt), ICE_SUCCESS);
  ASSERT_EQ(IsamStmtSetTableType(stmt, GetParam()), ICE_SUCCESS);
  // Dichtung is the name of record 5. The city is set in the same statement, so it must not change
  // either when the name is refused.
  EXPECT_EQ(IsamExecuteSQLDirect(stmt, "UPDATE PARTS SET NAME = 'Dichtung', CITY = 'Hof' WHERE rowid = 4", &cursor),
            duplicate);
  // Gives each record a name with its own number, Ventil4 for record 4, so no two keys are alike
  // and both types accept it.
  EXPECT_EQ(IsamExecuteSQLDirect(stmt, "UPDATE PARTS SET NAME = 'Ventil' || rowid", &cursor), ICE_SUCCESS)
      << LastErrorText();
  ASSERT_EQ(IsamGotoRecord(t, 4), ICE_SUCCESS);
  length = sizeof name;
  ASSERT_EQ(IsamGetField(t, "NAME", name, &length), ICE_SUCCESS);
  EXPECT_EQ(AnsiString(name, length), "Ventil4   ");
  length = sizeof name;
  ASSERT_EQ(IsamGetField(t, "CITY", name, &length), ICE_SUCCESS);
  // Still Aachen on IDT, since the refused statement changed neither field.
  EXPECT_EQ(AnsiString(name, length), refuses ? "Aachen  " : "Hof     ");
  // Five records on IDT; on CDX the accepted ROHR append makes six.
  EXPECT_EQ(Walk(byName).size(), refuses ? 5u : 6u);
}

// Runs every test above once for each type and ends its name in IDT or CDX.
INSTANTIATE_TEST_SUITE_P(TableTypes, IceOrderTest, ::testing::Values(ICE_IDT, ICE_CDX),
                         [](const auto& info) { return info.param == ICE_IDT ? "IDT" : "CDX"; });

}  // namespace
}  // namespace qz
