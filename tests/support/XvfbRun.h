// Running a shell script under an X server of its own (tools/with-xvfb), for the end-to-end tests.
#pragma once

#include <cstdlib>
#include <string>

namespace qz {

inline bool HaveProgram(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The script's exit code.
inline int RunUnderXvfb(const char* withXvfb, const std::string& script) {
  std::string command = std::string(withXvfb) + " sh -c \"";
  for (char c : script) {
    if (c == '"' || c == '$' || c == '\\' || c == '`') command += '\\';
    command += c;
  }
  return std::system((command + "\"").c_str());
}

}  // namespace qz
