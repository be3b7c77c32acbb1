/*
 * Starts programs with posix_spawn and wraps a process in a waitable kernel object built on a
 * pidfd. CreateProcess splits its command line and hands the words to StartProcess, which spawns
 * the child and puts a ProcessObject in the handle table; the exit code, terminate and id calls
 * look that object up again. The exit status is collected lazily, when the code is asked for or
 * the object goes away, and is then cached under the object's lock. RunProcess stands apart: it
 * makes no handle and blocks until the child has ended.
 */
#include "platform/os/Process.h"

#include "platform/os/Handles.h"
#include "platform/os/Kernel.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qz {

namespace {

// Owns the pidfd, which keeps meaning this one process even if the system reuses the pid.
// STILL_ACTIVE in exitCode_ also marks a process that has not been reaped yet.
class ProcessObject final : public kernel::KernelObject {
 public:
  ProcessObject(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~ProcessObject() override {
    Reap();  // a process still running is left to end on its own
    close(pidfd_);
  }
  bool Waitable() const override { return true; }
  void AddPollEntries(std::vector<kernel::PollEntry>& out) override { out.push_back({pidfd_, POLLIN, nullptr, 0}); }
  // Waiting consumes nothing: an ended process stays signaled, so later waits succeed too.
  bool TryAcquire() override { return IsSignaled(); }
  bool IsSignaled() override {
    // A pidfd becomes readable when its process ends; the zero timeout makes this a query that
    // does not block.
    pollfd p{pidfd_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
  pid_t Pid() const { return pid_; }

  DWORD ExitCode() {
    Reap();
    std::lock_guard guard(lock_);
    return exitCode_;
  }

  // Sends SIGKILL and returns without waiting for the end. The code is only remembered here; Reap
  // reports it once the process has really gone, so until then ExitCode still gives STILL_ACTIVE.
  bool Terminate(UINT code) {
    std::lock_guard guard(lock_);
    if (exitCode_ != STILL_ACTIVE) return true;
    if (syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) != 0) return false;
    terminateCode_ = code;
    terminated_ = true;
    return true;
  }

 private:
  // Collects the exit status at most once, since the kernel gives it out a single time; later
  // calls return at the cached code.
  void Reap() {
    std::lock_guard guard(lock_);
    if (exitCode_ != STILL_ACTIVE) return;
    // Must start zeroed: with WNOHANG, waitid also returns 0 for a running child, and only si_pid
    // staying 0 tells that case apart.
    siginfo_t info{};
    if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG) != 0 ||
        info.si_pid == 0)
      return;
    // A killed process would otherwise report 128 + 9 = 137 instead of the code given to
    // Terminate.
    if (terminated_)
      exitCode_ = terminateCode_;
    else
      exitCode_ = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status) : 128 + static_cast<DWORD>(info.si_status);
  }

  pid_t pid_;
  int pidfd_;
  std::mutex lock_;
  DWORD exitCode_ = STILL_ACTIVE;
  DWORD terminateCode_ = 0;
  bool terminated_ = false;
};

// Adds the backslashes and the quote before position i of a quoted argument, by the Windows rules.
std::size_t ReadBackslashes(const AnsiString& line, std::size_t i, AnsiString& arg, bool& quoted) {
  std::size_t count = 0;
  while (i < line.size() && line[i] == '\\') ++count, ++i;
  // Backslashes are special only before a quote. Three and a quote give one backslash and a
  // literal quote; four and a quote give two backslashes and open or close the quoting. In C:\dir
  // they stay as they are.
  if (i < line.size() && line[i] == '"') {
    arg.append(count / 2, '\\');
    if (count % 2) {
      arg += '"';
    } else {
      quoted = !quoted;
    }
    return i + 1;
  }
  arg.append(count, '\\');
  return i;
}

}  // namespace

std::vector<AnsiString> SplitCommandLine(const AnsiString& line) {
  std::vector<AnsiString> args;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    // An argument is stored even when it ends up empty, so "" on the command line passes an empty
    // argument. A quote left open runs to the end of the line.
    AnsiString arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\' || line[i] == '"') {
        if (line[i] == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';  // "" inside quotes is a literal quote
          i += 2;
          continue;
        }
        i = ReadBackslashes(line, i, arg, quoted);
      } else {
        arg += line[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

HANDLE StartProcess(const AnsiString& program, const std::vector<AnsiString>& args, const AnsiString& folder) {
  if (program.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::string> utf8{AnsiToUtf8(program)};
  for (auto& arg : args) utf8.push_back(AnsiToUtf8(arg));
  // argv points into the strings of utf8, so utf8 must not grow or change from here until the
  // spawn has returned.
  std::vector<char*> argv;
  for (auto& arg : utf8) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string dir = AnsiToUtf8(folder);
  // The child changes folder before it executes the program, so a relative path containing "/" is
  // resolved against the new folder.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // A started program is nobody's background job: the hang-up and the interrupt reach it at their defaults,
  // whatever this process ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  bool searchPath = program.find('/') == AnsiString::npos;
  int err = searchPath ? posix_spawnp(&pid, utf8[0].c_str(), &actions, &attributes, argv.data(), environ)
                       : posix_spawn(&pid, utf8[0].c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns its error number instead of setting errno, so err is translated directly.
  if (err != 0) {
    SetLastError(err == ENOEXEC ? ERROR_BAD_EXE_FORMAT : ErrnoToWindowsError(err));
    return nullptr;
  }
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return kernel::AddHandle(std::make_shared<ProcessObject>(pid, pidfd));
}

int RunProcess(const AnsiString& program, const std::vector<AnsiString>& args, AnsiString* output) {
  std::vector<std::string> utf8{AnsiToUtf8(program)};
  for (auto& arg : args) utf8.push_back(AnsiToUtf8(arg));
  std::vector<char*> argv;
  for (auto& arg : utf8) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  // Both ends are close-on-exec, so the child keeps only the copy that dup2 makes as its standard
  // output.
  if (output && pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid = 0;
  const bool searchPath = program.find('/') == AnsiString::npos;
  const int err = searchPath ? posix_spawnp(&pid, utf8[0].c_str(), &actions, nullptr, argv.data(), environ)
                             : posix_spawn(&pid, utf8[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    // The parent's write end has to be closed first, or the read loop below would never see the
    // end of the data.
    close(fds[1]);
    std::string text;
    char buf[4096];
    // The output is drained before waitpid: a child blocked on a full pipe would never end. After
    // a failed spawn the loop ends at once and output becomes empty.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    *output = Utf8ToAnsi(text);
  }
  if (err != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                   DWORD, LPVOID, LPCSTR currentDirectory, STARTUPINFO*, PROCESS_INFORMATION* info) {
  std::vector<AnsiString> args = SplitCommandLine(commandLine ? commandLine : "");
  AnsiString program = applicationName && *applicationName ? AnsiString(applicationName)
                       : args.empty()                        ? AnsiString()
                                                             : args.front();
  // The first word is the program's name even when applicationName is given, and StartProcess puts
  // the program in front itself. "/bin/ls" with the line "ls -l" therefore runs with the arguments
  // "/bin/ls" and "-l".
  if (!args.empty()) args.erase(args.begin());
  HANDLE process = StartProcess(program, args, currentDirectory ? currentDirectory : "");
  if (!process) return FALSE;
  if (info) {
    info->hProcess = process;
    // The caller gets two separate handles and has to close both.
    DuplicateHandle(process, &info->hThread);
    info->dwProcessId = info->dwThreadId = GetProcessId(process);
  } else {
    // Closing the handle does not end the program; it just runs on without one.
    CloseHandle(process);
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto object = kernel::Lookup<ProcessObject>(process);
  if (!object) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = object->ExitCode();
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  auto object = kernel::Lookup<ProcessObject>(process);
  if (!object) return FALSE;
  if (!object->Terminate(exitCode)) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  auto object = kernel::Lookup<ProcessObject>(process);
  return object ? static_cast<DWORD>(object->Pid()) : 0;
}

}  // namespace qz
