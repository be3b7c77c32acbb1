/*
 * Maps HANDLE values to shared kernel objects in one locked table. AddHandle stores a reference
 * and raises the object's handleCount, LookupHandle hands out another reference, and CloseHandle
 * drops the entry and tells the object when its count reaches zero. A lookup result keeps the
 * object alive even if the handle is closed meanwhile.
 */
#include "platform/os/Handles.h"

#include "platform/os/Kernel.h"
#include "platform/rtl/LastError.h"

#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace qz {

namespace kernel {

namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<UINT_PTR, std::shared_ptr<KernelObject>> objects;
  // Starts at 4 and grows by 4, so handles run 4, 8, 12 and a null HANDLE never matches an entry.
  UINT_PTR next = 4;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // lives until process end, past static destructors
  return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  auto& table = Table();
  std::lock_guard guard(table.lock);
  UINT_PTR value = table.next;
  table.next += 4;
  ++object->handleCount;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  auto& table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<UINT_PTR>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

void SetInvalidHandleError() { SetLastError(ERROR_INVALID_HANDLE); }

}  // namespace kernel

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<kernel::KernelObject> object;
  {
    auto& table = kernel::Table();
    std::lock_guard guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<UINT_PTR>(handle));
    if (it == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Moved out so that the object outlives the erase, and LastHandleClosed and a possible
    // destructor run after the table lock is released.
    object = std::move(it->second);
    table.objects.erase(it);
  }
  if (--object->handleCount == 0) object->LastHandleClosed();
  return TRUE;
}

BOOL DuplicateHandle(HANDLE source, HANDLE* target) {
  auto object = kernel::LookupHandle(source);
  if (!object || !target) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = kernel::AddHandle(std::move(object));
  return TRUE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

}  // namespace qz
