// File names on a tool's command line: the name inside for a name the system gives, or what is wrong with it.
#pragma once

#include "platform/rtl/Files.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace qz {

// The name as the terminal shows it: as given where it is UTF-8, else each byte above 127 as \xNN.
inline std::string ShownSysName(std::string_view sysName) {
  if (SysFileNameFault(sysName) != snfNotUtf8) return std::string(sysName);
  std::string shown;
  for (char c : sysName) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
    shown += static_cast<unsigned char>(c) < 128 ? std::string(1, c) : std::string(hex);
  }
  return shown;
}

// The name inside for a name of the command line; false, after saying on stderr what is wrong with it.
inline bool FileNameArg(const char* program, std::string_view given, AnsiString& name) {
  const TSysNameFault fault = SysFileNameFault(given);
  if (fault == snfNone) return FileNameFromSys(given, name);
  std::fprintf(stderr, "%s: %s: %s\n", program, ShownSysName(given).c_str(),
               fault == snfNotUtf8 ? "the file name is not UTF-8"
                                   : "the file name holds a character outside Windows-1252");
  return false;
}

}  // namespace qz
