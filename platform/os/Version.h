// The system version as the Parts read it, and the version of a system library file.
#pragma once

#include "platform/os/WinTypes.h"

#include <string_view>

namespace qz {

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  char szCSDVersion[128] = {};
};

// Reports an NT system 5.1 (the level whose features the Parts test for).
BOOL GetVersionEx(OSVERSIONINFO* info);
// The version of a system library, major in the high and minor in the low word: "comctl32.dll" (any
// letter case, any folder) is 5.82; other files -1.
int GetFileVersion(std::string_view fileName);

}  // namespace qz
