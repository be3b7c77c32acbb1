/*
 * Builds Windows-style mappings on memfd for unnamed memory and on POSIX shared-memory objects for
 * named memory. CreateFileMapping prepares a locked object under a hidden name and links it to the
 * wanted one, or joins the object already there; OpenFileMapping only joins. Locks on each
 * MappingObject's descriptor show other processes that the object is held, and its destructor uses
 * them to decide whether to remove the name. Views() ties each mapped address to its length and
 * its mapping, so a view keeps the object held without a handle.
 */
#include "platform/os/FileMapping.h"

#include "platform/os/Kernel.h"
#include "platform/os/RuntimeFolder.h"
#include "platform/rtl/LastError.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace {

constexpr const char* ShmFolder = "/dev/shm";  // where shm_open keeps its objects
constexpr std::uint64_t AllocationGranularity = 65536;

// Lock bytes: every holder in the project keeps a shared lock on HolderByte; holders of an object the project
// created also keep one on CreatorByte. Other programs take no lock at all.
constexpr off_t HolderByte = 0;
// The locks are advisory and lie over the object's first two bytes without touching their
// contents.
constexpr off_t CreatorByte = 1;

// F_OFD locks belong to the open file description, not to the process. Two separate opens in one
// process therefore count as two holders, and closing one leaves the other's lock in place.
bool Lock(int fd, off_t byte, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0;
}

// Whether some holder (any process) has the byte locked.
bool Held(int fd, off_t byte) {
  struct flock lock {};
  // Asking for a write lock conflicts with shared and exclusive locks alike; F_UNLCK comes back
  // when nothing conflicts. This descriptor's own locks don't count.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// shmName is set only for objects the project created: the last of their holders removes the name.
class MappingObject final : public kernel::KernelObject {
 public:
  MappingObject(int fd, std::string shmName, bool writable)
      : fd_(fd), shmName_(std::move(shmName)), writable_(writable) {}
  ~MappingObject() override {
    // The shared lock can become exclusive only when no other descriptor holds the byte. The name
    // must go before close releases the lock: a process waiting in Join then finds the link count
    // at zero and doesn't adopt the dying object.
    if (!shmName_.empty() && Lock(fd_, HolderByte, F_WRLCK, false)) shm_unlink(shmName_.c_str());
    close(fd_);
  }
  int Fd() const { return fd_; }
  bool Writable() const { return writable_; }

 private:
  int fd_;
  std::string shmName_;
  bool writable_;
};

struct View {
  std::size_t length;
  // This reference keeps the descriptor, and with it the locks, for as long as the view exists.
  std::shared_ptr<MappingObject> mapping;
};

std::mutex& ViewsLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::map<std::uintptr_t, View>& Views() {
  // Ordered by address, because FlushViewOfFile has to find the view around an address inside it.
  static auto* views = new std::map<std::uintptr_t, View>;
  return *views;
}

// "/" + the flattened name; empty with ERROR_INVALID_NAME when no object can have that name.
std::string ShmName(LPCSTR name) {
  std::string flat = kernel::FlattenObjectName(name);
  if (flat == "." || flat == ".." || flat.size() > 250) {
    SetLastError(ERROR_INVALID_NAME);
    return {};
  }
  return "/" + flat;
}

// Takes a holder's locks on an opened object, whoever created it; false when the project's last holder
// removed it meanwhile. createdByProject tells whether the project's clean-up applies to it.
bool Join(int fd, bool& createdByProject) {
  createdByProject = Held(fd, CreatorByte);
  // Waits while a last holder has the byte exclusively in order to remove the name.
  if (!Lock(fd, HolderByte, F_RDLCK, true)) return false;
  if (createdByProject && !Lock(fd, CreatorByte, F_RDLCK, true)) return false;
  struct stat st;
  // A link count of 0 means the name went while this call waited. The caller then closes the
  // descriptor, which also drops the locks taken here.
  return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// The descriptor passes to the new object. The error is set on success too, since
// ERROR_ALREADY_EXISTS beside a valid handle tells the caller that the object was there before.
HANDLE Wrap(int fd, std::string shmName, bool writable, DWORD error) {
  SetLastError(error);
  return kernel::AddHandle(std::make_shared<MappingObject>(fd, std::move(shmName), writable));
}

HANDLE CreateAnonymous(off_t size, bool writable) {
  int fd = memfd_create("qz-mapping", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) {
    // Must come before close, which may change errno.
    SetLastErrorFromErrno();
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return Wrap(fd, {}, writable, ERROR_SUCCESS);
}

// A new object of full size under a private name, already locked, so that it appears complete.
int CreateHidden(off_t size, std::string& hiddenName) {
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep the names of processes and threads apart: process 4711 starts with
  // "/qz-new-4711-0".
  hiddenName = "/qz-new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  int fd = shm_open(hiddenName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The umask can narrow the mode given to shm_open; fchmod sets exactly 0600.
  if (fchmod(fd, 0600) != 0 || ftruncate(fd, size) != 0 || !Lock(fd, HolderByte, F_RDLCK, false) ||
      !Lock(fd, CreatorByte, F_RDLCK, false)) {
    // close and shm_unlink may overwrite errno, which the caller still turns into the last error.
    int err = errno;
    close(fd);
    shm_unlink(hiddenName.c_str());
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                         DWORD maximumSizeLow, LPCSTR name) {
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // Only the low byte names the page protection: SEC_COMMIT | PAGE_READWRITE, 0x08000004, gives
  // 0x04.
  DWORD page = protect & 0xFF;
  if (page != PAGE_READONLY && page != PAGE_READWRITE && page != PAGE_WRITECOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // PAGE_WRITECOPY doesn't count as writable; such a mapping can be written only through
  // FILE_MAP_COPY views.
  bool writable = page == PAGE_READWRITE;
  // High 1 and low 0 make 4 GiB. With the top bit set the value turns negative and is refused
  // together with 0.
  auto size = static_cast<off_t>((static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow);
  if (size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!name || !*name) return CreateAnonymous(size, writable);
  std::string shmName = ShmName(name);
  if (shmName.empty()) return nullptr;
  std::string hiddenName;
  int fd = CreateHidden(size, hiddenName);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  std::string hiddenPath = ShmFolder + hiddenName, path = ShmFolder + shmName;
  HANDLE result = nullptr;
  // An existing object may vanish before it is opened, or lose its last holder before Join is
  // through; the next round then tries the link again.
  for (int attempt = 0; attempt < 8 && !result; ++attempt) {
    // link is atomic and never replaces a name, so of several creators one wins, and the others
    // find an object that already has its size and locks.
    if (link(hiddenPath.c_str(), path.c_str()) == 0) {
      result = Wrap(fd, shmName, writable, ERROR_SUCCESS);
      // The handle's object owns the descriptor now; -1 keeps the clean-up below from closing it.
      fd = -1;
      break;
    }
    if (errno != EEXIST) {
      SetLastErrorFromErrno();
      break;
    }
    int existing = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (existing < 0) continue;  // removed in between
    bool createdByProject = false;
    if (Join(existing, createdByProject))
      result = Wrap(existing, createdByProject ? shmName : std::string(), writable, ERROR_ALREADY_EXISTS);
    else
      close(existing);
  }
  // Needed on success too: the object lives on under its linked name.
  shm_unlink(hiddenName.c_str());
  if (fd >= 0) close(fd);
  if (!result && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_ACCESS_DENIED);
  return result;
}

HANDLE OpenFileMapping(DWORD desiredAccess, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string shmName = ShmName(name);
  if (shmName.empty()) return nullptr;
  // Read-write even for a read-only handle, because fcntl grants the exclusive lock the destructor
  // asks for only on a writable descriptor. The handle's own limit is the writable flag below.
  int fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToWindowsError(errno));
    return nullptr;
  }
  bool createdByProject = false;
  if (!Join(fd, createdByProject)) {
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  bool writable = (desiredAccess & FILE_MAP_WRITE) != 0;
  return Wrap(fd, createdByProject ? shmName : std::string(), writable, ERROR_SUCCESS);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto object = kernel::Lookup<MappingObject>(mapping);
  if (!object) return nullptr;
  bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
  // Compared as a whole, because FILE_MAP_ALL_ACCESS also contains bit 0x0001 and would otherwise
  // become a private copy.
  bool copy = desiredAccess == FILE_MAP_COPY;
  if (write && !copy && !object->Writable()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
  // Offsets go in steps of 64 KiB: 131072 passes, 4096 is refused though it may be a page
  // boundary.
  if (offset % AllocationGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  struct stat st;
  if (fstat(object->Fd(), &st) != 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  auto size = static_cast<std::uint64_t>(st.st_size);
  // For 0 bytes, an object of 100,000 bytes mapped from 65,536 gives a view of 34,464.
  std::uint64_t length = bytes ? bytes : (offset < size ? size - offset : 0);
  if (length == 0 || offset + length > size) {  // never a view past the object's real end
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int protection = PROT_READ | (write || copy ? PROT_WRITE : 0);
  // With MAP_PRIVATE, writes stay in this view and don't reach the shared object. MAP_POPULATE
  // brings the pages in now rather than at first touch.
  void* base = mmap(nullptr, length, protection, (copy ? MAP_PRIVATE : MAP_SHARED) | MAP_POPULATE, object->Fd(),
                    static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  std::lock_guard guard(ViewsLock());
  Views().emplace(reinterpret_cast<std::uintptr_t>(base), View{length, std::move(object)});
  SetLastError(ERROR_SUCCESS);
  return base;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  // Declared outside the locked block, so that what may be the last reference to the mapping goes
  // only after the unmapping and without ViewsLock held.
  View view;
  {
    std::lock_guard guard(ViewsLock());
    auto it = Views().find(reinterpret_cast<std::uintptr_t>(baseAddress));
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    view = std::move(it->second);
    // The entry must go before munmap: a concurrent MapViewOfFile could get the freed address at
    // once, and its emplace would do nothing while the old entry was there.
    Views().erase(it);
  }
  munmap(const_cast<void*>(baseAddress), view.length);
  return TRUE;
}

BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T bytes) {
  auto address = reinterpret_cast<std::uintptr_t>(baseAddress);
  // Held through msync, so that UnmapViewOfFile can't take the view away meanwhile.
  std::lock_guard guard(ViewsLock());
  // upper_bound finds the first view that starts after the address, so only the one before it can
  // contain the address.
  auto it = Views().upper_bound(address);
  if (it == Views().begin() || address >= std::prev(it)->first + std::prev(it)->second.length) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  --it;
  std::uintptr_t end = it->first + it->second.length;
  // 0 bytes, or a range reaching past the view, flushes up to the view's end.
  std::uintptr_t stop = bytes && address + bytes < end ? address + bytes : end;
  // msync wants a page-aligned start: with 4 KiB pages, 0x12345 becomes 0x12000.
  std::uintptr_t start = address & ~static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE) - 1);
  if (msync(reinterpret_cast<void*>(start), stop - start, MS_SYNC) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

}  // namespace qz
