// ISAM datasets of two processes on one table: a pessimistic edit locks the record against the other
// process, and under optimistic locking the second of two posts is refused with 5186.
#include "data/isam/IsamTable.h"
#include "platform/db/Fields.h"
#include "platform/ice/Ice.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace qz {
namespace {

// A dataset on the folder's COUNTERS with a connection of its own (nothing of SQLite crosses a fork).
struct Counters {
  Counters(const ScratchFolder& data, TIsamRecordLockingMode mode) {
    connection.SetConnectPath(data.Path());
    connection.LoginPrompt = false;
    table.SetIsamConnection(&connection);
    table.SetTableName("COUNTERS");
    table.IsamTableOptions().IsamRecordLockingMode = mode;
  }
  TIsamConnection connection{nullptr};
  TIsamTable table{nullptr};
};

// Runs the work in a child process and answers its exit code.
int InChild(const std::function<int()>& work) {
  const pid_t pid = fork();
  if (pid == 0) _exit(work());  // no destructors: the parent's objects are not the child's
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child's edit of record 1: 0 posted, 1 the lock conflict, 2 anything else.
int EditInChild(const ScratchFolder& data, TIsamRecordLockingMode mode) {
  return InChild([&] {
    Counters other(data, mode);
    try {
      other.table.Open();
      other.table.Edit();
      other.table.FieldByName("N")->SetAsInteger(other.table.FieldByName("N")->AsInteger() + 10);
      other.table.Post();
      return 0;
    } catch (const EISAMDatabaseError& e) {
      return e.ACEErrorCode == ICE_LOCK_CONFLICT ? 1 : 2;
    }
  });
}

class IsamLockE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TIsamTable t(nullptr);
    t.SetDatabaseName(data.Path());
    t.SetTableName("COUNTERS");
    t.FieldDefs()->Add("N", ftInteger);
    t.CreateTable();
    t.Open();
    t.AppendRecord({Variant(1)});
    t.Close();
  }
  ScratchFolder data;
};

TEST_F(IsamLockE2E, PessimisticEditLocksTheRecordForOtherProcesses) {
  Counters mine(data, lmPessimistic);
  mine.table.Open();
  mine.table.Edit();
  EXPECT_EQ(EditInChild(data, lmPessimistic), 1);
  mine.table.FieldByName("N")->SetAsInteger(2);
  mine.table.Post();
  EXPECT_EQ(EditInChild(data, lmPessimistic), 0);
  mine.table.Refresh();
  EXPECT_EQ(mine.table.FieldByName("N")->AsInteger(), 12);
}

TEST_F(IsamLockE2E, OptimisticSecondPostIsRefused) {
  Counters mine(data, lmOptimistic);
  mine.table.Open();
  mine.table.Edit();
  EXPECT_EQ(EditInChild(data, lmOptimistic), 0);  // nothing is locked while editing: the other posts first
  mine.table.FieldByName("N")->SetAsInteger(5);
  try {
    mine.table.Post();
    FAIL();
  } catch (const EISAMDatabaseError& e) {
    EXPECT_EQ(e.ACEErrorCode, ISAM_RECORD_CHANGED);
    EXPECT_EQ(e.Message(), "Record was changed by another user.");
  }
  mine.table.Cancel();
  EXPECT_EQ(mine.table.FieldByName("N")->AsInteger(), 11);
  EXPECT_EQ(EditInChild(data, lmPessimistic), 0);  // the refused post left the record unlocked
}

}  // namespace
}  // namespace qz
