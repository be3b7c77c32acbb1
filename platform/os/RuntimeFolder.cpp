/*
 * Chooses the user's runtime folder from the environment and makes sure it is a real directory,
 * owned by the effective user, with mode 0700. The path is worked out and checked again on each
 * call, so nothing is cached, and a subfolder is checked only after its root has passed.
 */
#include "platform/os/RuntimeFolder.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace {

std::string RuntimeFolderPath() {
  if (const char* dir = std::getenv("QZ_RUNTIME_DIR"); dir && *dir) return dir;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return std::string(dir) + "/qz";
  return "/tmp/qz-" + std::to_string(geteuid());
}

// Creates the folder (and missing parents) with mode 0700, or makes an existing one of ours private.
bool MakePrivateFolder(const std::string& path) {
  // ENOENT means that a parent is missing; it is made by the same function and so gets mode 0700
  // too. Other failures, such as an existing folder, are judged by the checks below.
  if (mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
    auto slash = path.find_last_of('/');
    if (slash != 0 && slash != std::string::npos && MakePrivateFolder(path.substr(0, slash)))
      mkdir(path.c_str(), 0700);
  }
  struct stat st;
  // lstat does not follow a symbolic link, so a link in this place is refused as not being a
  // directory.
  if (lstat(path.c_str(), &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if ((st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

}  // namespace

AnsiString RuntimeFolder() {
  std::string path = RuntimeFolderPath();
  return MakePrivateFolder(path) ? Utf8ToAnsi(path) : AnsiString();
}

namespace kernel {

std::string RuntimeSubfolder(const char* name) {
  std::string root = RuntimeFolderPath();
  if (!MakePrivateFolder(root)) return {};
  std::string path = root + "/" + name;
  return MakePrivateFolder(path) ? path + "/" : std::string();
}

std::string FlattenObjectName(const char* name) {
  std::string flat = AnsiToUtf8(name);
  for (char& c : flat)
    if (c == '/' || c == '\\') c = '_';
  return flat;
}

}  // namespace kernel

}  // namespace qz
