/*
 * Answers queries for host, user and folder names from POSIX calls and environment variables. The
 * AnsiString functions find the value, and the Windows-named ones copy it into a caller's buffer,
 * the two names through CopyOut and the two folders with a length test of their own. When the
 * buffer is missing or too small, the size needed is reported and no text is copied.
 */
#include "platform/os/SystemInfo.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace qz {

namespace {

// Copies text into a caller's buffer of *size bytes; on success *size is the length, plus the zero if asked.
BOOL CopyOut(const AnsiString& text, LPSTR buffer, LPDWORD size, bool countZero, DWORD overflowError) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A name of 5 bytes needs 6; success then reports 5, or 6 with countZero.
  DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(overflowError);
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), needed);
  *size = countZero ? needed : needed - 1;
  return TRUE;
}

}  // namespace

AnsiString ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return Utf8ToAnsi(name);
}

AnsiString UserName() {
  std::vector<char> scratch(16384);
  passwd entry;
  passwd* found = nullptr;
  // A missing entry also returns 0 but leaves found null, so both are tested. The entry's strings
  // lie in scratch.
  if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found)
    return Utf8ToAnsi(found->pw_name);
  return std::to_string(geteuid());  // a user without a passwd entry is known by number
}

AnsiString TempPath() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  // An empty TMPDIR has already become /tmp, so path has a last character to look at.
  if (path.back() != '/') path += '/';
  return Utf8ToAnsi(path);
}

AnsiString WindowsFolder() {
  if (const char* dir = std::getenv("QZ_WINDOWS_DIR"); dir && *dir) return Utf8ToAnsi(dir);
  if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir && *dir) return Utf8ToAnsi(std::string(dir) + "/qz");
  const char* home = std::getenv("HOME");
  return Utf8ToAnsi(std::string(home && *home ? home : "/tmp") + "/.config/qz");
}

BOOL GetComputerName(LPSTR buffer, LPDWORD size) {
  return CopyOut(ComputerName(), buffer, size, false, ERROR_BUFFER_OVERFLOW);
}

BOOL GetUserName(LPSTR buffer, LPDWORD size) {
  return CopyOut(UserName(), buffer, size, true, ERROR_INSUFFICIENT_BUFFER);
}

DWORD GetTempPath(DWORD bufferLength, LPSTR buffer) {
  AnsiString path = TempPath();
  // Equality fails too, because of the zero: "/tmp/" has 5 characters, so a buffer of 5 gets the
  // answer 6.
  if (!buffer || bufferLength <= path.size()) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
  const AnsiString path = WindowsFolder();
  if (!buffer || size <= path.size()) return static_cast<UINT>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<UINT>(path.size());
}

}  // namespace qz
