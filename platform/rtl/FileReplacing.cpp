#include "platform/rtl/FileReplacing.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace qz {

namespace {

// Why a replacement failed: the error number and the text the message shows.
struct TFailure {
  DWORD Error = ERROR_SUCCESS;
  AnsiString Reason;
  bool Set(DWORD error) {
    Error = error;
    Reason = SysErrorMessage(error);
    return false;
  }
  bool FromErrno() { return Set(ErrnoToWindowsError(errno)); }
};

// The file a name stands for: a symbolic link's target is replaced, not the link.
AnsiString TargetOf(std::string_view fileName) {
  char resolved[PATH_MAX];
  if (!realpath(SysFileName(fileName).c_str(), resolved)) return AnsiString(fileName);
  AnsiString name;
  return FileNameFromSys(resolved, name) ? name : AnsiString(fileName);
}

// Names of a process's own streams (/dev/stdout, /dev/fd/1, /proc/self/fd/1): written to, never replaced.
bool IsStreamName(const std::string& sysName) {
  return sysName.starts_with("/dev/std") || sysName.starts_with("/dev/fd/") || sysName.starts_with("/proc/");
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A pipe, a device or a stream of the process: the content goes to it as it is.
bool WriteDirectly(const std::string& sysName, std::string_view content, TFailure& failure) {
  const int fd = open(sysName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return failure.FromErrno();
  const bool ok = WriteAll(fd, content) || failure.FromErrno();
  if (close(fd) != 0 && ok) return failure.FromErrno();
  return ok;
}

// A name beside the target that no other process makes: the target's name, cut short where the folder's name
// limit asks (at a character's start), the process and a counter.
std::string TemporaryName(const std::string& sysTarget, unsigned number) {
  const std::size_t slash = sysTarget.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : sysTarget.substr(0, slash + 1);
  const std::string stem = slash == std::string::npos ? sysTarget : sysTarget.substr(slash + 1);
  const std::string suffix = "." + std::to_string(getpid()) + "." + std::to_string(number) + ".tmp";
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t room = static_cast<std::size_t>(limit > 0 ? limit : NAME_MAX) - suffix.size();
  std::size_t keep = std::min(stem.size(), room);
  while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  return sysTarget.substr(0, sysTarget.size() - stem.size()) + stem.substr(0, keep) + suffix;
}

// A new file beside the target, created with the permissions new files get (the umask applies).
int CreateTemporary(const std::string& sysTarget, std::string& tempName) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    tempName = TemporaryName(sysTarget, ++counter);
    const int fd = open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

// Writes and flushes the temporary file.
bool WriteTemporary(int fd, std::string_view content, const struct stat* old, TFailure& failure) {
  const bool ok = (WriteAll(fd, content) && (!old || fchmod(fd, old->st_mode & 07777) == 0) && fsync(fd) == 0) ||
                  failure.FromErrno();
  if (close(fd) != 0 && ok) return failure.FromErrno();
  return ok;
}

bool ReadsBack(const TReadBackCheck& readBack, const std::string& sysName, TFailure& failure) {
  if (!readBack) return true;
  AnsiString name, reason;
  FileNameFromSys(sysName, name);
  bool ok = false;
  try {
    ok = readBack(name, reason);
  } catch (const Exception& e) {
    reason = e.Message();
  }
  if (ok) return true;
  failure.Error = ERROR_INVALID_PARAMETER;
  failure.Reason = reason.empty() ? "Die geschriebene Datei kann nicht wieder gelesen werden"_a : reason;
  return false;
}

// The file's whole content from its start; false on a read error.
bool ReadWhole(int fd, std::string& content) {
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    content.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

// The content over the file's from its start, the file cut to it and flushed.
bool PutContent(int fd, std::string_view content) {
  return lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, content) &&
         ftruncate(fd, static_cast<off_t>(content.size())) == 0 && fsync(fd) == 0;
}

// The folder refuses a new file, the file may be written: its space is reserved before anything of it changes,
// and its earlier content, kept in memory, is put back when the write or the read-back fails.
bool WriteInPlace(const std::string& sysTarget, std::string_view content, const TReadBackCheck& readBack,
                  TFailure& failure) {
  const int fd = open(sysTarget.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return failure.FromErrno();
  std::string earlier;
  bool ok = ReadWhole(fd, earlier) || failure.FromErrno();
  if (ok && content.size() > earlier.size()) {
    const int reserved = posix_fallocate(fd, 0, static_cast<off_t>(content.size()));
    if (reserved != 0) {
      (void)!ftruncate(fd, static_cast<off_t>(earlier.size()));
      errno = reserved;
      ok = failure.FromErrno();
    }
  }
  if (ok) {
    ok = (PutContent(fd, content) || failure.FromErrno()) && ReadsBack(readBack, sysTarget, failure);
    if (!ok) PutContent(fd, earlier);
  }
  close(fd);
  return ok;
}

// A regular file or a new one: written beside it and renamed over it; folderRefuses when the folder takes no
// new file beside an existing one.
bool ReplaceBeside(const std::string& sysTarget, const struct stat* old, std::string_view content,
                   const TReadBackCheck& readBack, TFailure& failure, bool& folderRefuses) {
  std::string tempName;
  const int fd = CreateTemporary(sysTarget, tempName);
  if (fd < 0) {
    folderRefuses = old && (errno == EACCES || errno == EPERM);
    return failure.FromErrno();
  }
  const bool ok = WriteTemporary(fd, content, old, failure) && ReadsBack(readBack, tempName, failure) &&
                  (rename(tempName.c_str(), sysTarget.c_str()) == 0 || failure.FromErrno());
  if (!ok) unlink(tempName.c_str());
  return ok;
}

bool Replace(std::string_view fileName, std::string_view content, const TReadBackCheck& readBack, TFailure& failure) {
  if (IsStreamName(SysFileName(fileName))) return WriteDirectly(SysFileName(fileName), content, failure);
  const AnsiString target = TargetOf(fileName);
  const std::string sysTarget = SysFileName(target);
  struct stat old;
  const bool exists = stat(sysTarget.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return failure.Set(ERROR_ACCESS_DENIED);
  if (exists && !S_ISREG(old.st_mode)) return WriteDirectly(sysTarget, content, failure);
  if (exists && access(sysTarget.c_str(), W_OK) != 0) return failure.FromErrno();
  // Held until the new file is in place: a handle that denies writing keeps the file as it is.
  const Integer guard = exists ? FileOpen(target, fmOpenWrite | fmShareDenyNone) : INVALID_FILE_HANDLE;
  if (exists && guard == INVALID_FILE_HANDLE) return failure.Set(GetLastError());
  bool folderRefuses = false;
  const bool ok = ReplaceBeside(sysTarget, exists ? &old : nullptr, content, readBack, failure, folderRefuses);
  FileClose(guard);  // the read-back of a file written in place opens it as any reader does
  return folderRefuses ? WriteInPlace(sysTarget, content, readBack, failure) : ok;
}

}  // namespace

void SaveFileReplacing(std::string_view fileName, std::string_view content, const TReadBackCheck& readBack) {
  TFailure failure;
  if (!Replace(fileName, content, readBack, failure))
    throw EFCreateError(Format("Datei %s kann nicht erstellt werden. %s", {fileName, failure.Reason}));
}

bool TrySaveFileReplacing(std::string_view fileName, std::string_view content) {
  TFailure failure;
  const bool ok = Replace(fileName, content, {}, failure);
  SetLastError(failure.Error);
  return ok;
}

}  // namespace qz
