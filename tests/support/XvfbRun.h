// Running a shell script under an X server of its own (tools/with-xvfb), for the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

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

// A file's bytes; empty when it cannot be read.
inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A child test program's run: the script ended well and its one test passed (the log says why not).
inline void ExpectChildPassed(int rc, const std::string& logPath) {
  const std::string log = FileText(logPath);
  EXPECT_EQ(rc, 0) << log;
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
}

// Runs this test program's test `test` (a child) under an X server of its own, the toolkit on X and the variables
// `environment` ("NAME=VALUE ...") set, and expects it to pass.
inline void ExpectChildPassesUnderXvfb(const char* withXvfb, const std::string& environment, const std::string& test) {
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  const std::string log = ::testing::TempDir() + "xvfb_child_" + std::to_string(getpid()) + ".log";
  const int rc = RunUnderXvfb(withXvfb, "export QT_QPA_PLATFORM=xcb " + environment + "; '" + self +
                                            "' --gtest_filter=" + test + " > '" + log + "' 2>&1");
  ExpectChildPassed(rc, log);
  std::remove(log.c_str());
}

}  // namespace qz
