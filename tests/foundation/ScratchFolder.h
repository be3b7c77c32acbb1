// A fresh folder under the temporary folder, removed with everything in it at the end of a test.
#pragma once

#include "platform/rtl/Types.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qz {

class ScratchFolder {
 public:
  // In memory (/dev/shm where it may be written): for tests of locks, whose every committed write would wait for the
  // disk otherwise.
  enum TPlace { Temporary, InMemory };

  explicit ScratchFolder(TPlace place = Temporary) {
    const std::filesystem::path base =
        place == InMemory && access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "qzfound1-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    path_ += '/';
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder with a trailing "/", or a name inside it.
  const AnsiString& Path() const { return path_; }
  AnsiString operator/(const AnsiString& name) const { return path_ + name; }

  static void Write(const AnsiString& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Read(const AnsiString& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  AnsiString path_;
};

}  // namespace qz
