/*
 * Remembers named kernel objects by weak reference, so a name alone keeps nothing alive. Callers
 * hold NamedObjectsLock() across a find and the registration that follows it, because neither
 * function locks.
 */
#include "platform/os/NamedObjects.h"

#include <unordered_map>

namespace qz::kernel {

namespace {
std::unordered_map<std::string, std::weak_ptr<KernelObject>>& Names() {
  static auto* names = new std::unordered_map<std::string, std::weak_ptr<KernelObject>>;
  return *names;
}
}  // namespace

std::mutex& NamedObjectsLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::shared_ptr<KernelObject> FindNamedObject(const std::string& name) {
  auto it = Names().find(name);
  if (it == Names().end()) return nullptr;
  if (auto object = it->second.lock()) return object;
  // The object is gone, so its stale entry is dropped on the way.
  Names().erase(it);
  return nullptr;
}

void RegisterNamedObject(const std::string& name, const std::shared_ptr<KernelObject>& object) {
  Names()[name] = object;
}

}  // namespace qz::kernel
