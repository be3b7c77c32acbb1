/*
 * Checks the process-wide form hook with its lock, and the scale provider. Both hooks log their
 * number and the kind they were given into the shared list, which shows who was called and in what
 * order.
 */
#include "foundation/ui/FormHook.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

std::vector<std::pair<int, Integer>> calls;  // (hook number, kind)

void HookA(TForm*, Integer kind) { calls.emplace_back(1, kind); }
void HookB(TForm*, Integer kind) { calls.emplace_back(2, kind); }
Integer Scale150() { return 150; }

// The lock cannot be undone inside the process: the unlocked cases run first.
TEST(FormHook, AnnouncementsReachTheHookOnlyWhenSet) {
  calls.clear();
  ClearFormHook();
  NotifyFormCreated(nullptr, 1);
  EXPECT_TRUE(calls.empty());
  // Skipped when the hook is already locked, as SetFormHook would then have no effect.
  if (!IsFormHookLocked()) {
    SetFormHook(HookA);
    NotifyFormCreated(nullptr, 1);
    NotifyDialogCreated(nullptr, 0);
    NotifyAutoCorrectDialogCreated(nullptr, 7);
    EXPECT_EQ(calls, (std::vector<std::pair<int, Integer>>{{1, 1}, {1, 0}, {1, 7}}));
  }
}

TEST(FormHook, LockedHookCannotBeReplacedButCanBeCleared) {
  calls.clear();
  SetFormHookLocked(HookB);
  SetFormHook(HookA);
  EXPECT_TRUE(IsFormHookLocked());
  NotifyFormCreated(nullptr, 5);
  // The 2 shows that HookB is still in place and HookA was refused.
  EXPECT_EQ(calls, (std::vector<std::pair<int, Integer>>{{2, 5}}));
  ClearFormHook();
  NotifyFormCreated(nullptr, 6);
  // Clearing silences the hook but does not lift the lock.
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(IsFormHookLocked());
}

TEST(FormHook, ScalePercentDefaultsTo100) {
  SetScaleProvider(nullptr);
  EXPECT_EQ(ScalePercent(), 100);
  SetScaleProvider(Scale150);
  EXPECT_EQ(ScalePercent(), 150);
  SetScaleProvider(nullptr);
}

}  // namespace
}  // namespace qz
