/*
 * Implements a list, a tree and a vector over untyped items, calling an item handler for what
 * depends on the item's type. Searches, walks and copies in the shared base rest on First, Last,
 * ForwardStep and BackwardStep, which each container defines. Streaming goes from LoadFromStream
 * or SaveToStream through ReadItems or WriteItems, which treat the header, to ReadBody or
 * WriteBody, which treat the items. An insertion makes room and counts the item first; the non-raw
 * forms then initialise it, which must happen before it is copied into, read into or finalised.
 */
#include "foundation/ICContainers.h"

#include "platform/classes/Filers.h"
#include "platform/rtl/Cp1252.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace qz {

namespace {

constexpr Cardinal kFormatVersion = 1;

// Room for a node's links before its item, keeping the item aligned for any type.
template <class Node>
constexpr std::size_t kHeader = (sizeof(Node) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  // malloc(0) may return null, which would look like exhausted memory, so at least one byte is
  // requested.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw EOutOfMemory("Zu wenig Arbeitsspeicher");
  return p;
}

AnsiString InvalidStreamFormat() { return "Ungültiges Stream-Format"_a; }

}  // namespace

// ---- TICErrorObject, TICContainer -------------------------------------------------------------------------

void TICErrorObject::Error(std::string_view message, std::initializer_list<TVarRec> args) const {
  // The prefix becomes part of the format text, so the arguments apply to the whole line.
  const AnsiString text = "Class " + ClassName() + ": " + AnsiString(message);
  throw EICContainerError(Format(text, args));
}

void TICContainer::InitItem(void* item) const {
  if (handler_->InitItem) handler_->InitItem(item);
}

void TICContainer::FinalizeItem(void* item) const {
  if (handler_->FinalizeItem) handler_->FinalizeItem(item);
}

void TICContainer::ReadItems(TICBinaryReader& reader, Integer flags, void* data) {
  if (flags & icfMagic) {
    char magic[4];
    reader.ReadBuffer(magic, 4);
    if (std::memcmp(magic, Magic(), 4) != 0) handler_->Error(InvalidStreamFormat());
  }
  // The version is consumed only when its flag is set, so reader and writer must use the same
  // flags or the bytes that follow are misread.
  if ((flags & icfVersion) && reader.ReadCardinal() != kFormatVersion) handler_->Error(InvalidStreamFormat());
  if ((flags & icfHandlerHeader) && handler_->ReadHeader) handler_->ReadHeader(this, reader, data);
  // Comes after the header checks and before the body, since ReadBody appends to what the
  // container holds.
  Clear();
  ReadBody(reader, data);
}

void TICContainer::WriteItems(TICBinaryWriter& writer, Integer flags, void* data) {
  if (flags & icfMagic) writer.WriteBuffer(Magic(), 4);
  if (flags & icfVersion) writer.WriteCardinal(kFormatVersion);
  if ((flags & icfHandlerHeader) && handler_->WriteHeader) handler_->WriteHeader(this, writer, data);
  WriteBody(writer, data);
}

void TICContainer::LoadFromStream(TStream* stream, Integer flags, void* data) {
  TICBinaryReader reader(stream, 4096);
  ReadItems(reader, flags, data);
}

void TICContainer::SaveToStream(TStream* stream, Integer flags, void* data) {
  TICBinaryWriter writer(stream, 4096);
  WriteItems(writer, flags, data);
  writer.FlushBuffer();
}

void TICContainer::DefineProperties(TFiler* filer) {
  const auto read = [this](TReader* reader) {
    const TBytes bytes = reader->ReadBinary();
    TStringStream stream(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    try {
      LoadFromStream(&stream, icfAll, nullptr);
    } catch (const EICContainerError&) {  // a rejected header: nothing was read
      throw;
    } catch (...) {
      Clear();
      throw;
    }
  };
  const auto write = [this](TWriter* writer) {
    TStringStream stream;
    SaveToStream(&stream, icfAll, nullptr);
    const AnsiString bytes = stream.DataString();
    writer->WriteBinary(TBytes(bytes.begin(), bytes.end()));
  };
  filer->DefineProperty(ClassName(), read, write, count_ != 0);
}

// ---- TICLinearContainer -------------------------------------------------------------------------------

void* TICLinearContainer::FindForward(TICPredicate predicate, void* data) {
  for (void* item = First(); item; item = ForwardStep(item))
    if (predicate(item, data)) return item;
  return nullptr;
}

void* TICLinearContainer::FindBackward(TICPredicate predicate, void* data) {
  for (void* item = Last(); item; item = BackwardStep(item))
    if (predicate(item, data)) return item;
  return nullptr;
}

bool TICLinearContainer::ExistsForward(TICPredicate predicate, void* data) {
  return FindForward(predicate, data) != nullptr;
}

bool TICLinearContainer::ExistsBackward(TICPredicate predicate, void* data) {
  return FindBackward(predicate, data) != nullptr;
}

void TICLinearContainer::ForEach(TICProcedure procedure, void* data) {
  // The step is taken from the item after the call, so the procedure must not clear the container,
  // nor insert into a vector, whose block may move.
  for (void* item = First(); item; item = ForwardStep(item)) procedure(data, item);
}

void TICLinearContainer::ReadBody(TICBinaryReader& reader, void* data) {
  const Integer n = reader.ReadInteger();
  // InsertLast initialises the item before ReadItem fills it, as the handler may expect a valid
  // old value. A count of zero or less reads no items.
  for (Integer i = 0; i < n; ++i) handler_->ReadItem(this, reader, InsertLast(), data);
}

void TICLinearContainer::WriteBody(TICBinaryWriter& writer, void* data) {
  writer.WriteInteger(count_);
  for (void* item = First(); item; item = ForwardStep(item)) handler_->WriteItem(this, writer, item, data);
}

TICLinearContainer* TICLinearContainer::CopySource(TPersistent* source) {
  // Accepts the three container kinds of this unit. Item types are not compared: the target's
  // handler copies the source's bytes, so both sides must hold the same kind of item.
  if (source && (source->Is<TICList>() || source->Is<TICTree>() || source->Is<TICVector>()))
    return static_cast<TICLinearContainer*>(source);
  return nullptr;
}

// ---- TICList ------------------------------------------------------------------------------------------

struct TICList::Node {
  Node* Prev;
  Node* Next;
};

namespace {

// Node and item share one allocation, the item starting kHeader bytes in. With 16-byte alignment a
// 40-byte node gives (40 + 15) / 16 * 16 = 48.
template <class Node>
void* ListItem(Node* node) {
  return node ? reinterpret_cast<Byte*>(node) + kHeader<Node> : nullptr;
}

// The inverse of ListItem. The item must be non-null and come from a container with this node
// type, because the address is simply moved back.
template <class Node>
Node* ListNode(void* item) {
  return reinterpret_cast<Node*>(static_cast<Byte*>(item) - kHeader<Node>);
}

}  // namespace

TICList::Node* TICList::NewNode() {
  auto* node = static_cast<Node*>(Allocate(kHeader<Node> + handler_->ItemSize));
  node->Prev = node->Next = nullptr;
  return node;
}

void TICList::Assign(TPersistent* source) {
  TICLinearContainer* src = CopySource(source);
  if (!src) return TICLinearContainer::Assign(source);
  // Clearing first would destroy the very items that are to be copied.
  if (src == this) return;
  Clear();
  for (void* item = src->First(); item; item = src->ForwardStep(item)) CopyItem(item, InsertLast());
}

void TICList::Clear() {
  for (Node* n = firstNode_; n;) {
    // Read before the node is freed, as the link lies in the same block.
    Node* next = n->Next;
    FinalizeItem(ListItem(n));
    std::free(n);
    n = next;
  }
  firstNode_ = lastNode_ = nullptr;
  count_ = 0;
}

void* TICList::InsertFirstRaw() {
  Node* node = NewNode();
  node->Next = firstNode_;
  // In an empty list the new node is also the last one; InsertLastRaw mirrors this for the first.
  if (firstNode_) firstNode_->Prev = node;
  else lastNode_ = node;
  firstNode_ = node;
  ++count_;
  return ListItem(node);
}

void* TICList::InsertLastRaw() {
  Node* node = NewNode();
  node->Prev = lastNode_;
  if (lastNode_) lastNode_->Next = node;
  else firstNode_ = node;
  lastNode_ = node;
  ++count_;
  return ListItem(node);
}

void* TICList::InsertFirst() {
  void* item = InsertFirstRaw();
  InitItem(item);
  return item;
}

void* TICList::InsertLast() {
  void* item = InsertLastRaw();
  InitItem(item);
  return item;
}

void* TICList::First() { return ListItem(firstNode_); }
void* TICList::Last() { return ListItem(lastNode_); }

void* TICList::NextItem(void* item) { return item ? ListItem(ListNode<Node>(item)->Next) : nullptr; }

void* TICList::BackwardStep(void* item) { return ListItem(ListNode<Node>(item)->Prev); }

// ---- TICTree ------------------------------------------------------------------------------------------

TICTree::TICTree(TICItemHandler* handler) : TICLinearContainer(handler) {}

void* TICTree::ItemOf(Node* node) { return ListItem(node); }

// Null stands for the hidden root, whose children are the top-level nodes. The root carries no
// item, so its address must not be turned into one.
TICTree::Node* TICTree::NodeOf(void* item) const { return item ? ListNode<Node>(item) : const_cast<Node*>(&root_); }

TICTree::Node* TICTree::LastDescendant(Node* node) {
  while (node->LastChild) node = node->LastChild;
  return node;
}

// Links a node at either end of the parent's children. The allocation comes before any link
// changes, so running out of memory leaves the tree as it was.
TICTree::Node* TICTree::NewChild(Node* parent, bool first, bool init) {
  auto* node = static_cast<Node*>(Allocate(kHeader<Node> + handler_->ItemSize));
  *node = Node{};
  node->Parent = parent;
  if (first) {
    node->NextSibling = parent->FirstChild;
    if (parent->FirstChild) parent->FirstChild->PrevSibling = node;
    else parent->LastChild = node;
    parent->FirstChild = node;
  } else {
    node->PrevSibling = parent->LastChild;
    if (parent->LastChild) parent->LastChild->NextSibling = node;
    else parent->FirstChild = node;
    parent->LastChild = node;
  }
  ++count_;
  if (init) InitItem(ItemOf(node));
  return node;
}

void TICTree::Clear() {
  // Children before their parent, siblings first to last.
  Node* n = root_.FirstChild;
  if (n) {
    while (n->FirstChild) n = n->FirstChild;
    while (n != &root_) {
      // The successor is chosen while the node's links still exist: the deepest first child of the
      // next sibling, or else the parent, whose children are then gone. For A(B, C), D the order
      // is B, C, A, D.
      Node* next = n->NextSibling;
      if (next)
        while (next->FirstChild) next = next->FirstChild;
      else
        next = n->Parent;
      FinalizeItem(ItemOf(n));
      std::free(n);
      n = next;
    }
  }
  // The root is a member and not freed, but its child links now point to released nodes and must
  // be reset.
  root_ = Node{};
  count_ = 0;
}

void* TICTree::InsertFirst() { return ItemOf(NewChild(&root_, true, true)); }
void* TICTree::InsertFirstRaw() { return ItemOf(NewChild(&root_, true, false)); }
void* TICTree::InsertLast() { return ItemOf(NewChild(&root_, false, true)); }
void* TICTree::InsertLastRaw() { return ItemOf(NewChild(&root_, false, false)); }
void* TICTree::AddChild(void* parent) { return ItemOf(NewChild(NodeOf(parent), false, true)); }

void* TICTree::First() { return root_.FirstChild ? ItemOf(root_.FirstChild) : nullptr; }

// The last item in pre-order is the deepest node along the last children, not the last top-level
// node itself.
void* TICTree::Last() { return root_.LastChild ? ItemOf(LastDescendant(root_.LastChild)) : nullptr; }

Integer TICTree::ChildCount(void* item) const {
  Integer n = 0;
  for (Node* c = NodeOf(item)->FirstChild; c; c = c->NextSibling) ++n;
  return n;
}

void* TICTree::Parent(void* item) const {
  Node* p = NodeOf(item)->Parent;
  // The root is reported as null, which AddChild in turn takes as top level.
  return p && p != &root_ ? ItemOf(p) : nullptr;
}

void* TICTree::NextItem(void* item) const {
  Node* n = NodeOf(item);
  if (n->FirstChild) return ItemOf(n->FirstChild);
  // Without children, the walk climbs until an ancestor has a next sibling: in A(B), C the item
  // after B is C, found through A. Null as item starts at the root and so gives the first item.
  for (; n && n != &root_; n = n->Parent)
    if (n->NextSibling) return ItemOf(n->NextSibling);
  return nullptr;
}

void* TICTree::PriorItem(void* item) const {
  Node* n = NodeOf(item);
  // The reverse of NextItem: the previous sibling's whole subtree lies between that sibling and
  // this node, so its last descendant comes directly before.
  if (n->PrevSibling) return ItemOf(LastDescendant(n->PrevSibling));
  return Parent(item);
}

void* TICTree::LastInSubtree(void* item) const { return ItemOf(LastDescendant(NodeOf(item))); }

void TICTree::Assign(TPersistent* source) {
  TICLinearContainer* src = CopySource(source);
  if (!src) return TICLinearContainer::Assign(source);
  if (src == this) return;
  Clear();
  auto* tree = dynamic_cast<TICTree*>(src);
  std::unordered_map<void*, void*> copies;  // source item -> its copy
  for (void* item = src->First(); item; item = src->ForwardStep(item)) {
    void* parent = tree ? tree->Parent(item) : nullptr;
    // Pre-order visits a parent before its children, so its copy is already in the map. Items from
    // a list or vector have no parent and become top-level nodes.
    void* copy = AddChild(parent ? copies.at(parent) : nullptr);
    CopyItem(item, copy);
    if (tree) copies[item] = copy;
  }
}

void TICTree::WriteBody(TICBinaryWriter& writer, void* data) {
  // Pre-order: each node's child count and item, its children following directly.
  writer.WriteInteger(ChildCount(nullptr));
  // For A(B), C the stream holds 2, then 1 A, 0 B, 0 C.
  for (void* item = First(); item; item = NextItem(item)) {
    writer.WriteInteger(ChildCount(item));
    handler_->WriteItem(this, writer, item, data);
  }
}

void TICTree::ReadBody(TICBinaryReader& reader, void* data) {
  struct Pending {
    void* parent;
    Integer children;
  };
  // An explicit stack replaces recursion, so deep nesting in the stream does not use up the call
  // stack. An entry holds a parent and how many of its children are still to be read.
  std::vector<Pending> stack{{nullptr, reader.ReadInteger()}};
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.children <= 0) {
      stack.pop_back();
      continue;
    }
    // The top entry must be used up before push_back below, which may move the stack's storage and
    // leave the reference dangling.
    --top.children;
    void* item = AddChild(top.parent);
    const Integer children = reader.ReadInteger();
    handler_->ReadItem(this, reader, item, data);
    stack.push_back({item, children});
  }
}

// ---- TICVector ----------------------------------------------------------------------------------------

Integer TICVector::VectorCapacity(Integer count) {
  if (count <= 2) return count < 0 ? 0 : count;
  Integer b = 1;
  while (b <= count / 2) b *= 2;
  const Integer c = b >= 8 ? b / 4 : 2;
  Integer capacity = b;
  while (capacity < count) capacity += c;
  return capacity;
}

TICVector::~TICVector() {
  Clear();
  std::free(items_);
}

void TICVector::Resize(Integer n) {
  const Integer capacity = VectorCapacity(n);
  // Capacity is not stored but derived from the count, so count_ must change only here, together
  // with the block. Going from 10 to 9 items keeps the block, as both need room for 10.
  if (capacity != VectorCapacity(count_)) {
    if (capacity == 0) {
      std::free(items_);
      items_ = nullptr;
    } else {
      void* block = std::realloc(items_, static_cast<std::size_t>(capacity) * handler_->ItemSize);
      // A failed realloc leaves the old block valid, and items_ and count_ are still unchanged at
      // this point.
      if (!block) throw EOutOfMemory("Zu wenig Arbeitsspeicher");
      items_ = static_cast<Byte*>(block);
    }
  }
  count_ = n;
}

void TICVector::SetCount(Integer n) {
  if (n < 0) n = 0;
  const Integer old = count_;
  // Dropped items are finalised before Resize can release their memory, while new ones are
  // initialised after it has made room.
  for (Integer i = old - 1; i >= n; --i) FinalizeItem(GetItem(i));
  Resize(n);
  for (Integer i = old; i < n; ++i) InitItem(GetItem(i));
}

void* TICVector::InsertFirstRaw() {
  Resize(count_ + 1);
  // Resize has already raised the count, so count_ - 1 old items move up one slot. Slot 0 then
  // still holds the old first item's bytes, which must be overwritten, not finalised.
  std::memmove(GetItem(1), GetItem(0), static_cast<std::size_t>(count_ - 1) * handler_->ItemSize);
  return GetItem(0);
}

void* TICVector::InsertLastRaw() {
  Resize(count_ + 1);
  return GetItem(count_ - 1);
}

void* TICVector::InsertFirst() {
  void* item = InsertFirstRaw();
  InitItem(item);
  return item;
}

void* TICVector::InsertLast() {
  void* item = InsertLastRaw();
  InitItem(item);
  return item;
}

void* TICVector::ForwardStep(void* item) {
  Byte* next = static_cast<Byte*>(item) + handler_->ItemSize;
  // GetItem(count_) is the address just past the last item and serves here only as a limit.
  return next < static_cast<Byte*>(GetItem(count_)) ? next : nullptr;
}

void* TICVector::BackwardStep(void* item) { return item == items_ ? nullptr : static_cast<Byte*>(item) - handler_->ItemSize; }

void TICVector::Assign(TPersistent* source) {
  TICLinearContainer* src = CopySource(source);
  if (!src) return TICLinearContainer::Assign(source);
  if (src == this) return;
  // From another vector, the items kept by SetCount stay initialised and are overwritten by
  // CopyItem. From a list or tree the old items are finalised first and fresh ones made.
  if (!src->Is<TICVector>()) Clear();
  SetCount(src->Count());
  Integer i = 0;
  for (void* item = src->First(); item; item = src->ForwardStep(item)) CopyItem(item, GetItem(i++));
}

}  // namespace qz
