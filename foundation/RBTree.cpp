/*
 * Keeps key records in a balanced search tree and builds string-keyed dictionaries on it. A lookup
 * or insertion walks down from the root by the compare function, and an insertion then recolours
 * and rotates upward to restore the balance. The tree frees its nodes but not the keys, so a
 * dictionary must release its records through the clear enumerator before the tree drops the
 * nodes. Ordered walks start at the cached first node and follow parent links without comparing
 * keys.
 */
#include "foundation/RBTree.h"

namespace qz {

namespace {

constexpr Byte kRed = 0;
constexpr Byte kBlack = 1;

// A missing child counts as black, so Repair can test an uncle that does not exist.
bool IsRed(const TRBNode* n) { return n && n->Color == kRed; }

void FreeSubtree(TRBNode* n) {
  if (!n) return;
  FreeSubtree(n->Left);
  FreeSubtree(n->Right);
  delete n;
}

const AnsiString& KeyString(const void* key) { return *static_cast<const AnsiString*>(key); }

}  // namespace

void TRBTree::Clear() {
  FreeSubtree(root_);
  root_ = first_ = last_ = nullptr;
}

TRBNode* TRBTree::Find(const void* key) const {
  TRBNode* n = root_;
  while (n) {
    const int c = compare_(key, n->Key);
    if (c == 0) return n;
    n = c < 0 ? n->Left : n->Right;
  }
  return nullptr;
}

TRBNode* TRBTree::Add(void* key) {
  // Allocated before the search; when an equal key turns up, the early return frees it again.
  auto node = std::make_unique<TRBNode>();
  node->Key = key;
  TRBNode* parent = nullptr;
  int side = 0;
  for (TRBNode* n = root_; n;) {
    side = compare_(key, n->Key);
    if (side == 0) return n;
    parent = n;
    n = side < 0 ? n->Left : n->Right;
  }
  TRBNode* x = node.release();
  // Rotations do not alter the key order, so first_ and last_ need updating only here and in
  // Clear.
  if (!first_ || compare_(key, first_->Key) < 0) first_ = x;
  if (!last_ || compare_(last_->Key, key) < 0) last_ = x;
  x->Parent = parent;
  if (!parent)
    root_ = x;
  else if (side < 0)
    parent->Left = x;
  else
    parent->Right = x;
  Repair(x);
  return x;
}

// Needs a right child: y moves up into x's place and hands its left subtree, whose keys lie
// between x and y, to x.
void TRBTree::RotateLeft(TRBNode* x) {
  TRBNode* y = x->Right;
  x->Right = y->Left;
  if (y->Left) y->Left->Parent = x;
  y->Parent = x->Parent;
  if (!x->Parent)
    root_ = y;
  else if (x == x->Parent->Left)
    x->Parent->Left = y;
  else
    x->Parent->Right = y;
  y->Left = x;
  x->Parent = y;
}

void TRBTree::RotateRight(TRBNode* x) {
  TRBNode* y = x->Left;
  x->Left = y->Right;
  if (y->Right) y->Right->Parent = x;
  y->Parent = x->Parent;
  if (!x->Parent)
    root_ = y;
  else if (x == x->Parent->Right)
    x->Parent->Right = y;
  else
    x->Parent->Left = y;
  y->Right = x;
  x->Parent = y;
}

// A new node is red, so the only rule it can break is that a red node has no red parent. Adding 1,
// 2, 3 puts red 3 under red 2 with no uncle: 2 turns black, 1 red, and the left rotation around 1
// makes 2 the root.
void TRBTree::Repair(TRBNode* x) {
  while (x != root_ && IsRed(x->Parent)) {
    TRBNode* parent = x->Parent;
    // Not null: the parent is red, and the root is black whenever an insertion begins.
    TRBNode* grand = parent->Parent;
    const bool parentIsLeft = parent == grand->Left;
    TRBNode* uncle = parentIsLeft ? grand->Right : grand->Left;
    // With a red uncle recolouring is enough, but the grandparent is now red and may clash with
    // its own parent, so the loop goes on from there.
    if (IsRed(uncle)) {
      parent->Color = kBlack;
      uncle->Color = kBlack;
      grand->Color = kRed;
      x = grand;
      continue;
    }
    if (parentIsLeft) {
      // An inner grandchild is first turned to the outside, because the rotation around grand
      // alone would leave the two red nodes adjacent.
      if (x == parent->Right) {
        x = parent;
        RotateLeft(x);
      }
      x->Parent->Color = kBlack;
      grand->Color = kRed;
      RotateRight(grand);
    } else {
      if (x == parent->Left) {
        x = parent;
        RotateRight(x);
      }
      x->Parent->Color = kBlack;
      grand->Color = kRed;
      RotateLeft(grand);
    }
  }
  root_->Color = kBlack;
}

TRBNode* TRBTree::Successor(TRBNode* node) {
  if (node->Right) {
    node = node->Right;
    while (node->Left) node = node->Left;
    return node;
  }
  // Without a right subtree the successor is the first ancestor reached from its left side.
  TRBNode* p = node->Parent;
  while (p && node == p->Right) {
    node = p;
    p = p->Parent;
  }
  return p;
}

int CompareStringKeys(const void* a, const void* b) {
  const int c = KeyString(a).compare(KeyString(b));  // char_traits<char> compares as unsigned char
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void TRBClearStringEnumerator::ProcessEntry(TRBNode* node) {
  delete static_cast<AnsiString*>(node->Key);
  node->Key = nullptr;
}

void TRBClearObjectStringEnumerator::ProcessEntry(TRBNode* node) {
  delete static_cast<TObjectString*>(node->Key);
  node->Key = nullptr;
}

void TRBCustomDictionary::Clear() {
  const auto enumerator = ClearEnumeratorClass()(0, this, &TRBCustomDictionary::EntryHook);
  // Must come before tree_.Clear, which deletes the nodes holding the only addresses of the
  // records. No lookup may run in between, since the keys are null by then.
  Enumerate(*enumerator);
  tree_.Clear();
}

void TRBCustomDictionary::Enumerate(TCustomRBEnumerator& enumerator) const {
  TRBNode* last = tree_.LastNode();
  for (TRBNode* n = tree_.FirstNode(); n; n = n == last ? nullptr : TRBTree::Successor(n))
    enumerator.ProcessEntry(n);
}

bool TRBTStringDictionary::Add(const AnsiString& name) {
  auto key = std::make_unique<AnsiString>(name);
  // A different key in the returned node means the name existed; the new string is then freed by
  // key.
  if (Tree().Add(key.get())->Key != key.get()) return false;
  key.release();
  return true;
}

TObjectString* TRBTObjectDictionary::FindEntry(const AnsiString& name) const {
  // A plain string can be searched among TObjectString records because the key string is their
  // first member, so both addresses are read as strings.
  const TRBNode* n = Tree().Find(&name);
  return n ? static_cast<TObjectString*>(n->Key) : nullptr;
}

TObject* TRBTObjectDictionary::Find(const AnsiString& name) const {
  const TObjectString* entry = FindEntry(name);
  return entry ? entry->Object : nullptr;
}

void TRBTObjectDictionary::Add(const AnsiString& name, TObject* object) {
  // An entry stored with a null object passes this test too; the tree then returns the existing
  // node, and the unused record is freed below.
  if (Find(name)) return;
  auto record = std::make_unique<TObjectString>(TObjectString{name, object});
  if (Tree().Add(record.get())->Key == record.get()) record.release();
}

}  // namespace qz
