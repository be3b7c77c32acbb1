#include "script/ScHandles.h"

#include "platform/classes/DestroyNotice.h"
#include "platform/rtl/Format.h"

#include <mutex>
#include <unordered_map>

namespace qz {

namespace {

enum class THandleKind { Object, Class, Bookmark };

// Handles count up and are never used again, so a freed object's handle stays invalid.
class THandleTable final : public TDestroyNotice {
 public:
  THandleTable() { AddDestroyNotice(this); }

  Integer HandleOf(const void* key, THandleKind kind) {
    std::lock_guard lock(lock_);
    auto [it, added] = handles_.try_emplace(key, 0);
    if (added) {
      it->second = ++last_;
      entries_.emplace(last_, TEntry{key, kind});
    }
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
    handles_.erase(it->second.Key);
    entries_.erase(it);
  }

  void ObjectDestroyed(const TObject* object) override {
    std::lock_guard lock(lock_);
    const auto it = handles_.find(object);
    if (it == handles_.end()) return;
    entries_.erase(it->second);
    handles_.erase(it);
  }

 private:
  struct TEntry {
    const void* Key;
    THandleKind Kind;
  };
  std::mutex lock_;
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

void ForgetBookmark(const Variant& value) {
  if (!IsNil(value)) Handles().Forget(HandleOf(value));
}

}  // namespace qz
