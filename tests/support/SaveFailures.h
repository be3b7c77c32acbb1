// A save tried in a child process under a failure of the file system: the file size limit with SIGXFSZ
// ignored (the write fails, as on a full disk) or not (the process is killed in the middle of the write), or
// a folder that refuses new files (the child gives up root for it), alone or under the size limit too. The parent sees how the child ended and
// the message of the exception that reached it.
#pragma once

#include "platform/rtl/Exceptions.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

namespace qz::test {

enum class TSaveFailure { None, DiskFull, KilledInWrite, FolderRefuses, FolderRefusesDiskFull };

inline const char* FailureName(TSaveFailure failure) {
  switch (failure) {
    case TSaveFailure::None: return "none";
    case TSaveFailure::DiskFull: return "disk full";
    case TSaveFailure::KilledInWrite: return "killed in the write";
    case TSaveFailure::FolderRefuses: return "folder refuses";
    default: return "folder refuses and disk full";
  }
}

struct TSaveOutcome {
  bool Saved = false;      // the save returned
  bool Killed = false;     // the process died of a signal
  std::string Message;     // the exception's message when the save raised
};

// Files beyond this size cannot be written under the size limit.
constexpr rlim_t SizeLimit = 1024;

// The names in a folder.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(dir);
  }
  return names;
}

inline void ApplyFailure(TSaveFailure failure, const std::string& folder) {
  if (failure == TSaveFailure::DiskFull || failure == TSaveFailure::KilledInWrite ||
      failure == TSaveFailure::FolderRefusesDiskFull) {
    const rlimit none{0, 0}, limit{SizeLimit, SizeLimit};
    setrlimit(RLIMIT_CORE, &none);
    if (failure != TSaveFailure::KilledInWrite) signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (failure == TSaveFailure::FolderRefuses || failure == TSaveFailure::FolderRefusesDiskFull) {
    // Only the folder refuses: its files stay open to the user the child becomes.
    for (const std::string& name : FolderNames(folder)) chmod((folder + name).c_str(), 0666);
    chmod(folder.c_str(), 0555);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
  }
}

// Runs save in a child under the failure; folder is the folder of the file saved (0755 or more open).
inline TSaveOutcome SaveInChild(TSaveFailure failure, const std::string& folder, const std::function<void()>& save) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ApplyFailure(failure, folder);
    int code = 0;
    try {
      save();
    } catch (const Exception& e) {
      (void)!write(fds[1], e.Message().data(), e.Message().size());
      code = 1;
    }
    _exit(code);
  }
  close(fds[1]);
  TSaveOutcome outcome;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) outcome.Message.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(folder.c_str(), 0755);
  outcome.Saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.Killed = WIFSIGNALED(status);
  return outcome;
}

// A new folder for one test's files, open to every user (the child that refuses root reads it).
inline std::string NewFolder(const std::string& parent) {
  std::string pattern = parent + (parent.ends_with('/') ? "" : "/") + "saves.XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  chmod(pattern.c_str(), 0755);
  return pattern + "/";
}

}  // namespace qz::test
