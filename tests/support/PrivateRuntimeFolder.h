// Points QZ_RUNTIME_DIR at a fresh folder while it lives (removed afterwards), so that the pipes and shared areas
// of test processes running side by side never meet.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace qz::test {

class TPrivateRuntimeFolder {
 public:
  TPrivateRuntimeFolder() {
    char pattern[] = "/tmp/qz-runtime-XXXXXX";
    if (mkdtemp(pattern)) base_ = pattern;
    setenv("QZ_RUNTIME_DIR", (base_ + "/run").c_str(), 1);
  }
  ~TPrivateRuntimeFolder() {
    unsetenv("QZ_RUNTIME_DIR");
    if (!base_.empty()) std::filesystem::remove_all(base_);
  }
  TPrivateRuntimeFolder(const TPrivateRuntimeFolder&) = delete;
  TPrivateRuntimeFolder& operator=(const TPrivateRuntimeFolder&) = delete;

 private:
  std::string base_;
};

}  // namespace qz::test
