/*
 * Turns pointers into small integers that scripts can hold, and back. One process-wide table keeps
 * two maps in step, pointer to handle and handle to pointer with its kind, both guarded by one
 * lock. Destroy notices remove objects from it and ForgetBookmark removes bookmarks, so a stale
 * number fails the lookup instead of reaching freed memory.
 */
#include "script/ScHandles.h"

#include "platform/classes/DestroyNotice.h"
#include "platform/rtl/Format.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace qz {

namespace {

// Stored with each entry so that a bookmark's handle, for instance, is refused where an object is
// expected.
enum class THandleKind { Object, Class, Bookmark };

// Handles count up and are never used again, so a freed object's handle stays invalid.
class THandleTable final : public TDestroyNotice {
 public:
  THandleTable() { AddDestroyNotice(this); }

  // The same object again and again (an event's sender) is answered from a per-thread memo, without the
  // lock, as long as no handle was dropped since.
  Integer HandleOf(const void* key, THandleKind kind) {
    thread_local TMemo memo;
    // Comparing the drop count matters because a new object may get a freed one's address; the key
    // alone would then bring back the dead handle.
    if (memo.Key == key && memo.Kind == kind && memo.Drops == drops_.load(std::memory_order_acquire))
      return memo.Handle;
    std::lock_guard lock(lock_);
    auto [it, added] = handles_.try_emplace(key, 0);
    if (added) {
      // Counts before storing, so the first handle is 1 and 0 stays free for nil.
      it->second = ++last_;
      entries_.emplace(last_, TEntry{key, kind});
    }
    memo = TMemo{key, kind, it->second, drops_.load(std::memory_order_relaxed)};
    return it->second;
  }

  // The entry's key when the handle is alive and of the kind asked for.
  const void* Find(Integer handle, THandleKind kind) {
    std::lock_guard lock(lock_);
    const auto it = entries_.find(handle);
    if (it == entries_.end() || it->second.Kind != kind) return nullptr;
    return it->second.Key;
  }

  void Forget(Integer handle) {
    std::lock_guard lock(lock_);
    const auto it = entries_.find(handle);
    if (it == entries_.end()) return;
    drops_.fetch_add(1, std::memory_order_release);
    // Goes first because it reads the key through the iterator that the next line invalidates.
    handles_.erase(it->second.Key);
    entries_.erase(it);
  }

  void ObjectDestroyed(const TObject* object) override {
    std::lock_guard lock(lock_);
    const auto it = handles_.find(object);
    // An object that never got a handle does not count as a drop, so the memos stay valid.
    if (it == handles_.end()) return;
    drops_.fetch_add(1, std::memory_order_release);
    entries_.erase(it->second);
    handles_.erase(it);
  }

 private:
  struct TEntry {
    const void* Key;
    THandleKind Kind;
  };
  struct TMemo {
    const void* Key = nullptr;
    THandleKind Kind = THandleKind::Object;
    Integer Handle = 0;
    std::uint64_t Drops = 0;
  };
  std::mutex lock_;
  std::atomic<std::uint64_t> drops_{0};  // handles dropped so far: a memo taken before a drop is stale
  Integer last_ = 0;
  std::unordered_map<const void*, Integer> handles_;
  std::unordered_map<Integer, TEntry> entries_;
};

THandleTable& Handles() {
  static THandleTable* table = new THandleTable;  // objects are destroyed until the very end
  return *table;
}

[[noreturn]] void HandleError(const Variant& value) {
  throw EscHandleError(Format("Invalid object handle: %s", {VarToStr(value)}));
}

bool IsNil(const Variant& value) {
  return value.IsNull() || value.IsEmpty() || (VarIsOrdinal(value) && value.AsInt64() == 0);
}

Integer HandleOf(const Variant& value) {
  if (!VarIsOrdinal(value)) HandleError(value);
  const Int64 handle = value.AsInt64();
  // Checked at 64 bits, before narrowing: 4294967297 would otherwise turn into handle 1.
  if (handle <= 0 || handle > 0x7FFFFFFF) HandleError(value);
  return static_cast<Integer>(handle);
}

}  // namespace

Variant ObjectToValue(TObject* object) { return object ? Variant(Handles().HandleOf(object, THandleKind::Object)) : Variant(0); }

TObject* ValueToObject(const Variant& value) {
  if (IsNil(value)) return nullptr;
  const void* object = Handles().Find(HandleOf(value), THandleKind::Object);
  if (!object) HandleError(value);
  return const_cast<TObject*>(static_cast<const TObject*>(object));
}

Variant ClassToValue(TClass cls) { return cls ? Variant(Handles().HandleOf(cls, THandleKind::Class)) : Variant(0); }

// Unlike ValueToObject this does not raise: text, numbers out of range and handles of another kind
// all give nullptr.
TClass ValueToClass(const Variant& value) {
  if (IsNil(value) || !VarIsOrdinal(value)) return nullptr;
  const Int64 handle = value.AsInt64();
  if (handle <= 0 || handle > 0x7FFFFFFF) return nullptr;
  return static_cast<TClass>(Handles().Find(static_cast<Integer>(handle), THandleKind::Class));
}

Variant BookmarkToValue(void* bookmark) {
  return bookmark ? Variant(Handles().HandleOf(bookmark, THandleKind::Bookmark)) : Variant(0);
}

void* ValueToBookmark(const Variant& value) {
  if (IsNil(value)) return nullptr;
  const void* bookmark = Handles().Find(HandleOf(value), THandleKind::Bookmark);
  if (!bookmark) HandleError(value);
  return const_cast<void*>(bookmark);
}

// Call it when the bookmark is freed, as destroy notices cover objects only. A handle already
// forgotten is ignored.
void ForgetBookmark(const Variant& value) {
  if (!IsNil(value)) Handles().Forget(HandleOf(value));
}

}  // namespace qz
