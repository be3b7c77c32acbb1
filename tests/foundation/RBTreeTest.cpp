/*
 * Checks the red-black tree and the two dictionaries built on it: node links, colours, ordering,
 * duplicate handling and clearing. The tree keeps pointers to keys owned by the caller, so the key
 * variables must outlive it and stay unchanged while it is in use. Recorder collects keys in
 * visiting order, and the Spy classes do the same for the enumerator that a dictionary creates for
 * itself when it is cleared.
 */
#include "foundation/RBTree.h"

#include "platform/classes/Objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qz {
namespace {

// Checks the red-black rules and returns the black height.
int CheckSubtree(const TRBNode* n, const TRBNode* parent) {
  // An empty subtree counts as one black level, so a single black node has black height 2 and a
  // single red one 1.
  if (!n) return 1;
  EXPECT_EQ(n->Parent, parent);
  // Colour 0 is red and 1 is black; a red node may have only black or missing children.
  if (n->Color == 0) {
    EXPECT_TRUE(!n->Left || n->Left->Color == 1);
    EXPECT_TRUE(!n->Right || n->Right->Color == 1);
  }
  const int l = CheckSubtree(n->Left, n);
  const int r = CheckSubtree(n->Right, n);
  EXPECT_EQ(l, r);
  return l + (n->Color == 1);
}

class Recorder : public TCustomRBEnumerator {
 public:
  Recorder() : TCustomRBEnumerator(0, nullptr, nullptr) {}
  // The key is an untyped pointer read as a string, so a key that points to a larger entry must
  // have its string at the very start.
  void ProcessEntry(TRBNode* node) override { Keys.push_back(*static_cast<AnsiString*>(node->Key)); }
  std::vector<AnsiString> Keys;
};

TEST(RBTree, StaysBalancedAndOrderedUnderRandomInsertion) {
  std::vector<AnsiString> keys;
  // 7919 and 1000 share no factor, so the 500 keys are distinct. They compare as text, which puts
  // "10" before "9".
  for (int i = 0; i < 500; ++i) keys.push_back(std::to_string(i * 7919 % 1000));
  std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  TRBTree tree(CompareStringKeys);
  for (auto& k : keys) tree.Add(&k);
  EXPECT_EQ(tree.Root()->Color, 1);
  CheckSubtree(tree.Root(), nullptr);

  // Sorted as a copy, because the nodes point into keys and sorting in place would change the
  // strings beneath them.
  std::vector<AnsiString> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  std::vector<AnsiString> walked;
  // Ends at LastNode rather than on a null successor, so the tree must not be empty here.
  for (TRBNode* n = tree.FirstNode();; n = TRBTree::Successor(n)) {
    walked.push_back(*static_cast<AnsiString*>(n->Key));
    if (n == tree.LastNode()) break;
  }
  EXPECT_EQ(walked, sorted);
}

TEST(RBTree, AddOfAnEqualKeyReturnsTheExistingNode) {
  AnsiString a = "a", a2 = "a", b = "b";
  TRBTree tree(CompareStringKeys);
  TRBNode* first = tree.Add(&a);
  tree.Add(&b);
  EXPECT_EQ(tree.Add(&a2), first);
  // The node keeps the address of the first key; the equal key a2 is used only for comparing.
  EXPECT_EQ(first->Key, &a);
  EXPECT_EQ(tree.Find(&a2), first);
  AnsiString c = "c";
  EXPECT_EQ(tree.Find(&c), nullptr);
  tree.Clear();
  EXPECT_EQ(tree.Root(), nullptr);
  EXPECT_EQ(tree.FirstNode(), nullptr);
  EXPECT_EQ(tree.LastNode(), nullptr);
}

TEST(RBTree, ComparesBytesUnsignedAndPrefixFirst) {
  const AnsiString a = "ab", b = "abc", c = "\xE4", d = "z";
  EXPECT_EQ(CompareStringKeys(&a, &b), -1);
  EXPECT_EQ(CompareStringKeys(&c, &d), 1);  // 0xE4 sorts above 'z'
  EXPECT_EQ(CompareStringKeys(&a, &a), 0);
  const AnsiString upper = "A", lower = "a";
  EXPECT_EQ(CompareStringKeys(&upper, &lower), -1);
}

// Global because the dictionary creates the enumerator itself, leaving the test no instance to
// ask.
std::vector<AnsiString> clearedKeys;

class SpyClearEnumerator : public TRBClearObjectStringEnumerator {
 public:
  using TRBClearObjectStringEnumerator::TRBClearObjectStringEnumerator;
  void ProcessEntry(TRBNode* node) override {
    // Copied before the base class handles the entry, so the record does not depend on what
    // happens to the entry there.
    clearedKeys.push_back(static_cast<TObjectString*>(node->Key)->Key);
    TRBClearObjectStringEnumerator::ProcessEntry(node);
  }
};

class SpyDictionary : public TRBTObjectDictionary {
 public:
  // Clear has to run here: once the base destructor is running, the virtual call would no longer
  // reach this class's ClearEnumeratorClass.
  ~SpyDictionary() override { Clear(); }
  TRBEnumeratorClass ClearEnumeratorClass() const override { return &MakeRBEnumerator<SpyClearEnumerator>; }
};

TEST(RBTObjectDictionary, ClearVisitsAscendingAndFirstObjectWins) {
  // These objects live on the stack, so the dictionary must not delete them when it is cleared.
  TObject o1, o2, o3;
  clearedKeys.clear();
  SpyDictionary dict;
  dict.Add("b", &o1);
  dict.Add("a", &o2);
  dict.Add("c", &o3);
  dict.Add("a", &o3);
  EXPECT_EQ(dict.Find("a"), &o2);
  EXPECT_EQ(dict.Find("x"), nullptr);
  EXPECT_EQ(dict.FindEntry("c")->Object, &o3);

  Recorder rec;
  dict.Enumerate(rec);
  EXPECT_EQ(rec.Keys, (std::vector<AnsiString>{"a", "b", "c"}));

  dict.Clear();
  EXPECT_EQ(clearedKeys, (std::vector<AnsiString>{"a", "b", "c"}));
  EXPECT_EQ(dict.Find("a"), nullptr);
}

TEST(RBTObjectDictionary, NameWithNullObjectStaysUnchanged) {
  TObject o;
  TRBTObjectDictionary dict;
  dict.Add("k", nullptr);
  dict.Add("k", &o);  // Find yields null, but the name is present: nothing changes
  ASSERT_NE(dict.FindEntry("k"), nullptr);
  EXPECT_EQ(dict.FindEntry("k")->Object, nullptr);
}

TEST(RBTStringDictionary, AddsEachNameOnce) {
  TRBTStringDictionary dict;
  EXPECT_TRUE(dict.Add("x"));
  EXPECT_FALSE(dict.Add("x"));
  EXPECT_TRUE(dict.Contains("x"));
  EXPECT_FALSE(dict.Contains("X"));
  Recorder empty;
  TRBTStringDictionary none;
  none.Enumerate(empty);
  EXPECT_TRUE(empty.Keys.empty());
}

}  // namespace
}  // namespace qz
