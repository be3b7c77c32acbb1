// Shared helpers of the os tests: a private runtime folder per test and child processes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qz::test {

// Points QZ_RUNTIME_DIR at a fresh folder (removed afterwards) so that runs never meet.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qz-os-test-XXXXXX";
    base_ = mkdtemp(pattern);
    runtime_ = base_ + "/run";
    setenv("QZ_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QZ_RUNTIME_DIR");
    std::filesystem::remove_all(base_);
  }
  std::string base_;
  std::string runtime_;
};

// Runs body in a forked child whose exit status is body's result.
inline pid_t Fork(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

inline int Join(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace qz::test
