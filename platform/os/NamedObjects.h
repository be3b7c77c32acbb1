// Names of kernel objects known inside this process (used inside platform/os).
#pragma once

#include "platform/os/Kernel.h"
#include "platform/rtl/LastError.h"

#include <functional>
#include <mutex>
#include <string>

namespace qz::kernel {

std::mutex& NamedObjectsLock();
std::shared_ptr<KernelObject> FindNamedObject(const std::string& name);
void RegisterNamedObject(const std::string& name, const std::shared_ptr<KernelObject>& object);

// Opens the object of that name or creates it; sets ERROR_ALREADY_EXISTS or ERROR_SUCCESS. A name used by
// another kind of object fails with ERROR_INVALID_HANDLE; null or empty names make unnamed objects.
template <class T, class Factory>
HANDLE CreateNamedObject(LPCSTR name, Factory create) {
  if (!name || !*name) {
    std::shared_ptr<KernelObject> object = create();
    if (!object) return nullptr;
    SetLastError(ERROR_SUCCESS);
    return AddHandle(std::move(object));
  }
  std::lock_guard guard(NamedObjectsLock());
  if (auto existing = FindNamedObject(name)) {
    if (!std::dynamic_pointer_cast<T>(existing)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE handle = AddHandle(std::move(existing));
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  SetLastError(ERROR_SUCCESS);
  std::shared_ptr<KernelObject> object = create();
  if (!object) return nullptr;
  RegisterNamedObject(name, object);
  DWORD error = GetLastError();  // the factory may have found the object in another process
  HANDLE handle = AddHandle(std::move(object));
  SetLastError(error);
  return handle;
}

}  // namespace qz::kernel
