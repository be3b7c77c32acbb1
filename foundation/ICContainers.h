// Generic containers of fixed-size items (doubly linked list, ordered tree, growable array) whose life is
// delegated to an item handler, with their tagged binary stream format.
//
// Items are plain bytes to the containers: they are moved with memmove/realloc, so an item must be
// trivially relocatable (whatever it owns lives behind a pointer that its handler manages).
#pragma once

#include "foundation/ICFiler.h"

#include "platform/classes/Components.h"
#include "platform/rtl/Format.h"

#include <initializer_list>

namespace qz {

QZ_DECLARE_EXCEPTION(EICContainerError, Exception);

class TICContainer;

class TICErrorObject : public TPersistent {
  QZ_CLASS(TICErrorObject, TPersistent)

 public:
  // Raises EICContainerError "Class <class name>: <message>", formatted with args.
  [[noreturn]] void Error(std::string_view message, std::initializer_list<TVarRec> args = {}) const;
};

// The description of one item kind; missing optional routines are null and skipped.
class TICItemHandler : public TICErrorObject {
  QZ_CLASS(TICItemHandler, TICErrorObject)

 public:
  using TItemProc = void (*)(void* item);
  using TCopyItemProc = void (*)(const void* source, void* dest);
  using TReadItemProc = void (*)(TICContainer* container, TICBinaryReader& reader, void* item, void* data);
  using TWriteItemProc = void (*)(TICContainer* container, TICBinaryWriter& writer, const void* item, void* data);
  using TReadHeaderProc = void (*)(TICContainer* container, TICBinaryReader& reader, void* data);
  using TWriteHeaderProc = void (*)(TICContainer* container, TICBinaryWriter& writer, void* data);

  Integer ItemSize = 0;
  TItemProc InitItem = nullptr;
  TItemProc FinalizeItem = nullptr;
  TCopyItemProc CopyItem = nullptr;
  TReadItemProc ReadItem = nullptr;
  TWriteItemProc WriteItem = nullptr;
  TReadHeaderProc ReadHeader = nullptr;
  TWriteHeaderProc WriteHeader = nullptr;
};

// Header parts selected by the flags of ReadItems/WriteItems.
enum : Integer { icfMagic = 1, icfVersion = 2, icfHandlerHeader = 4, icfAll = 7 };

using TICPredicate = bool (*)(void* item, void* data);
using TICProcedure = void (*)(void* data, void* item);

class TICContainer : public TICErrorObject {
  QZ_CLASS(TICContainer, TICErrorObject)

 public:
  // The handler is not owned.
  explicit TICContainer(TICItemHandler* handler) : handler_(handler) {}

  TICItemHandler* Handler() const { return handler_; }
  Integer Count() const { return count_; }

  virtual void Clear() = 0;
  virtual bool ExistsForward(TICPredicate predicate, void* data) = 0;
  virtual bool ExistsBackward(TICPredicate predicate, void* data) = 0;
  virtual void ForEach(TICProcedure procedure, void* data) = 0;
  virtual void* FindForward(TICPredicate predicate, void* data) = 0;
  virtual void* FindBackward(TICPredicate predicate, void* data) = 0;
  // The stream format: magic, version and handler header as flags select, then the items. Reading checks
  // the header before it clears the container.
  virtual void ReadItems(TICBinaryReader& reader, Integer flags, void* data);
  virtual void WriteItems(TICBinaryWriter& writer, Integer flags, void* data);

  void LoadFromStream(TStream* stream, Integer flags, void* data);
  // Flushes explicitly, so that a failed write raises.
  void SaveToStream(TStream* stream, Integer flags, void* data);
  // One binary property named after the class, in the stream format with every header part, stored
  // while the container holds items. A read that fails keeps no half-read items.
  void DefineProperties(TFiler* filer) override;

 protected:
  virtual const char* Magic() const = 0;
  virtual void ReadBody(TICBinaryReader& reader, void* data) = 0;
  virtual void WriteBody(TICBinaryWriter& writer, void* data) = 0;
  void InitItem(void* item) const;
  void FinalizeItem(void* item) const;

  TICItemHandler* handler_;
  Integer count_ = 0;
};

class TICLinearContainer : public TICContainer {
  QZ_CLASS(TICLinearContainer, TICContainer)

 public:
  using TICContainer::TICContainer;

  virtual void* InsertFirst() = 0;
  // Without InitItem: the item's bytes are undefined.
  virtual void* InsertFirstRaw() = 0;
  virtual void* InsertLast() = 0;
  virtual void* InsertLastRaw() = 0;
  virtual void* First() = 0;
  virtual void* Last() = 0;

  bool ExistsForward(TICPredicate predicate, void* data) override;
  bool ExistsBackward(TICPredicate predicate, void* data) override;
  void ForEach(TICProcedure procedure, void* data) override;
  void* FindForward(TICPredicate predicate, void* data) override;
  void* FindBackward(TICPredicate predicate, void* data) override;

  // The walks: the item after (before) the given one, null at the end.
  virtual void* ForwardStep(void* item) = 0;
  virtual void* BackwardStep(void* item) = 0;

 protected:
  void ReadBody(TICBinaryReader& reader, void* data) override;
  void WriteBody(TICBinaryWriter& writer, void* data) override;
  // The source as a container this one can copy from, or null.
  static TICLinearContainer* CopySource(TPersistent* source);
  void CopyItem(const void* source, void* dest) const { handler_->CopyItem(source, dest); }
};

class TICList : public TICLinearContainer {
  QZ_CLASS(TICList, TICLinearContainer)

 public:
  using TICLinearContainer::TICLinearContainer;
  ~TICList() override { Clear(); }

  void Assign(TPersistent* source) override;
  void Clear() override;
  void* InsertFirst() override;
  void* InsertFirstRaw() override;
  void* InsertLast() override;
  void* InsertLastRaw() override;
  void* First() override;
  void* Last() override;
  // The item after item; null at the end or for null.
  void* NextItem(void* item);
  void* ForwardStep(void* item) override { return NextItem(item); }
  void* BackwardStep(void* item) override;

 protected:
  const char* Magic() const override { return "ICLC"; }

 private:
  struct Node;
  Node* NewNode();
  Node* firstNode_ = nullptr;
  Node* lastNode_ = nullptr;
};

class TICTree : public TICLinearContainer {
  QZ_CLASS(TICTree, TICLinearContainer)

 public:
  explicit TICTree(TICItemHandler* handler);
  ~TICTree() override { Clear(); }

  void Assign(TPersistent* source) override;
  void Clear() override;
  // Top-level nodes.
  void* InsertFirst() override;
  void* InsertFirstRaw() override;
  void* InsertLast() override;
  void* InsertLastRaw() override;
  void* First() override;
  void* Last() override;

  // A new initialised node as the last child of parent's node (null parent: a top-level node).
  void* AddChild(void* parent);
  Integer ChildCount(void* item) const;  // null: the top-level nodes
  void* Parent(void* item) const;       // null for a top-level node
  // Pre-order successor and predecessor; null at either end.
  void* NextItem(void* item) const;
  void* PriorItem(void* item) const;
  // The last node of item's subtree in pre-order.
  void* LastInSubtree(void* item) const;
  void* ForwardStep(void* item) override { return NextItem(item); }
  void* BackwardStep(void* item) override { return PriorItem(item); }

 protected:
  const char* Magic() const override { return "ICTC"; }
  void ReadBody(TICBinaryReader& reader, void* data) override;
  void WriteBody(TICBinaryWriter& writer, void* data) override;

 private:
  struct Node {
    Node* Parent = nullptr;
    Node* PrevSibling = nullptr;
    Node* NextSibling = nullptr;
    Node* FirstChild = nullptr;
    Node* LastChild = nullptr;
  };
  Node* NewChild(Node* parent, bool first, bool init);
  Node* NodeOf(void* item) const;
  static void* ItemOf(Node* node);
  static Node* LastDescendant(Node* node);
  Node root_;
};

class TICVector : public TICLinearContainer {
  QZ_CLASS(TICVector, TICLinearContainer)

 public:
  using TICLinearContainer::TICLinearContainer;
  ~TICVector() override;

  void Assign(TPersistent* source) override;
  void Clear() override { SetCount(0); }
  void* InsertFirst() override;
  void* InsertFirstRaw() override;
  void* InsertLast() override;
  void* InsertLastRaw() override;
  void* First() override { return count_ ? GetItem(0) : nullptr; }
  void* Last() override { return count_ ? GetItem(count_ - 1) : nullptr; }
  void* ForwardStep(void* item) override;
  void* BackwardStep(void* item) override;

  // Unchecked: callers loop from 0 to Count() - 1.
  void* GetItem(Integer index) const { return items_ + static_cast<std::size_t>(index) * handler_->ItemSize; }
  // New items get InitItem; dropped ones FinalizeItem from the last down.
  void SetCount(Integer n);
  // The block's room in items; always VectorCapacity(Count()).
  Integer Capacity() const { return VectorCapacity(count_); }
  static Integer VectorCapacity(Integer count);

 protected:
  const char* Magic() const override { return "ICVC"; }

 private:
  void Resize(Integer n);  // reallocates for n items and sets the count, without init or finalize
  Byte* items_ = nullptr;
};

}  // namespace qz
