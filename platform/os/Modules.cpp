/*
 * Keeps a registry of built-in modules and counts how often each is loaded. Registration fills the
 * known list, LoadLibrary moves control to the loaded list, and the other calls accept just
 * handles found there. One lock covers both lists, and an HMODULE is the address of the shared
 * Module.
 */
#include "platform/os/Modules.h"

#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace qz {

namespace {

struct Module {
  AnsiString name;
  std::vector<TModuleExport> exports;
  int loads = 0;
};

struct Registry {
  std::mutex lock;
  std::vector<std::shared_ptr<Module>> known;   // later registrations last
  std::vector<std::shared_ptr<Module>> loaded;  // modules with loads > 0
};

Registry& R() {
  static Registry r;
  return r;
}

std::string_view BaseName(std::string_view fileName) {
  std::size_t slash = fileName.find_last_of("/\\");
  return slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
}

std::shared_ptr<Module> Find(const std::vector<std::shared_ptr<Module>>& list, std::string_view fileName) {
  std::string_view name = BaseName(fileName);
  // Searches from the back, so the newest registration of a name wins and removing it uncovers the
  // one before.
  auto it = std::find_if(list.rbegin(), list.rend(), [&](const auto& m) { return SameText(m->name, name); });
  return it == list.rend() ? nullptr : *it;
}

std::vector<std::shared_ptr<Module>>::iterator LoadedOf(Registry& r, HMODULE module) {
  // Compares addresses without dereferencing the handle, so an unloaded or null handle simply
  // finds nothing.
  return std::find_if(r.loaded.begin(), r.loaded.end(), [&](const auto& m) { return m.get() == module; });
}

}  // namespace

void RegisterBuiltinModule(std::string_view fileName, std::vector<TModuleExport> exports) {
  Registry& r = R();
  std::lock_guard guard(r.lock);
  r.known.push_back(std::make_shared<Module>(Module{AnsiString(BaseName(fileName)), std::move(exports)}));
}

void RemoveBuiltinModule(std::string_view fileName) {
  Registry& r = R();
  std::lock_guard guard(r.lock);
  if (auto m = Find(r.known, fileName)) r.known.erase(std::find(r.known.begin(), r.known.end(), m));
}

HMODULE LoadLibrary(const char* fileName) {
  Registry& r = R();
  std::lock_guard guard(r.lock);
  // The loaded list goes first: while a module is loaded, its name keeps giving the same handle
  // even after a newer registration.
  std::shared_ptr<Module> m = fileName ? Find(r.loaded, fileName) : nullptr;
  if (!m && fileName) m = Find(r.known, fileName);
  if (!m) {
    SetLastError(126);
    return nullptr;
  }
  if (m->loads++ == 0) r.loaded.push_back(m);
  return m.get();
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  Registry& r = R();
  std::lock_guard guard(r.lock);
  auto it = LoadedOf(r, module);
  if (it == r.loaded.end()) {
    SetLastError(6);
    return nullptr;
  }
  for (const TModuleExport& e : (*it)->exports)
    if (name && std::string_view(e.Name) == name) return e.Address;
  SetLastError(127);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  Registry& r = R();
  std::lock_guard guard(r.lock);
  auto it = LoadedOf(r, module);
  if (it == r.loaded.end()) {
    SetLastError(6);
    return FALSE;
  }
  // Two loads need two frees: 2 to 1 keeps the entry, 1 to 0 erases it. A module already removed
  // from the known list is destroyed with that last entry.
  if (--(*it)->loads == 0) r.loaded.erase(it);
  return TRUE;
}

HMODULE GetModuleHandle(const char* fileName) {
  Registry& r = R();
  std::lock_guard guard(r.lock);
  // Adds no load, so the handle is good only while someone else's load lasts.
  return fileName ? Find(r.loaded, fileName).get() : nullptr;
}

}  // namespace qz
