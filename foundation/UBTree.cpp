/*
 * Stores items in a height-balanced tree whose nodes are the items themselves. Insertion and
 * removal recurse down through references to the parent's link, so assigning to the link replaces
 * a whole subtree in place. On the way back each call returns whether its subtree changed height,
 * and rebalancing stops at the first level where it did not. Removing a node with two children
 * overwrites its contents with those of its successor and frees the successor's node instead.
 */
#include "foundation/UBTree.h"

namespace qz {

namespace {

using Link = TBinTreeItem*&;

// Rebalances node after its lesser side lost one level; true when the subtree lost height.
bool LesserShrunk(Link node) {
  // The taller side shrank, so both are now level and the whole subtree is one lower.
  if (node->Balance == 1) {
    node->Balance = 0;
    return true;
  }
  // The greater side still sets the height, so the ancestors need no change.
  if (node->Balance == 0) {
    node->Balance = -1;
    return false;
  }
  TBinTreeItem* g = node->Greater;
  // A single rotation suffices when g does not lean to its lesser side. If g was level, the height
  // stays the same and both nodes end up leaning (-1 and 1); if g leaned to the greater side, both
  // become level and the subtree shrinks.
  if (g->Balance <= 0) {
    node->Greater = g->Lesser;
    g->Lesser = node;
    const bool shrunk = g->Balance != 0;
    node->Balance = shrunk ? 0 : -1;
    g->Balance = shrunk ? 0 : 1;
    node = g;
    return shrunk;
  }
  // Here g leans inward, so its lesser child rises above both and its two subtrees are shared out
  // between node and g.
  TBinTreeItem* inner = g->Lesser;
  node->Greater = inner->Lesser;
  g->Lesser = inner->Greater;
  inner->Lesser = node;
  inner->Greater = g;
  // Whichever node receives the shorter subtree of inner leans away from it; if inner was level,
  // both end level.
  node->Balance = inner->Balance == -1 ? 1 : 0;
  g->Balance = inner->Balance == 1 ? -1 : 0;
  inner->Balance = 0;
  node = inner;
  return true;
}

// Mirror of LesserShrunk.
bool GreaterShrunk(Link node) {
  if (node->Balance == -1) {
    node->Balance = 0;
    return true;
  }
  if (node->Balance == 0) {
    node->Balance = 1;
    return false;
  }
  TBinTreeItem* l = node->Lesser;
  if (l->Balance >= 0) {
    node->Lesser = l->Greater;
    l->Greater = node;
    const bool shrunk = l->Balance != 0;
    node->Balance = shrunk ? 0 : 1;
    l->Balance = shrunk ? 0 : -1;
    node = l;
    return shrunk;
  }
  TBinTreeItem* inner = l->Greater;
  node->Lesser = inner->Greater;
  l->Greater = inner->Lesser;
  inner->Greater = node;
  inner->Lesser = l;
  node->Balance = inner->Balance == 1 ? -1 : 0;
  l->Balance = inner->Balance == -1 ? 1 : 0;
  inner->Balance = 0;
  node = inner;
  return true;
}

// Rebalances node after its lesser side grew one level; true when the subtree grew.
bool LesserGrew(Link node) {
  // The new level only fills the shorter side, so the height is unchanged and the ancestors are
  // left alone.
  if (node->Balance == -1) {
    node->Balance = 0;
    return false;
  }
  if (node->Balance == 0) {
    node->Balance = 1;
    return true;
  }
  TBinTreeItem* l = node->Lesser;
  // Adding 3, 2, 1 arrives here with node 3 and l 2, both at 1: 2 becomes the top with 1 and 3
  // below it, all level. The height is as before the insertion, hence false.
  if (l->Balance == 1) {
    node->Lesser = l->Greater;
    l->Greater = node;
    node->Balance = 0;
    l->Balance = 0;
    node = l;
    return false;
  }
  TBinTreeItem* inner = l->Greater;
  node->Lesser = inner->Greater;
  l->Greater = inner->Lesser;
  inner->Greater = node;
  inner->Lesser = l;
  node->Balance = inner->Balance == 1 ? -1 : 0;
  l->Balance = inner->Balance == -1 ? 1 : 0;
  inner->Balance = 0;
  node = inner;
  return false;
}

// Mirror of LesserGrew.
bool GreaterGrew(Link node) {
  if (node->Balance == 1) {
    node->Balance = 0;
    return false;
  }
  if (node->Balance == 0) {
    node->Balance = -1;
    return true;
  }
  TBinTreeItem* g = node->Greater;
  if (g->Balance == -1) {
    node->Greater = g->Lesser;
    g->Lesser = node;
    node->Balance = 0;
    g->Balance = 0;
    node = g;
    return false;
  }
  TBinTreeItem* inner = g->Lesser;
  node->Greater = inner->Lesser;
  g->Lesser = inner->Greater;
  inner->Lesser = node;
  inner->Greater = g;
  node->Balance = inner->Balance == -1 ? 1 : 0;
  g->Balance = inner->Balance == 1 ? -1 : 0;
  inner->Balance = 0;
  node = inner;
  return false;
}

// Returns true when the subtree grew; found receives an equal item that blocked the insertion.
bool Insert(Link node, TBinTreeItem* item, TBinTreeItem*& found) {
  if (!node) {
    node = item;
    return true;
  }
  const signed char c = item->Compare(node);
  if (c == 0) {
    found = node;
    return false;
  }
  // The && skips the rebalancing when the subtree below did not grow, which is also what leaves
  // the tree untouched after a duplicate.
  if (c > 0) return Insert(node->Greater, item, found) && GreaterGrew(node);
  return Insert(node->Lesser, item, found) && LesserGrew(node);
}

// Moves the extreme lesser node of sub into target's place and frees it; true when sub lost height.
bool TakeSuccessor(Link sub, TBinTreeItem* target) {
  if (sub->Lesser) return TakeSuccessor(sub->Lesser, target) && LesserShrunk(sub);
  // Only contents and Extra move; target keeps its own links and Balance, which belong to its
  // place in the tree.
  sub->CopyTo(target);
  target->Extra = sub->Extra;
  TBinTreeItem* victim = sub;
  // sub is the parent's link, so this unhooks the victim before it is freed. It has no lesser
  // child, so its greater child can take the place directly.
  sub = sub->Greater;
  victim->Free();
  return true;
}

bool Remove(Link node, TBinTreeItem* item, bool& removed) {
  if (!node) return false;
  const signed char c = item->Compare(node);
  if (c > 0) return Remove(node->Greater, item, removed) && GreaterShrunk(node);
  if (c < 0) return Remove(node->Lesser, item, removed) && LesserShrunk(node);
  removed = true;
  // With at most one child, that child or null moves up into the link.
  if (!node->Lesser || !node->Greater) {
    TBinTreeItem* victim = node;
    node = node->Lesser ? node->Lesser : node->Greater;
    victim->Free();
    return true;
  }
  // node survives with the successor's contents, so an outside pointer to the successor item is
  // dangling after this, while one to the removed item now shows the successor.
  return TakeSuccessor(node->Greater, node) && GreaterShrunk(node);
}

}  // namespace

// Ends only if an item compares equal to itself, as each round looks up the root by its own
// Compare.
TBinTree::~TBinTree() {
  while (root_) Delete(root_);
}

bool TBinTree::Add(TBinTreeItem* item) {
  // An item enters as a leaf, so links and balance left from earlier use must be cleared.
  item->Greater = item->Lesser = nullptr;
  item->Balance = 0;
  TBinTreeItem* found = nullptr;
  Insert(root_, item, found);
  founded_ = found;
  if (found) return false;
  ++count_;
  return true;
}

bool TBinTree::Delete(TBinTreeItem* item) {
  bool removed = false;
  Remove(root_, item, removed);
  if (removed) {
    --count_;
    // Founded could point at the node just freed.
    founded_ = nullptr;
  }
  return removed;
}

void TBinTree::Publish(TPublisher<TBinTree>& p) {
  p.Property("Root", &TBinTree::Root);
  p.Property("Founded", &TBinTree::Founded);
  p.Property("Count", &TBinTree::Count);
}

}  // namespace qz
