/*
 * Reports fixed version numbers for the system and for one library, without asking the real system
 * or opening a file.
 */
#include "platform/os/Version.h"

#include "platform/rtl/StrUtils.h"

namespace qz {

BOOL GetVersionEx(OSVERSIONINFO* info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFO)) return FALSE;
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

int GetFileVersion(std::string_view fileName) {
  std::size_t slash = fileName.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  // 5 << 16 is 327680; with 82 the result is 327762.
  return SameText(name, "comctl32.dll") ? (5 << 16) | 82 : -1;
}

}  // namespace qz
