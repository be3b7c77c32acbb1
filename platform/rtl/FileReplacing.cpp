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

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qz {

namespace {

[[noreturn]] void Refuse(std::string_view fileName, const AnsiString& reason) {
  throw EFCreateError(Format("Datei %s kann nicht erstellt werden. %s", {fileName, reason}));
}

AnsiString ErrnoReason() { return SysErrorMessage(ErrnoToWindowsError(errno)); }

// The file a name stands for: a symbolic link's target is replaced, not the link.
AnsiString TargetOf(std::string_view fileName) {
  char resolved[PATH_MAX];
  if (!realpath(SysFileName(fileName).c_str(), resolved)) return AnsiString(fileName);
  AnsiString name;
  return FileNameFromSys(resolved, name) ? name : AnsiString(fileName);
}

// A new file beside the target, created with the permissions new files get (the umask applies).
Integer CreateTemporary(const AnsiString& target, AnsiString& tempName) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    tempName = target + "." + IntToStr(static_cast<Int64>(getpid())) + "." + IntToStr(static_cast<Int64>(++counter)) + ".tmp";
    const int fd = open(SysFileName(tempName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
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

// Writes and flushes the temporary file; the reason when it fails.
bool WriteTemporary(int fd, std::string_view content, const struct stat* old, AnsiString& reason) {
  const bool ok = WriteAll(fd, content) && (!old || fchmod(fd, old->st_mode & 07777) == 0) && fsync(fd) == 0;
  if (!ok) reason = ErrnoReason();
  if (close(fd) != 0 && ok) {
    reason = ErrnoReason();
    return false;
  }
  return ok;
}

}  // namespace

void SaveFileReplacing(std::string_view fileName, std::string_view content, const TReadBackCheck& readBack) {
  const AnsiString target = TargetOf(fileName);
  struct stat old;
  const bool exists = stat(SysFileName(target).c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) Refuse(fileName, SysErrorMessage(ERROR_ACCESS_DENIED));
  if (exists && access(SysFileName(target).c_str(), W_OK) != 0) Refuse(fileName, ErrnoReason());
  // Held until the new file is in place: a handle that denies writing keeps the file as it is.
  const Integer guard = exists ? FileOpen(target, fmOpenWrite | fmShareDenyNone) : INVALID_FILE_HANDLE;
  if (exists && guard == INVALID_FILE_HANDLE) Refuse(fileName, SysErrorMessage(GetLastError()));
  AnsiString tempName, reason;
  const int fd = CreateTemporary(target, tempName);
  bool ok = fd >= 0;
  if (!ok) reason = ErrnoReason();
  else ok = WriteTemporary(fd, content, exists ? &old : nullptr, reason);
  if (ok && readBack) {
    try {
      ok = readBack(tempName, reason);
      if (!ok && reason.empty()) reason = "Die geschriebene Datei kann nicht wieder gelesen werden"_a;
    } catch (const Exception& e) {
      ok = false;
      reason = e.Message();
    }
  }
  if (ok && rename(SysFileName(tempName).c_str(), SysFileName(target).c_str()) != 0) {
    ok = false;
    reason = ErrnoReason();
  }
  FileClose(guard);
  if (ok) return;
  if (fd >= 0) unlink(SysFileName(tempName).c_str());
  Refuse(fileName, reason);
}

}  // namespace qz
