/*
 * Builds recursive mutexes that can be shared between processes through byte locks on a file.
 * Creating or opening a name yields one MutexObject per name in this process, holding a shared
 * lock on the first byte for as long as its descriptor is open. Acquiring takes the second byte
 * exclusively, while owner_ and count_ settle ownership between threads here. An unnamed mutex has
 * no descriptor and uses those two fields alone.
 */
#include "platform/os/Mutex.h"

#include "platform/os/NamedObjects.h"
#include "platform/os/RuntimeFolder.h"
#include "platform/rtl/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace qz {

namespace {

constexpr off_t ExistenceByte = 0;
constexpr off_t OwnershipByte = 1;

bool LockByte(int fd, off_t byte, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  // These locks belong to the open file description, not to the process or thread, so closing
  // another descriptor of the same file does not drop them.
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0;
}

class MutexObject final : public kernel::KernelObject {
 public:
  explicit MutexObject(int fd) : fd_(fd) {}
  ~MutexObject() override {
    if (fd_ >= 0) close(fd_);
  }
  bool Waitable() const override { return true; }
  bool NeedsPolling() const override { return true; }  // another process's unlock wakes nobody

  bool TryAcquire() override {
    std::lock_guard guard(lock_);
    if (count_ > 0 && owner_ == std::this_thread::get_id()) {
      ++count_;
      return true;
    }
    // The count must be tested before the file: all threads share one descriptor, and locking the
    // byte again through it would succeed even while another thread here owns the mutex.
    if (count_ > 0 || (fd_ >= 0 && !LockByte(fd_, OwnershipByte, F_WRLCK, false))) return false;
    owner_ = std::this_thread::get_id();
    count_ = 1;
    return true;
  }

  bool IsSignaled() override {
    std::lock_guard guard(lock_);
    if (count_ > 0) return owner_ == std::this_thread::get_id();
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = OwnershipByte;
    lock.l_len = 1;
    // F_OFD_GETLK only asks: l_type comes back as F_UNLCK when no other holder would stand in the
    // way.
    return fd_ < 0 || (fcntl(fd_, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK);
  }

  void Unacquire() override { Release(); }

  bool Release() {
    std::lock_guard guard(lock_);
    if (count_ == 0 || owner_ != std::this_thread::get_id()) return false;
    // The file lock is given up with the outermost release only: after three acquires the count
    // goes 2, 1, 0 and the byte is unlocked at 0.
    if (--count_ == 0 && fd_ >= 0) LockByte(fd_, OwnershipByte, F_UNLCK, false);
    return true;
  }

 private:
  int fd_;  // -1 for an unnamed mutex
  std::mutex lock_;
  std::thread::id owner_;
  int count_ = 0;
};

std::string LockFilePath(LPCSTR name) {
  std::string flat = kernel::FlattenObjectName(name);
  if (flat == "." || flat == ".." || flat.size() > 255) {
    SetLastError(ERROR_INVALID_NAME);
    return {};
  }
  std::string folder = kernel::RuntimeSubfolder("mutex");
  return folder.empty() ? folder : folder + flat;
}

// Opens the lock file and joins its holders; sets ERROR_ALREADY_EXISTS when others hold it already.
std::shared_ptr<MutexObject> OpenLockFile(LPCSTR name, bool create) {
  std::string path = LockFilePath(name);
  if (path.empty()) return nullptr;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToWindowsError(errno));
    return nullptr;
  }
  // An exclusive lock on this byte succeeds only if nobody holds the shared one, which is how a
  // leftover file is told from a living mutex.
  bool alone = LockByte(fd, ExistenceByte, F_WRLCK, false);
  if (alone && !create) {
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // When others hold the name this waits for a newcomer that still has the exclusive lock to turn
  // it into a shared one.
  LockByte(fd, ExistenceByte, F_RDLCK, true);  // turning the exclusive lock into a shared one is atomic
  SetLastError(alone ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return std::make_shared<MutexObject>(fd);
}

}  // namespace

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  HANDLE handle = kernel::CreateNamedObject<MutexObject>(name, [&]() -> std::shared_ptr<MutexObject> {
    if (!name || !*name) return std::make_shared<MutexObject>(-1);
    return OpenLockFile(name, true);
  });
  if (handle && initialOwner) {
    DWORD error = GetLastError();
    // Does not wait: if someone else owns an existing mutex, the handle is returned without
    // ownership.
    kernel::Lookup<MutexObject>(handle)->TryAcquire();
    SetLastError(error);
  }
  return handle;
}

HANDLE OpenMutex(DWORD, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Held from search to registration, so two threads cannot both open the file and create separate
  // objects for one name.
  std::lock_guard guard(kernel::NamedObjectsLock());
  if (auto existing = kernel::FindNamedObject(name)) {
    if (!std::dynamic_pointer_cast<MutexObject>(existing)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return kernel::AddHandle(std::move(existing));
  }
  auto object = OpenLockFile(name, false);
  if (!object) return nullptr;
  kernel::RegisterNamedObject(name, object);
  return kernel::AddHandle(std::move(object));
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = kernel::Lookup<MutexObject>(mutex);
  if (!object) return FALSE;
  if (!object->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

}  // namespace qz
