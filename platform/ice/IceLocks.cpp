#include "platform/ice/IceLocks.h"

#include "platform/ice/IceErrors.h"
#include "platform/rtl/Cp1252.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qz {

namespace {

// Byte 0 is the table's; record n is byte n.
bool SetLock(int fd, short type, Int64 offset) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) return false;
  IceFail(ICE_WRITE_FAILED, std::strerror(errno));
}

}  // namespace

IceLockFile::IceLockFile(const AnsiString& tableFile, bool exclusive) {
  const std::string name = AnsiToUtf8(tableFile + ".lck");
  fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);  // a read-only folder: shared locks only
  if (fd_ < 0) IceFail(ICE_WRITE_FAILED, tableFile + ".lck: " + std::strerror(errno));
  bool held = false;
  try {
    held = SetLock(fd_, exclusive ? F_WRLCK : F_RDLCK, 0);
  } catch (...) {
    close(fd_);
    throw;
  }
  if (!held) {
    close(fd_);
    IceFail(ICE_TABLE_IN_USE, tableFile);
  }
}

IceLockFile::~IceLockFile() { close(fd_); }

bool IceLockFile::TryLockRecord(Int64 recno) { return SetLock(fd_, F_WRLCK, recno); }

void IceLockFile::UnlockRecord(Int64 recno) { SetLock(fd_, F_UNLCK, recno); }

}  // namespace qz
