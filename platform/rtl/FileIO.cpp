/*
 * Opens, reads, writes and closes files through descriptors, and makes share modes work with
 * advisory locks. Both ways of opening go through OpenWithShare, which turns access and share mode
 * into a ShareRequest and lets ApplyShareMode test it against the locks of other handles before
 * recording its own. Those locks live as long as the open file description, so closing the handle
 * withdraws them. Failures leave their code in the last error.
 */
#include "platform/rtl/FileIO.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/LastError.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace {

// Lock bytes far beyond any real data; each handle holds a shared lock on the bytes that describe it.
constexpr off_t LockBase = LLONG_MAX - 16;
// The access bytes tell what a handle does, the deny bytes what it forbids others; an opener tests
// its request against the opposite kind.
enum LockByte : off_t { AccessRead = 0, AccessWrite = 1, DenyRead = 2, DenyWrite = 3 };

struct ShareRequest {
  bool read, write, denyRead, denyWrite;
};

// For example, mode 0x21 arrives as access 1 and share 0x20 and yields write and denyWrite.
ShareRequest RequestOf(Cardinal access, Cardinal share) {
  ShareRequest r{};
  r.read = access == fmOpenRead || access == fmOpenReadWrite;
  r.write = access == fmOpenWrite || access == fmOpenReadWrite;
  switch (share & 0xF0) {
    case fmShareDenyWrite: r.denyWrite = true; break;
    case fmShareDenyRead: r.denyRead = true; break;
    case fmShareDenyNone: break;
    default: r.denyRead = r.denyWrite = true; break;  // exclusive, compatibility and unknown modes
  }
  return r;
}

struct flock LockOf(LockByte byte, short type) {
  // The zeroed structure matters: open-file-description locks require l_pid to be 0.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = LockBase + byte;
  fl.l_len = 1;
  return fl;
}

// True when another open file description holds a lock on the byte.
bool Held(int fd, LockByte byte) {
  // Probing with a write lock conflicts even with shared locks; a read lock would not notice them.
  struct flock fl = LockOf(byte, F_WRLCK);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// A shared lock lets several handles mark the same byte, but needs a descriptor open for reading.
bool Take(int fd, LockByte byte) {
  struct flock fl = LockOf(byte, F_RDLCK);
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Checks the request against every other handle of the file and records it; a file lock serialises
// the check between concurrent opens.
bool ApplyShareMode(int fd, const ShareRequest& r) {
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return true;  // no locking on this file system: nothing to enforce
  // If a reader holds DenyWrite, a newcomer asking to write is refused here, before it has
  // recorded anything that would need undoing.
  bool refused = (r.read && Held(fd, DenyRead)) || (r.write && Held(fd, DenyWrite)) ||
                 (r.denyRead && Held(fd, AccessRead)) || (r.denyWrite && Held(fd, AccessWrite));
  if (!refused) {
    if (r.read) Take(fd, AccessRead);
    if (r.write) Take(fd, AccessWrite);
    if (r.denyRead) Take(fd, DenyRead);
    if (r.denyWrite) Take(fd, DenyWrite);
  }
  flock(fd, LOCK_UN);
  return !refused;
}

// With fd -1 nothing is closed, so argument errors leave the caller's handle open.
Integer Fail(int fd, DWORD error) {
  if (fd >= 0) close(fd);
  SetLastError(error);
  return INVALID_FILE_HANDLE;
}

Integer OpenWithShare(std::string_view fileName, int flags, Cardinal access, Cardinal share) {
  std::string path = SysFileName(fileName);
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0 && (flags & O_ACCMODE) == O_RDWR && access == fmOpenWrite && errno == EACCES)
    fd = open(path.c_str(), (flags & ~O_ACCMODE) | O_WRONLY | O_CLOEXEC, 0666);  // write-only file: no locks
  if (fd < 0) return Fail(-1, SetLastErrorFromErrno());
  // A directory can be opened read-only, so it has to be turned away here.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return Fail(fd, ERROR_ACCESS_DENIED);
  // Asks for the descriptor's actual mode, because the fallback above may have made it write-only.
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_WRONLY && !ApplyShareMode(fd, RequestOf(access, share)))
    return Fail(fd, ERROR_SHARING_VIOLATION);
  return fd;
}

}  // namespace

Integer FileOpen(std::string_view fileName, Cardinal mode) {
  Cardinal access = mode & 3;
  if (access > fmOpenReadWrite) return Fail(-1, ERROR_INVALID_PARAMETER);
  // Write-only handles are opened for reading too, so that they can hold their share locks.
  int flags = access == fmOpenRead ? O_RDONLY : O_RDWR;
  return OpenWithShare(fileName, flags, access, mode & 0xF0);
}

Integer FileCreate(std::string_view fileName, Cardinal shareMode) {
  // O_TRUNC is left out on purpose: it would empty the file before the share check could refuse.
  Integer fd = OpenWithShare(fileName, O_RDWR | O_CREAT, fmOpenReadWrite, shareMode & 0xF0);
  if (fd >= 0 && ftruncate(fd, 0) != 0) return Fail(fd, SetLastErrorFromErrno());
  return fd;
}

Integer FileRead(Integer handle, void* buffer, Integer count) {
  if (count < 0) return Fail(-1, ERROR_INVALID_PARAMETER);
  for (;;) {
    ssize_t n = read(handle, buffer, static_cast<std::size_t>(count));
    // May be fewer bytes than asked for; 0 means the end of the file when count is positive.
    if (n >= 0) return static_cast<Integer>(n);
    if (errno != EINTR) {
      SetLastErrorFromErrno();
      return -1;
    }
  }
}

Integer FileWrite(Integer handle, const void* buffer, Integer count) {
  if (count < 0) return Fail(-1, ERROR_INVALID_PARAMETER);
  const char* p = static_cast<const char*>(buffer);
  Integer done = 0;
  while (done < count) {
    ssize_t n = write(handle, p + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno();
      // If 60 of 100 bytes were written before the error, 60 is returned, so callers must compare
      // the result with count.
      return done > 0 ? done : -1;
    }
    done += static_cast<Integer>(n);
  }
  return done;
}

Int64 FileSeek(Integer handle, Int64 offset, Integer origin) {
  int whence = origin == soFromBeginning ? SEEK_SET : origin == soFromCurrent ? SEEK_CUR : SEEK_END;
  // An unknown origin has already become SEEK_END above, so this check must stay ahead of lseek.
  if (origin < soFromBeginning || origin > soFromEnd) return Fail(-1, ERROR_INVALID_PARAMETER);
  off_t pos = lseek(handle, static_cast<off_t>(offset), whence);
  if (pos < 0) {
    SetLastErrorFromErrno();
    return -1;
  }
  return pos;
}

bool FileTruncate(Integer handle, Int64 size) {
  if (ftruncate(handle, static_cast<off_t>(size)) == 0) return true;
  SetLastErrorFromErrno();
  return false;
}

void FileClose(Integer handle) {
  // The result of a failed open may be passed in and is ignored.
  if (handle >= 0) close(handle);
}

}  // namespace qz
