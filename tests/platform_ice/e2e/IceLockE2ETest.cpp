// Record locks across processes: concurrent counters lose nothing, exclusive opens are refused while
// another process has the table open, and a killed process frees its locks.
#include "platform/ice/Ice.h"
#include "platform/rtl/Files.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qz {
namespace {

// Forks processes that share one scratch table, so record locks and open modes are tested between
// processes and not just between handles. The fixture fills the table with zeroed counters and
// closes it before a test forks. Children report back through exit codes or a pipe byte, and the
// parent then checks sums, conflicts and refused opens through a connection of its own.
constexpr int kRecords = 100;
constexpr int kProcesses = 8;
constexpr int kRaises = 1000;  // per process, spread over the records (each raise is one committed write)

// A process's own connection: SQLite objects are never used across a fork.
ICEHANDLE OwnConnection() {
  // fork copies these statics into the child, where owner still holds the parent's pid. The
  // mismatch with getpid() makes the child connect anew and leave the inherited handle alone.
  static pid_t owner = 0;
  static ICEHANDLE connection = 0;
  if (owner != getpid()) {
    owner = getpid();
    IsamConnect("", &connection);
  }
  return connection;
}

ICEHANDLE Open(const AnsiString& name, UNSIGNED32 options = 0) {
  ICEHANDLE t = 0;
  if (IsamOpenTable(OwnConnection(), name.c_str(), nullptr, ICE_IDT, ICE_ANSI, 1, 1, options, &t) != ICE_SUCCESS) return 0;
  return t;
}

Integer Counter(ICEHANDLE t) {
  char buf[32];
  UNSIGNED32 len = sizeof buf;
  if (IsamGetField(t, "N", buf, &len) != ICE_SUCCESS) return -1;
  return std::atoi(buf);
}

// One process's work: lock, read again, raise, write, unlock; a conflict tries again.
int RaiseCounters(const AnsiString& name, int seed) {
  ICEHANDLE t = Open(name);
  if (!t) return 1;
  for (int i = 0; i < kRaises; ++i) {
    // 7 and 100 share no factor, so 1000 steps visit each record ten times; the seed shifts the
    // start. Seed 0 goes to records 1, 8, 15 while seed 7 begins at 8, so processes meet on the
    // same records. The + 1 is there because record numbers start at 1.
    const UNSIGNED32 recno = static_cast<UNSIGNED32>((i * 7 + seed) % kRecords + 1);
    if (IsamGotoRecord(t, recno) != ICE_SUCCESS) return 2;
    ICERESULT rc;
    while ((rc = IsamLockRecord(t, recno)) == ICE_LOCK_CONFLICT) usleep(100);
    // The record read by the goto may be stale once the lock is granted. Without the refresh two
    // processes could both read 4 and both write 5, losing a raise.
    if (rc != ICE_SUCCESS || IsamRefreshRecord(t) != ICE_SUCCESS) return 3;
    const std::string next = std::to_string(Counter(t) + 1);
    if (IsamSetField(t, "N", next.c_str(), static_cast<UNSIGNED32>(next.size())) != ICE_SUCCESS) return 4;
    if (IsamWriteRecord(t) != ICE_SUCCESS || IsamUnlockRecord(t, recno) != ICE_SUCCESS) return 5;
  }
  return IsamCloseTable(t) == ICE_SUCCESS ? 0 : 6;
}

class IceLockE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    name = dir / "COUNTERS";
    ICEHANDLE t = 0;
    ASSERT_EQ(IsamCreateTable71(0, name.c_str(), nullptr, ICE_IDT, 1, 1, 1, 0, "N,Integer", 0, &t), ICE_SUCCESS);
    for (int i = 0; i < kRecords; ++i) {
      ASSERT_EQ(IsamAppendRecord(t), ICE_SUCCESS);
      ASSERT_EQ(IsamSetField(t, "N", "0", 1), ICE_SUCCESS);
      ASSERT_EQ(IsamWriteRecord(t), ICE_SUCCESS);
    }
    ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);
  }

  ScratchFolder dir{ScratchFolder::InMemory};
  AnsiString name;
};

TEST_F(IceLockE2E, EightProcessesRaisingCountersLoseNothing) {
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int rc = RaiseCounters(name, p);
      IsamDisconnect(OwnConnection());  // _exit runs no destructors
      // Leaving here also keeps the child from running the rest of the test and its copy of the
      // fixture's cleanup.
      _exit(rc);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ICEHANDLE t = Open(name);
  ASSERT_NE(t, 0u);
  long total = 0;
  UNSIGNED16 eof = 0;
  for (IsamGotoTop(t); IsamAtEOF(t, &eof) == ICE_SUCCESS && !eof; IsamSkip(t, 1)) total += Counter(t);
  // 8 * 1000 = 8000, or 80 per record; a lost update would leave the sum lower.
  EXPECT_EQ(total, long(kProcesses) * kRaises);
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
}

TEST_F(IceLockE2E, KilledHolderFreesItsLockAndOpenersBlockExclusiveOpens) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ICEHANDLE t = Open(name);
    const bool ok = t && IsamLockRecord(t, 5) == ICE_SUCCESS;
    // Sent even when the lock fails, so the parent's read returns and the test stops there rather
    // than wait.
    const char c = ok ? '1' : '0';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  ICEHANDLE t = Open(name);
  ASSERT_NE(t, 0u);
  EXPECT_EQ(IsamLockRecord(t, 5), ICE_LOCK_CONFLICT);
  EXPECT_EQ(Open(name, ICE_EXCLUSIVE), 0u);
  ICEHANDLE folder = 0, stmt = 0, cursor = 0;
  ASSERT_EQ(IsamConnect(dir.Path().c_str(), &folder), ICE_SUCCESS);
  ASSERT_EQ(IsamCreateSQLStatement(folder, &stmt), ICE_SUCCESS);
  EXPECT_EQ(IsamExecuteSQLDirect(stmt, "UPDATE COUNTERS SET N = N + 1", &cursor), ICE_LOCK_CONFLICT);  // 5 is held
  ASSERT_EQ(IsamDisconnect(folder), ICE_SUCCESS);
  ASSERT_EQ(IsamGotoRecord(t, 6), ICE_SUCCESS);
  EXPECT_EQ(Counter(t), 0);  // nothing changed
  // With the parent's handle gone, the child's is the one left to refuse the exclusive open.
  ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);
  EXPECT_EQ(Open(name, ICE_EXCLUSIVE), 0u);  // the other process still has it open

  kill(pid, SIGKILL);
  // kill can return before the process is gone; waiting for its end makes sure the kernel has
  // closed its files before the table is opened again.
  waitpid(pid, nullptr, 0);
  // The killed process could not remove its connection's scratch database.
  std::system(("rm -f '" + GetTempDir() + "ice-" + std::to_string(pid) + "-'*").c_str());
  t = Open(name);
  ASSERT_NE(t, 0u);
  EXPECT_EQ(IsamLockRecord(t, 5), ICE_SUCCESS);
  ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);
  t = Open(name, ICE_EXCLUSIVE);
  EXPECT_NE(t, 0u);
  EXPECT_EQ(IsamCloseTable(t), ICE_SUCCESS);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace qz
