// Red-black tree of key records and the string dictionaries built on it.
#pragma once

#include "platform/rtl/Types.h"

#include <memory>
#include <type_traits>

namespace qz {

class TObject;

// Compares two key records: -1, 0 or 1.
using TRBCompare = int (*)(const void* a, const void* b);

struct TRBNode {
  void* Key = nullptr;
  TRBNode* Left = nullptr;
  TRBNode* Right = nullptr;
  TRBNode* Parent = nullptr;
  Byte Color = 0;  // 0 red, 1 black
};

// Holds the addresses of key records only; it never frees a key record.
class TRBTree {
 public:
  explicit TRBTree(TRBCompare compare) : compare_(compare) {}
  ~TRBTree() { Clear(); }
  TRBTree(const TRBTree&) = delete;
  TRBTree& operator=(const TRBTree&) = delete;

  void Clear();
  TRBNode* Find(const void* key) const;
  // Inserts key; when an equal key exists, returns that node and does not store key.
  TRBNode* Add(void* key);
  // The next node in ascending order; not to be asked for LastNode().
  static TRBNode* Successor(TRBNode* node);

  TRBNode* Root() const { return root_; }
  TRBNode* FirstNode() const { return first_; }
  TRBNode* LastNode() const { return last_; }

 private:
  void RotateLeft(TRBNode* x);
  void RotateRight(TRBNode* x);
  void Repair(TRBNode* x);

  TRBNode* root_ = nullptr;
  TRBNode* first_ = nullptr;
  TRBNode* last_ = nullptr;
  TRBCompare compare_;
};

// Ordinal byte comparison of two string key records (case-sensitive, a proper prefix first).
int CompareStringKeys(const void* a, const void* b);

// Key record of the object dictionary: the key, then an object that the record does not own.
struct TObjectString {
  AnsiString Key;
  TObject* Object = nullptr;
};
static_assert(std::is_standard_layout_v<TObjectString>, "the key string leads the record");

class TRBCustomDictionary;
using TRBEntryHook = void (TRBCustomDictionary::*)(TRBNode* node);

class TCustomRBEnumerator {
 public:
  TCustomRBEnumerator(Integer value, TRBCustomDictionary* dictionary, TRBEntryHook hook)
      : Value(value), Dictionary(dictionary), Hook(hook) {}
  virtual ~TCustomRBEnumerator() = default;
  virtual void ProcessEntry(TRBNode* node) = 0;

  Integer Value;
  TRBCustomDictionary* Dictionary;
  TRBEntryHook Hook;
};

// Class reference of an enumerator: makes one with (value, dictionary, hook).
using TRBEnumeratorClass = std::unique_ptr<TCustomRBEnumerator> (*)(Integer, TRBCustomDictionary*, TRBEntryHook);

template <class E>
std::unique_ptr<TCustomRBEnumerator> MakeRBEnumerator(Integer value, TRBCustomDictionary* dictionary,
                                                      TRBEntryHook hook) {
  return std::make_unique<E>(value, dictionary, hook);
}

class TRBClearStringEnumerator : public TCustomRBEnumerator {
 public:
  using TCustomRBEnumerator::TCustomRBEnumerator;
  void ProcessEntry(TRBNode* node) override;
};

class TRBClearObjectStringEnumerator : public TCustomRBEnumerator {
 public:
  using TCustomRBEnumerator::TCustomRBEnumerator;
  void ProcessEntry(TRBNode* node) override;
};

class TRBCustomDictionary {
 public:
  explicit TRBCustomDictionary(TRBCompare compare) : tree_(compare) {}
  virtual ~TRBCustomDictionary() = default;  // descendants run Clear in their destructor
  TRBCustomDictionary(const TRBCustomDictionary&) = delete;
  TRBCustomDictionary& operator=(const TRBCustomDictionary&) = delete;

  virtual TRBEnumeratorClass ClearEnumeratorClass() const = 0;
  virtual void EntryHook(TRBNode* node) {}
  // Releases every key record (through the clear enumerator, in ascending order), then empties the tree.
  virtual void Clear();
  // Calls ProcessEntry for every node in ascending key order.
  void Enumerate(TCustomRBEnumerator& enumerator) const;

  TRBTree& Tree() { return tree_; }
  const TRBTree& Tree() const { return tree_; }

 private:
  TRBTree tree_;
};

// Keys are heap-allocated strings owned by the dictionary.
class TRBTStringDictionary : public TRBCustomDictionary {
 public:
  TRBTStringDictionary() : TRBCustomDictionary(CompareStringKeys) {}
  ~TRBTStringDictionary() override { Clear(); }

  TRBEnumeratorClass ClearEnumeratorClass() const override {
    return &MakeRBEnumerator<TRBClearStringEnumerator>;
  }
  // True when the name was added, false when it was present already.
  bool Add(const AnsiString& name);
  bool Contains(const AnsiString& name) const { return Tree().Find(&name) != nullptr; }
};

// Keys are TObjectString records owned by the dictionary; the objects are not owned.
class TRBTObjectDictionary : public TRBTStringDictionary {
 public:
  ~TRBTObjectDictionary() override { Clear(); }

  TRBEnumeratorClass ClearEnumeratorClass() const override {
    return &MakeRBEnumerator<TRBClearObjectStringEnumerator>;
  }
  // The object stored under name, or null.
  TObject* Find(const AnsiString& name) const;
  // Adds name with object unless the name is present already.
  void Add(const AnsiString& name, TObject* object);
  TObjectString* FindEntry(const AnsiString& name) const;
};

}  // namespace qz
