// Test helpers of the ISAM classes.
#pragma once

#include "tests/foundation/ScratchFolder.h"

#include <cstdlib>
#include <string>

namespace qz {

// Points the platform's Windows folder (where a bare "isam.ini" lies) at a scratch folder for a test.
class WindowsFolderOverride {
 public:
  WindowsFolderOverride() {
    const char* saved = std::getenv("QZ_WINDOWS_DIR");
    had_ = saved != nullptr;
    if (had_) saved_ = saved;
    setenv("QZ_WINDOWS_DIR", folder_.Path().c_str(), 1);
  }
  ~WindowsFolderOverride() {
    if (had_)
      setenv("QZ_WINDOWS_DIR", saved_.c_str(), 1);
    else
      unsetenv("QZ_WINDOWS_DIR");
  }
  const ScratchFolder& Folder() const { return folder_; }

 private:
  ScratchFolder folder_;
  bool had_ = false;
  std::string saved_;
};

}  // namespace qz
