#include "platform/ice/IceLocks.h"

#include "platform/ice/IceErrors.h"
#include "platform/rtl/Cp1252.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qz {

namespace {

// A table whose folder holds no lock file and takes none (read-only): the lock file in the temporary
// folder named after the table file's device and inode, which every such opener of the table finds.
int OpenSpareLockFile(const AnsiString& tableFile) {
  struct stat table;
  if (stat(AnsiToUtf8(tableFile).c_str(), &table) != 0) return -1;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qz-ice-locks";
  if (mkdir(folder.c_str(), 0777) == 0) chmod(folder.c_str(), 01777);  // every user's, sticky
  char name[64];
  std::snprintf(name, sizeof name, "%llx-%llx.lck", static_cast<unsigned long long>(table.st_dev),
                static_cast<unsigned long long>(table.st_ino));
  const int fd = open((folder / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) fchmod(fd, 0666);  // fails harmlessly when another user made it
  return fd;
}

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
  const int failure = errno;
  if (fd_ < 0) fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);  // a read-only folder: shared locks only
  if (fd_ < 0) fd_ = OpenSpareLockFile(tableFile);
  if (fd_ < 0) IceFail(ICE_WRITE_FAILED, tableFile + ".lck: " + std::strerror(failure));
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
