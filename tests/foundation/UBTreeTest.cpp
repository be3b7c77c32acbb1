/*
 * Checks that TBinTree keeps its order, its balance factors and the ownership of its items through
 * adding and deleting. IntItem supplies the comparison and the copying and counts live instances,
 * so a leak or a double deletion shows up in liveItems. Items that Add accepts belong to the tree,
 * while probes and rejected duplicates stay with the caller and may live on the stack.
 */
#include "foundation/UBTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace qz {
namespace {

int liveItems = 0;

class IntItem : public TBinTreeItem {
 public:
  explicit IntItem(int v) : Value(v) { ++liveItems; }
  ~IntItem() override { --liveItems; }
  signed char Compare(TBinTreeItem* other) override {
    const int o = static_cast<IntItem*>(other)->Value;
    return Value > o ? 1 : (Value < o ? -1 : 0);
  }
  // Copies only Value and leaves Extra alone, so the tree itself has to carry Extra over when it
  // moves an item's content.
  void CopyTo(TBinTreeItem* other) override { static_cast<IntItem*>(other)->Value = Value; }
  int Value;
};

// Checks order and balance factors; returns the height.
int Check(TBinTreeItem* n, int lo, int hi, std::vector<int>& values) {
  if (!n) return 0;
  const int v = static_cast<IntItem*>(n)->Value;
  // Both bounds are exclusive, so a duplicate in the wrong subtree fails as well as a misplaced
  // value.
  EXPECT_GT(v, lo);
  EXPECT_LT(v, hi);
  const int l = Check(n->Lesser, lo, v, values);
  values.push_back(v);
  const int g = Check(n->Greater, v, hi, values);
  // Balance is the lesser height minus the greater: heights 2 and 1 give 1, and a leaf has 0.
  EXPECT_EQ(n->Balance, l - g);
  return 1 + std::max(l, g);
}

TEST(BinTree, DeletionKeepsOrderAndBalance) {
  liveItems = 0;
  {
    TBinTree tree;
    std::vector<int> keys(300);
    for (int i = 0; i < 300; ++i) keys[i] = i;
    std::mt19937 rng(7);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (int k : keys) EXPECT_TRUE(tree.Add(new IntItem(k)));
    EXPECT_EQ(tree.Count(), 300);

    std::set<int> expected(keys.begin(), keys.end());
    std::shuffle(keys.begin(), keys.end(), rng);
    for (int i = 0; i < 200; ++i) {
      // Delete finds its item by comparison, so a temporary with the same value is enough; the
      // item freed is the one in the tree.
      IntItem probe(keys[i]);
      EXPECT_TRUE(tree.Delete(&probe));
      expected.erase(keys[i]);
      std::vector<int> values;
      Check(tree.Root(), -1, 1000, values);
      // Stops at the first wrong deletion, since later rounds would only repeat the damage.
      ASSERT_EQ(values, std::vector<int>(expected.begin(), expected.end()));
    }
    EXPECT_EQ(tree.Count(), 100);
    IntItem missing(5000);
    EXPECT_FALSE(tree.Delete(&missing));
    EXPECT_EQ(tree.Count(), 100);
  }
  EXPECT_EQ(liveItems, 0);  // the destructor freed the rest
}

TEST(BinTree, DuplicateIsNotTakenAndReportedAsFounded) {
  TBinTree tree;
  auto* first = new IntItem(1);
  tree.Add(first);
  IntItem dup(1);
  // On false the tree has not taken the item, so dup is still destroyed by this scope alone.
  EXPECT_FALSE(tree.Add(&dup));
  EXPECT_EQ(tree.Founded(), first);
  EXPECT_EQ(tree.Count(), 1);
}

TEST(BinTree, DeletingANodeWithTwoChildrenMovesTheSuccessorsExtraValue) {
  TBinTree tree;
  // Inserting 2 first puts it at the root with 1 and 3 as children, which makes its deletion the
  // two-child case.
  for (int v : {2, 1, 3}) {
    auto* item = new IntItem(v);
    item->Extra = v * 10;
    tree.Add(item);
  }
  IntItem probe(2);
  EXPECT_TRUE(tree.Delete(&probe));
  auto* root = static_cast<IntItem*>(tree.Root());
  EXPECT_EQ(root->Value, 3);
  EXPECT_EQ(root->Extra, 30);
}

}  // namespace
}  // namespace qz
