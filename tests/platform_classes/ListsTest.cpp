/*
 * Exercises the pointer lists: TList for order, growth and error texts, TObjectList for ownership,
 * and TThreadList for its duplicate rule. Most cases store small integers cast to pointers, which
 * are compared but not dereferenced. Ownership is observed through a counter in the destructor of
 * a test object.
 */
#include "platform/classes/Lists.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

Pointer P(std::intptr_t v) { return reinterpret_cast<Pointer>(v); }

TEST(Lists, OperationsKeepOrderAndCapacityGrowsByTheClassLibrarysSteps) {
  TList list;
  std::vector<int> capacities;
  for (int i = 1; i <= 70; ++i) {
    list.Add(P(i));
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // The steps are 4 up to a capacity of 12 and 16 after that. The 61st item lifts 60 to 76, which
  // then holds all 70.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76}));
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
  for (int i = 1; i <= 5; ++i) list.Add(P(i));
  list.Insert(0, P(9));       // 9 1 2 3 4 5
  list.Delete(2);             // 9 1 3 4 5
  // Remove returns the index the item had before it was taken out, or -1 if it is absent.
  EXPECT_EQ(list.Remove(P(4)), 3);  // 9 1 3 5
  EXPECT_EQ(list.Remove(P(4)), -1);
  list.Exchange(0, 3);        // 5 1 3 9
  list.Move(0, 2);            // 1 3 5 9
  list.Add(nullptr);
  list.Pack();
  EXPECT_EQ(list.Extract(P(3)), P(3));
  EXPECT_EQ(list.Extract(P(3)), nullptr);
  EXPECT_EQ(list.List(), (std::vector<Pointer>{P(1), P(5), P(9)}));
  EXPECT_EQ(list.First(), P(1));
  EXPECT_EQ(list.Last(), P(9));
}

TEST(Lists, IndexErrorsCarryTheGermanTextAndTheIndex) {
  TList list;
  list.Add(P(1));
  struct Case {
    std::function<void()> op;
    const char* message;
  };
  // The list holds one item, so Get(1) is just past the end and SetCapacity(0) would fall below
  // the count. The literal is split after \xFC because the following b and e are hex digits and
  // would extend the escape.
  std::vector<Case> cases = {
      {[&] { list.Get(1); }, "Der Index der Liste \xFC" "berschreitet das Maximum (1)"},
      {[&] { list.Delete(-1); }, "Der Index der Liste \xFC" "berschreitet das Maximum (-1)"},
      {[&] { list.Insert(3, nullptr); }, "Der Index der Liste \xFC" "berschreitet das Maximum (3)"},
      {[&] { TList().First(); }, "Der Index der Liste \xFC" "berschreitet das Maximum (0)"},
      {[&] { list.SetCapacity(0); }, "Die Kapazit\xE4t der Liste ist ersch\xF6pft (0)"},
      {[&] { list.SetCount(-2); }, "Zu viele Eintr\xE4ge in der Liste (-2)"},
  };
  for (auto& c : cases) {
    try {
      c.op();
      ADD_FAILURE() << c.message;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(Lists, SortWithACompareFunction) {
  TList list;
  for (int v : {5, 3, 9, 1, 7, 3}) list.Add(P(v));
  list.Sort([](Pointer a, Pointer b) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(a) - reinterpret_cast<std::intptr_t>(b));
  });
  EXPECT_EQ(list.List(), (std::vector<Pointer>{P(1), P(3), P(3), P(5), P(7), P(9)}));
}

TEST(Lists, ObjectListFreesWhatItOwnsButNotWhatIsExtracted) {
  // Static, since a local class cannot use an automatic variable of its function. It is therefore
  // set to 0 again below, for the case that the test runs more than once in a process.
  static int freed = 0;
  struct TCounted : TObject {
    ~TCounted() override { ++freed; }
  };
  freed = 0;
  auto* kept = new TCounted;
  {
    TObjectList list;
    list.Add(new TCounted);
    list.Add(kept);
    list.Add(new TCounted);
    list.Delete(0);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(list.Extract(kept), kept);
    list.SetItems(0, new TCounted);  // replaces (and frees) the old one
    EXPECT_EQ(freed, 2);
  }
  // The third free is the replacement item, released with the list. The extracted object is not
  // counted, as the list gave it up.
  EXPECT_EQ(freed, 3);
  delete kept;
  TObjectList notOwning(false);
  auto* o = new TCounted;
  notOwning.Add(o);
  notOwning.Clear();
  // The fourth free came from deleting kept above; Clear on the list that does not own adds none.
  EXPECT_EQ(freed, 4);
  delete o;
}

TEST(Lists, ThreadListIgnoresDuplicatesByDefault) {
  TThreadList list;
  list.Add(P(1));
  list.Add(P(1));
  // LockList hands out the inner list and must be paired with UnlockList.
  TList* locked = list.LockList();
  EXPECT_EQ(locked->Count(), 1);
  list.UnlockList();
  // With dupError the same Add that was silently dropped above now raises.
  list.SetDuplicates(dupError);
  EXPECT_THROW(list.Add(P(1)), EListError);
}

}  // namespace
}  // namespace qz
