// Tables through the engine's functions: creation, fields, appends and writes, the natural order,
// deletes, and which call answers which code.
#include "platform/ice/Ice.h"
#include "tests/platform_ice/IceTestText.h"
#include "platform/rtl/Files.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>

namespace qz {
namespace {

// Drives tables through the engine's function interface and checks stored bytes, positions, locks,
// transactions and result codes. The fixture holds just a scratch folder and a connection; each
// test makes its own tables with Create, mostly of type IDT. A change takes several calls: an
// append or a move picks the record, field setters fill its buffer, and IsamWriteRecord stores it
// or IsamCancelUpdate drops it. The tests then look at the result as field text, as raw bytes,
// through a second handle or as the record numbers that Walk collects.
class IceTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(IsamConnect(dir.Path().c_str(), &conn), ICE_SUCCESS); }
  void TearDown() override { EXPECT_EQ(IsamDisconnect(conn), ICE_SUCCESS); }

  // Returns the table open, so a test that wants to open it afresh or exclusively has to close it
  // first. The name is taken relative to the scratch folder and needs no extension.
  ICEHANDLE Create(const char* name, const char* fields, UNSIGNED16 type = ICE_IDT) {
    ICEHANDLE t = 0;
    EXPECT_EQ(IsamCreateTable71(conn, (dir / name).c_str(), nullptr, type, ICE_ANSI, ICE_PROPRIETARY_LOCKING,
                                ICE_CHECKRIGHTS, 0, fields, 0, &t),
              ICE_SUCCESS)
        << LastErrorText();
    return t;
  }

  // Needs a field called NAME. The new record stays current after the write, so callers can read
  // its fields without moving.
  void AppendName(ICEHANDLE t, const char* name) {
    ASSERT_EQ(IsamAppendRecord(t), ICE_SUCCESS);
    ASSERT_EQ(IsamSetField(t, "NAME", name, static_cast<UNSIGNED32>(std::strlen(name))), ICE_SUCCESS);
    ASSERT_EQ(IsamWriteRecord(t), ICE_SUCCESS) << LastErrorText();
  }

  // Char values keep their padding, so "a" in a field of 4 is compared as "a   ".
  AnsiString Field(ICEHANDLE t, ICEFIELD f) {
    char buf[256];
    UNSIGNED32 len = sizeof buf;
    EXPECT_EQ(IsamGetField(t, f, buf, &len), ICE_SUCCESS) << LastErrorText();
    return AnsiString(buf, len);
  }

  // Asks the engine and does not compare texts, because the empty form differs by column type and
  // table type.
  bool Empty(ICEHANDLE t, ICEFIELD f) {
    UNSIGNED16 empty = 0;
    EXPECT_EQ(IsamIsEmpty(t, f, &empty), ICE_SUCCESS);
    return empty == ICE_TRUE;
  }

  // Record numbers met walking forward from the top.
  std::vector<UNSIGNED32> Walk(ICEHANDLE t) {
    std::vector<UNSIGNED32> r;
    UNSIGNED16 eof = 0;
    // Deleted records are passed over, so gaps in the numbers show deletes. The handle is left
    // past the last record.
    for (IsamGotoTop(t); IsamAtEOF(t, &eof) == ICE_SUCCESS && !eof; IsamSkip(t, 1)) {
      UNSIGNED32 n = 0;
      IsamGetRecordNum(t, 2, &n);
      r.push_back(n);
    }
    return r;
  }

  ScratchFolder dir;
  ICEHANDLE conn = 0;
};

TEST_F(IceTableTest, CreatedTableReportsItsFieldsAndLayout) {
  ICEHANDLE t = Create("PARTLIST", "NAME,Char,20;COUNT,Integer;PRICE,Double,2;MEMO,Memo;");
  UNSIGNED16 n = 0, type = 0;
  ASSERT_EQ(IsamGetNumFields(t, &n), ICE_SUCCESS);
  EXPECT_EQ(n, 4);
  char name[129];
  UNSIGNED16 len = sizeof name;
  ASSERT_EQ(IsamGetFieldName(t, 3, name, &len), ICE_SUCCESS);
  EXPECT_STREQ(name, "PRICE");
  // The length comes back without the closing zero, although the buffer size passed in counts it.
  EXPECT_EQ(len, 5);
  ASSERT_EQ(IsamGetFieldType(t, "count", &type), ICE_SUCCESS);
  EXPECT_EQ(type, ICE_INTEGER);
  UNSIGNED32 offset = 0, reclen = 0, options = 0;
  ASSERT_EQ(IsamGetFieldOffset(t, 4, &offset), ICE_SUCCESS);
  // MEMO starts after 20 + 4 + 8 bytes. It takes 4 bytes in the record itself, which makes the
  // record 36 bytes long.
  EXPECT_EQ(offset, 32u);
  ASSERT_EQ(IsamGetRecordLength(t, &reclen), ICE_SUCCESS);
  EXPECT_EQ(reclen, 36u);
  ASSERT_EQ(IsamGetTableOpenOptions(t, &options), ICE_SUCCESS);
  EXPECT_EQ(options, 32u | 64u);
  // The extension was added from the table type.
  EXPECT_TRUE(FileExists(dir / "PARTLIST.idt"));
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
}

TEST_F(IceTableTest, NamesTakeBackslashesAndIgnoreCase) {
  EXPECT_EQ(IsamCloseTable(Create("PARTLIST", "NAME,Char,4")), ICE_SUCCESS);
  AnsiString windowsName = dir / "partlist.IDT";
  // Turns every separator of the full path round, so the folders have to be found this way too,
  // not just the file name.
  for (char& c : windowsName)
    if (c == '/') c = '\\';
  ICEHANDLE t = 0;
  ASSERT_EQ(IsamOpenTable(conn, windowsName.c_str(), nullptr, ICE_IDT, ICE_ANSI, 1, 1, 0, &t), ICE_SUCCESS)
      << LastErrorText();
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
}

TEST_F(IceTableTest, WrittenRecordReadsBackRawAndAsText) {
  ICEHANDLE t = Create("T", "NAME,Char,6;COUNT,Integer;DAY,Date;OK,Logical;PRICE,Double,2;NOTE,Memo");
  ASSERT_EQ(IsamAppendRecord(t), ICE_SUCCESS);
  ASSERT_EQ(IsamSetField(t, "NAME", "Rohr", 4), ICE_SUCCESS);
  ASSERT_EQ(IsamSetField(t, "COUNT", "42", 2), ICE_SUCCESS);
  ASSERT_EQ(IsamSetField(t, "DAY", "20000101", 8), ICE_SUCCESS);
  ASSERT_EQ(IsamSetField(t, "OK", "T", 1), ICE_SUCCESS);
  ASSERT_EQ(IsamSetField(t, "PRICE", "12,5", 4), ICE_SUCCESS);
  ASSERT_EQ(IsamSetField(t, "NOTE", "long text", 9), ICE_SUCCESS);
  ASSERT_EQ(IsamWriteRecord(t), ICE_SUCCESS) << LastErrorText();
  ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);

  // Opened again so that the values are read from the stored table and not from the buffer they
  // were set in.
  ASSERT_EQ(IsamOpenTable(conn, (dir / "T").c_str(), nullptr, ICE_IDT, ICE_ANSI, 1, 1, 0, &t), ICE_SUCCESS);
  ASSERT_EQ(IsamGotoTop(t), ICE_SUCCESS);
  char raw[64];
  UNSIGNED32 len = sizeof raw;
  ASSERT_EQ(IsamGetRecord(t, raw, &len), ICE_SUCCESS);
  // With these lengths the fields start at 0, 6, 10, 14, 15 and 23, the offsets used below.
  ASSERT_EQ(len, 6u + 4 + 4 + 1 + 8 + 4);
  EXPECT_EQ(std::string(raw, 6), "Rohr  ");
  Integer count = 0, day = 0, memo = 0;
  // Copied with memcpy because offsets such as 6 and 23 are not aligned for a 32-bit read.
  std::memcpy(&count, raw + 6, 4);
  std::memcpy(&day, raw + 10, 4);
  std::memcpy(&memo, raw + 23, 4);
  EXPECT_EQ(count, 42);
  EXPECT_EQ(day, 2451545);
  EXPECT_EQ(raw[14], 'T');
  // The record does not hold the memo's text or length: the raw field reads -1 although the note
  // has nine characters.
  EXPECT_EQ(memo, -1);
  // Set as "12,5" with a comma; read back with a point and the two decimals of the field.
  EXPECT_EQ(Field(t, "PRICE"), "12.50");
  EXPECT_EQ(Field(t, "NOTE"), "long text");
  EXPECT_EQ(Field(t, 1), "Rohr  ");
  UNSIGNED32 memoLength = 0;
  ASSERT_EQ(IsamGetMemoLength(t, "NOTE", &memoLength), ICE_SUCCESS);
  EXPECT_EQ(memoLength, 9u);
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
}

TEST_F(IceTableTest, OemTablesHoldCodePage850AndConvertFieldTexts) {
  ICEHANDLE t = 0;
  ASSERT_EQ(IsamCreateTable71(conn, (dir / "OEM").c_str(), nullptr, ICE_CDX, ICE_OEM, 1, 1, 0, "NAME,Char,6;NOTE,Memo", 0, &t),
            ICE_SUCCESS);
  ASSERT_EQ(IsamAppendRecord(t), ICE_SUCCESS);
  ASSERT_EQ(IsamSetField(t, "NAME", "M\xFCller", 6), ICE_SUCCESS);  // Windows-1252 in
  ASSERT_EQ(IsamSetField(t, "NOTE", "Gr\xFC\xDF", 4), ICE_SUCCESS);
  ASSERT_EQ(IsamWriteRecord(t), ICE_SUCCESS);
  char raw[16];
  UNSIGNED32 len = sizeof raw;
  // IsamGetRecord gives the stored bytes without converting them, which makes the code page in the
  // table visible. IsamGetField converts them back, for the memo as well.
  ASSERT_EQ(IsamGetRecord(t, raw, &len), ICE_SUCCESS);
  EXPECT_EQ(std::string(raw, 6), "M\x81ller");  // code page 850 stored
  EXPECT_EQ(Field(t, "NAME"), "M\xFCller");
  EXPECT_EQ(Field(t, "NOTE"), "Gr\xFC\xDF");
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
}

TEST_F(IceTableTest, NewRecordHoldsTheEmptyEncodingsOfItsFamily) {
  struct {
    UNSIGNED16 type;
    const char* fields;
    std::string raw;
  } cases[] = {
      {ICE_IDT, "C,Char,2;I,Integer;L,Logical;A,AutoInc",
       std::string("\0\0\0\0\0\x80 \x01\0\0\0", 11)},
      {ICE_CDX, "C,Char,2;I,Integer;L,Logical;D,Date", std::string("  \0\0\0\0         ", 15)},
  };
  for (const auto& c : cases) {
    ICEHANDLE t = Create(c.type == ICE_IDT ? "E" : "E2", c.fields, c.type);
    ASSERT_EQ(IsamAppendRecord(t), ICE_SUCCESS);
    ASSERT_EQ(IsamWriteRecord(t), ICE_SUCCESS);
    char raw[32];
    UNSIGNED32 len = sizeof raw;
    ASSERT_EQ(IsamGetRecord(t, raw, &len), ICE_SUCCESS);
    EXPECT_EQ(std::string(raw, len), c.raw) << c.fields;
    EXPECT_TRUE(Empty(t, "C"));
    EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
  }
}

TEST_F(IceTableTest, AutoIncrementNumbersAppendsAndIsNeverWritten) {
  ICEHANDLE t = Create("A", "ID,AutoInc;NAME,Char,4");
  AppendName(t, "a");
  AppendName(t, "b");
  EXPECT_EQ(Field(t, "ID"), "2");
  const Integer other = 99;
  // Setting the field is accepted and so is the write, but the number stays 2. Callers get no
  // error to tell them that the value was ignored.
  EXPECT_EQ(IsamSetFieldRaw(t, "ID", reinterpret_cast<const char*>(&other), 4), ICE_SUCCESS);
  EXPECT_EQ(IsamWriteRecord(t), ICE_SUCCESS);
  EXPECT_EQ(Field(t, "ID"), "2");
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
}

TEST_F(IceTableTest, NaturalOrderWalksAndStopsAtBothEnds) {
  ICEHANDLE t = Create("N", "NAME,Char,4");
  UNSIGNED16 eof = 0, bof = 0;
  // Going to the top of an empty table is a success; both end flags are set instead.
  ASSERT_EQ(IsamGotoTop(t), ICE_SUCCESS);
  IsamAtEOF(t, &eof);
  IsamAtBOF(t, &bof);
  EXPECT_TRUE(eof && bof);
  for (const char* n : {"a", "b", "c"}) AppendName(t, n);
  EXPECT_EQ(Walk(t), (std::vector<UNSIGNED32>{1, 2, 3}));

  ASSERT_EQ(IsamGotoBottom(t), ICE_SUCCESS);
  EXPECT_EQ(Field(t, "NAME"), "c   ");
  // One step past the last record is a position of its own: it has no current record, and one step
  // back from it lands on the last record again.
  ASSERT_EQ(IsamSkip(t, 1), ICE_SUCCESS);
  IsamAtEOF(t, &eof);
  EXPECT_TRUE(eof);
  char raw[8];
  UNSIGNED32 len = sizeof raw;
  EXPECT_EQ(IsamGetRecord(t, raw, &len), ICE_NO_CURRENT_RECORD);
  ASSERT_EQ(IsamSkip(t, -1), ICE_SUCCESS);
  EXPECT_EQ(Field(t, "NAME"), "c   ");
  ASSERT_EQ(IsamGotoTop(t), ICE_SUCCESS);
  // The front end behaves differently: the flag is set, but the first record stays current and
  // readable.
  ASSERT_EQ(IsamSkip(t, -1), ICE_SUCCESS);
  IsamAtBOF(t, &bof);
  EXPECT_TRUE(bof);
  EXPECT_EQ(Field(t, "NAME"), "a   ");
  ASSERT_EQ(IsamGotoBOF(t), ICE_SUCCESS);
  // After IsamGotoBOF the position is before record 1, so two steps reach "b" and not "c".
  ASSERT_EQ(IsamSkip(t, 2), ICE_SUCCESS);
  EXPECT_EQ(Field(t, "NAME"), "b   ");
  EXPECT_EQ(IsamGotoRecord(t, 3), ICE_SUCCESS);
  EXPECT_EQ(Field(t, "NAME"), "c   ");
  EXPECT_EQ(IsamGotoRecord(t, 9), ICE_RECORD_NOT_FOUND);
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
}

TEST_F(IceTableTest, DeletesRemoveOnIdtAndFlagOnCdxAndNumbersAreNotReused) {
  // Both families must look the same from outside: the walk gives 1, 2, 4 and the count is 3,
  // whether record 3 was removed or only flagged. Its number is not given out again even though it
  // was the last.
  for (UNSIGNED16 type : {ICE_IDT, ICE_CDX}) {
    ICEHANDLE t = Create(type == ICE_IDT ? "D" : "D2", "NAME,Char,4", type);
    for (const char* n : {"a", "b", "c"}) AppendName(t, n);
    ASSERT_EQ(IsamGotoRecord(t, 3), ICE_SUCCESS);
    ASSERT_EQ(IsamDeleteRecord(t), ICE_SUCCESS);
    ASSERT_EQ(IsamWriteRecord(t), ICE_SUCCESS);
    if (type == ICE_CDX) {
      UNSIGNED16 deleted = 0;
      // The flagged record is still the current one after the delete, so its state can be asked
      // for.
      ASSERT_EQ(IsamIsRecordDeleted(t, &deleted), ICE_SUCCESS);
      EXPECT_TRUE(deleted);
    }
    AppendName(t, "d");
    EXPECT_EQ(Walk(t), (std::vector<UNSIGNED32>{1, 2, 4}));
    UNSIGNED32 count = 0;
    ASSERT_EQ(IsamGetRecordCount(t, ICE_IGNOREFILTERS, &count), ICE_SUCCESS);
    // Ignoring filters does not bring the flagged record back into the count.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
  }
}

TEST_F(IceTableTest, CancelledAppendLeavesNoRecordAndFailedWriteLeavesTheRecord) {
  ICEHANDLE t = Create("C", "NAME,Char,4;N,Num,4,0", ICE_CDX);
  AppendName(t, "a");
  ASSERT_EQ(IsamAppendRecord(t), ICE_SUCCESS);
  ASSERT_EQ(IsamCancelUpdate(t), ICE_SUCCESS);
  // The first cancel has already dropped the append, so there is nothing left to cancel.
  EXPECT_EQ(IsamCancelUpdate(t), ICE_NO_PENDING_UPDATE);
  EXPECT_EQ(Walk(t), (std::vector<UNSIGNED32>{1}));

  ASSERT_EQ(IsamGotoTop(t), ICE_SUCCESS);
  // Three ways to be refused: raw bytes that are no number, raw bytes shorter than the field's
  // four, and a text that is no number. None of them may leave anything in the buffer, so the
  // write that follows succeeds and N is still empty.
  EXPECT_EQ(IsamSetFieldRaw(t, "N", "1x 4", 4), ICE_INVALID_ARGUMENT);
  EXPECT_EQ(IsamSetFieldRaw(t, "N", "12", 2), ICE_INSUFFICIENT_BUFFER);
  EXPECT_EQ(IsamSetField(t, "N", "abc", 3), ICE_INVALID_ARGUMENT);
  ASSERT_EQ(IsamWriteRecord(t), ICE_SUCCESS);
  EXPECT_TRUE(Empty(t, "N"));
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
}

// A full disk, as a file size limit: the write fails with the engine's code and the stored record stays.
TEST_F(IceTableTest, FullDiskFailsTheWriteAndLeavesTheRecord) {
  ICEHANDLE t = Create("F", "NAME,Char,4;NOTE,Memo");
  AppendName(t, "a");
  ASSERT_EQ(IsamGotoTop(t), ICE_SUCCESS);
  // A memo of 1 MiB against a limit of 256 KiB makes sure that the write cannot fit.
  const std::string big(1 << 20, 'x');
  ASSERT_EQ(IsamSetField(t, "NAME", "b", 1), ICE_SUCCESS);
  ASSERT_EQ(IsamSetField(t, "NOTE", big.data(), static_cast<UNSIGNED32>(big.size())), ICE_SUCCESS);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write call fail with an error that the engine can report.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, because a process without privileges could not raise the hard
  // limit again.
  small.rlim_cur = 256 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result and its text are kept, and limit and handler are put back before anything is
  // checked. An ASSERT in between would leave the test with the small limit still in force for the
  // whole process.
  const ICERESULT written = IsamWriteRecord(t);
  const AnsiString text = LastErrorText();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(written, ICE_WRITE_FAILED) << text;
  EXPECT_NE(text.find("Error 5060:"), AnsiString::npos) << text;
  IsamCancelUpdate(t);
  // Reads the record from the table again, so the checks below see what is stored and not what was
  // set. The name has to be the old one too, although only the memo was too big.
  ASSERT_EQ(IsamRefreshRecord(t), ICE_SUCCESS) << LastErrorText();
  EXPECT_EQ(Field(t, "NAME"), "a   ");
  EXPECT_TRUE(Empty(t, "NOTE"));
  ASSERT_EQ(IsamSetField(t, "NAME", "c", 1), ICE_SUCCESS);  // the table works on
  EXPECT_EQ(IsamWriteRecord(t), ICE_SUCCESS) << LastErrorText();
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
}

TEST_F(IceTableTest, RecordChecksumFollowsTheStoredRecord) {
  ICEHANDLE t = Create("K", "NAME,Char,4");
  AppendName(t, "a");
  UNSIGNED32 before = 0, after = 0, again = 0;
  ASSERT_EQ(IsamGetRecordCRC(t, &before, 0), ICE_SUCCESS);
  ICEHANDLE other = 0;
  ASSERT_EQ(IsamOpenTable(conn, (dir / "K").c_str(), nullptr, ICE_IDT, ICE_ANSI, 1, 1, 0, &other), ICE_SUCCESS);
  ASSERT_EQ(IsamGotoTop(other), ICE_SUCCESS);
  ASSERT_EQ(IsamSetField(other, "NAME", "b", 1), ICE_SUCCESS);
  ASSERT_EQ(IsamWriteRecord(other), ICE_SUCCESS);
  // This handle has neither moved nor refreshed since the first checksum, yet the value changes:
  // it is computed from the stored record, not from the handle's own copy.
  ASSERT_EQ(IsamGetRecordCRC(t, &after, 0), ICE_SUCCESS);
  EXPECT_NE(before, after);
  ASSERT_EQ(IsamGetRecordCRC(other, &again, 0), ICE_SUCCESS);
  EXPECT_EQ(after, again);
  EXPECT_EQ(IsamCloseTable(other), ICE_SUCCESS);
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
}

// Locks belong to a table handle, not to the connection: a and b share one connection and still
// shut each other out.
TEST_F(IceTableTest, RecordLocksConflictBetweenHandlesAndGuardWrites) {
  ICEHANDLE a = Create("L", "NAME,Char,4");
  AppendName(a, "a");
  ICEHANDLE b = 0;
  ASSERT_EQ(IsamOpenTable(conn, (dir / "L").c_str(), nullptr, ICE_IDT, ICE_ANSI, 1, 1, 0, &b), ICE_SUCCESS);
  ASSERT_EQ(IsamGotoTop(b), ICE_SUCCESS);
  ASSERT_EQ(IsamLockRecord(a, 1), ICE_SUCCESS);
  ASSERT_EQ(IsamLockRecord(a, 0), ICE_SUCCESS);  // again, as the current record
  EXPECT_EQ(IsamLockRecord(b, 1), ICE_LOCK_CONFLICT);
  // Changing the buffer is allowed without the lock; the conflict comes at the write. The change
  // stays pending until it is cancelled.
  ASSERT_EQ(IsamSetField(b, "NAME", "b", 1), ICE_SUCCESS);
  EXPECT_EQ(IsamWriteRecord(b), ICE_LOCK_CONFLICT);
  EXPECT_EQ(IsamDeleteRecord(b), ICE_LOCK_CONFLICT);
  ASSERT_EQ(IsamCancelUpdate(b), ICE_SUCCESS);
  EXPECT_EQ(Field(b, "NAME"), "a   ");
  UNSIGNED16 locked = 0;
  ASSERT_EQ(IsamIsRecordLocked(a, 1, &locked), ICE_SUCCESS);
  EXPECT_TRUE(locked);

  ASSERT_EQ(IsamSetField(a, "NAME", "c", 1), ICE_SUCCESS);
  ASSERT_EQ(IsamWriteRecord(a), ICE_SUCCESS);
  // One unlock is enough although the record was locked twice, so locks are not counted.
  ASSERT_EQ(IsamUnlockRecord(a, 1), ICE_SUCCESS);
  ASSERT_EQ(IsamLockRecord(b, 1), ICE_SUCCESS);
  // Locking does not reload the record; without the refresh b could go on showing the name it read
  // earlier.
  ASSERT_EQ(IsamRefreshRecord(b), ICE_SUCCESS);
  EXPECT_EQ(Field(b, "NAME"), "c   ");
  EXPECT_EQ(IsamCloseTable(b), ICE_SUCCESS);  // closing frees the handle's locks
  EXPECT_EQ(IsamLockRecord(a, 1), ICE_SUCCESS);
  EXPECT_EQ(IsamCloseTable(a), ICE_SUCCESS);
}

TEST_F(IceTableTest, ExclusiveOpenExcludesEveryOtherOpener) {
  EXPECT_EQ(IsamCloseTable(Create("X", "NAME,Char,4")), ICE_SUCCESS);
  const AnsiString name = dir / "X";
  ICEHANDLE shared = 0, alone = 0;
  ASSERT_EQ(IsamOpenTable(conn, name.c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, &shared), ICE_SUCCESS);
  // Exclusive works in both directions: it is refused while somebody has the table open, and once
  // granted it refuses shared openers, even on the same connection.
  EXPECT_EQ(IsamOpenTable(conn, name.c_str(), nullptr, ICE_IDT, 1, 1, 1, ICE_EXCLUSIVE, &alone), ICE_TABLE_IN_USE);
  ASSERT_EQ(IsamCloseTable(shared), ICE_SUCCESS);
  ASSERT_EQ(IsamOpenTable(conn, name.c_str(), nullptr, ICE_IDT, 1, 1, 1, ICE_EXCLUSIVE, &alone), ICE_SUCCESS);
  EXPECT_EQ(IsamOpenTable(conn, name.c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, &shared), ICE_TABLE_IN_USE);
  AppendName(alone, "a");
  // Record locks can still be taken on a table that is open exclusively, so callers need no
  // special case.
  ASSERT_EQ(IsamLockRecord(alone, 1), ICE_SUCCESS);
  EXPECT_EQ(IsamCloseTable(alone), ICE_SUCCESS);
}

TEST_F(IceTableTest, TransactionSpansEveryTableOfTheConnection) {
  ICEHANDLE a = Create("TA", "NAME,Char,4");
  ICEHANDLE b = Create("TB", "NAME,Char,4");
  ASSERT_EQ(IsamBeginTransaction(conn), ICE_SUCCESS);
  // Transactions do not nest; a second begin fails and leaves the first one running.
  EXPECT_NE(IsamBeginTransaction(conn), ICE_SUCCESS);
  AppendName(a, "a");
  AppendName(b, "b");
  ASSERT_EQ(IsamAppendRecord(a), ICE_SUCCESS);  // still pending when the rollback comes
  ASSERT_EQ(IsamRollbackTransaction(conn), ICE_SUCCESS);
  // The rollback takes back the written records of both tables as well as the append that was
  // never written. The handles stay open and usable.
  EXPECT_TRUE(Walk(a).empty());
  EXPECT_TRUE(Walk(b).empty());

  ASSERT_EQ(IsamBeginTransaction(conn), ICE_SUCCESS);
  AppendName(a, "a");
  AppendName(b, "b");
  UNSIGNED16 active = 0;
  ASSERT_EQ(IsamInTransaction(conn, &active), ICE_SUCCESS);
  EXPECT_TRUE(active);
  ASSERT_EQ(IsamCommitTransaction(conn), ICE_SUCCESS);
  // The commit before it ended the transaction, so there is none left to commit.
  EXPECT_EQ(IsamCommitTransaction(conn), ICE_INVALID_ARGUMENT);
  EXPECT_EQ(Walk(a).size(), 1u);
  EXPECT_EQ(Walk(b).size(), 1u);
  EXPECT_EQ(IsamCloseTable(a), ICE_SUCCESS);
  EXPECT_EQ(IsamCloseTable(b), ICE_SUCCESS);
}

TEST_F(IceTableTest, FailuresAnswerTheirCodesAndTexts) {
  ICEHANDLE t = 0;
  EXPECT_EQ(IsamOpenTable(conn, (dir / "MISSING").c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, &t), ICE_FILE_NOT_FOUND);
  EXPECT_NE(LastErrorText().find("Error 5004:"), AnsiString::npos);

  // The file has the right name and extension, so the refusal must come from its content.
  ScratchFolder::Write(dir / "TEXT.idt", "this is no table at all, only text");
  EXPECT_EQ(IsamOpenTable(conn, (dir / "TEXT").c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, &t), ICE_NOT_A_TABLE);

  t = Create("S", "NAME,Char,4");
  // An open table must not be replaced by a new one of the same name. No handle is wanted here,
  // hence the null pointer.
  EXPECT_EQ(IsamCreateTable71(conn, (dir / "S").c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, "A,Char,1", 0, nullptr),
            ICE_TABLE_IN_USE);
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
  EXPECT_EQ(IsamCloseTable(t), ICE_INVALID_HANDLE);
  UNSIGNED16 n = 0;
  EXPECT_EQ(IsamGetNumFields(t, &n), ICE_INVALID_HANDLE);
  // A valid handle of the wrong kind gets the same answer as a closed one: a connection is not a
  // table.
  EXPECT_EQ(IsamGetNumFields(conn, &n), ICE_INVALID_HANDLE);

  ICEHANDLE remote = 0;
  EXPECT_EQ(IsamConnect60("\\\\server\\data", ICE_REMOTE_SERVER, "", "", 0, &remote), ICE_SERVER_NOT_AVAILABLE);

  UNSIGNED32 code = 0;
  char small[4];
  UNSIGNED16 len = sizeof small;
  // Even when the text does not fit, the length needed is written back, so a caller can try again
  // with a larger buffer.
  EXPECT_EQ(IsamGetLastError(&code, small, &len), ICE_INSUFFICIENT_BUFFER);
  EXPECT_GT(len, 4);
}

TEST_F(IceTableTest, LocalServerAnswersItsNameTimeAndNoLinks) {
  char text[256];
  UNSIGNED16 length = sizeof text;
  // Zeroed and passed one byte short, so the name is terminated even if it fills the space.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  ASSERT_EQ(IsamGetServerName(conn, text, &length), ICE_SUCCESS);
  EXPECT_STREQ(text, host);

  // the server's date and time of day, read back as the connection class does
  length = sizeof text;
  UNSIGNED32 ms = 0;
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(IsamGetServerTime(conn, text, &length, &ms), ICE_SUCCESS);
  std::tm local{};
  localtime_r(&before, &local);
  // ms counts from local midnight. The clock was read just before the call, and two seconds are
  // allowed for the time between.
  EXPECT_NEAR(ms / 1000.0, local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 2.0);
  double julian = 0;
  ASSERT_EQ(IsamConvertDateToJulian(text, length, &julian), ICE_SUCCESS) << text;
  char day[9];
  std::strftime(day, sizeof day, "%Y%m%d", &local);
  UNSIGNED16 dayLength = sizeof text;
  ASSERT_EQ(IsamConvertJulianToString(julian, text, &dayLength), ICE_SUCCESS);
  EXPECT_STREQ(text, day);
  // Points, slashes and dashes each bring their own order of day, month and year; all four texts
  // are the same day, 2415019.
  for (const char* date : {"30.12.1899", "12/30/1899", "1899-12-30", "18991230"}) {
    ASSERT_EQ(IsamConvertDateToJulian(date, static_cast<UNSIGNED16>(std::strlen(date)), &julian), ICE_SUCCESS) << date;
    EXPECT_EQ(julian, 2415019) << date;
  }
  EXPECT_EQ(IsamConvertDateToJulian("31.02.2024", 10, &julian), ICE_INVALID_ARGUMENT);

  UNSIGNED16 links = 9;
  ASSERT_EQ(IsamGetNumActiveLinks(conn, &links), ICE_SUCCESS);
  EXPECT_EQ(links, 0);
  // Links are numbered from 1, and there are none, so 1 is already out of range.
  EXPECT_EQ(IsamGetActiveLinkInfo(conn, 1, text, &length), ICE_INVALID_ARGUMENT);
  EXPECT_EQ(IsamCloseCachedTables(conn), ICE_SUCCESS);
  EXPECT_EQ(IsamGetServerName(99999, text, &length), ICE_INVALID_HANDLE);
}

// Where no lock file can be made, the table opens with one in the temporary folder, and its locks work.
TEST_F(IceTableTest, ReadOnlyFolderOpensWithASpareLockFile) {
  const AnsiString ro = dir / "ro";
  ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
  ICEHANDLE t = Create("ro/R", "NAME,Char,4");
  AppendName(t, "a");
  ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);
  // Creating the table left a lock file behind. It has to go, or the child could use it and would
  // not need a spare one.
  ASSERT_TRUE(DeleteFile(ro + "/R.idt.lck"));
  ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
  // The child may run as another user, who has to be able to pass through the scratch folder to
  // reach the table.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // as a user that may not write the folder
    // Permission bits do not stop root, so the child gives up its rights. The group goes first,
    // because after setuid it could no longer be changed.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
    // The child makes its own connection and reports each failed step as an exit code, since a
    // gtest failure recorded in the child would never reach the parent.
    ICEHANDLE c = 0, r = 0, other = 0;
    if (IsamConnect(ro.c_str(), &c) != ICE_SUCCESS) _exit(1);
    if (IsamOpenTable(c, "R", nullptr, ICE_IDT, 1, 1, 1, ICE_READONLY, &r) != ICE_SUCCESS) _exit(2);
    // The shared handle r must keep out the exclusive open, which shows that the spare lock file
    // really is used for locking.
    if (IsamOpenTable(c, "R", nullptr, ICE_IDT, 1, 1, 1, ICE_EXCLUSIVE, &other) != ICE_TABLE_IN_USE) _exit(3);
    UNSIGNED16 eof = 1;
    if (IsamGotoTop(r) != ICE_SUCCESS || IsamAtEOF(r, &eof) != ICE_SUCCESS || eof) _exit(4);
    const int code = FileExists(ro + "/R.idt.lck") ? 5 : 0;
    IsamDisconnect(c);  // _exit runs no destructors
    // Leaves at once, so the child does not run the fixture's TearDown or the rest of the test
    // program.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Makes the folder writable again so that its content can be deleted.
  chmod(ro.c_str(), 0755);
}

TEST_F(IceTableTest, MissingOrUnwritableFolderRefusesCreation) {
  EXPECT_EQ(IsamCreateTable71(conn, (dir / "nofolder/X").c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, "A,Char,1", 0,
                              nullptr),
            ICE_FILE_NOT_FOUND);
  // Root ignores the folder's mode, so only the missing folder can be tested there.
  if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  const AnsiString ro = dir / "ro";
  ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
  EXPECT_NE(IsamCreateTable71(conn, (ro + "/X").c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, "A,Char,1", 0, nullptr),
            ICE_SUCCESS);
  // A refused creation must not leave a file behind.
  EXPECT_FALSE(FileExists(ro + "/X.idt"));
}

}  // namespace
}  // namespace qz
