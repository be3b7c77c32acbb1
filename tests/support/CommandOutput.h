// The standard output of a shell command, for tests that check files with command-line tools.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace qz {

inline std::string CommandOutput(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char buf[4096];
  while (pipe && fgets(buf, sizeof buf, pipe.get())) out += buf;
  return out;
}

}  // namespace qz
