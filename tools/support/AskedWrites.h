// The files a tool writes because the user asked (its picture at the end, a save, a print): a failure is said
// and kept until the same file is written, and the tool then ends with exit code 1, whether its window closes
// by its quit key or from outside. Under a file size limit a write fails as on a full disk (SIGXFSZ ignored)
// rather than ending the tool in the middle of it.
#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Terminal.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <set>

namespace qz {

inline void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

class AskedWrites {
 public:
  explicit AskedWrites(const char* program) : program_(program) { IgnoreFileSizeSignal(); }
  // A write while the tool runs: a failure is kept and passed on to the application's error handling.
  void Write(const AnsiString& file, const std::function<void()>& write) {
    try {
      write();
      failed_.erase(file);
    } catch (const Exception&) {
      failed_.insert(file);
      throw;
    }
  }
  // A write as the tool ends: a failure is kept and said on stderr.
  void WriteAtEnd(const AnsiString& file, const std::function<void()>& write) {
    try {
      Write(file, write);
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s: %s\n", program_, TerminalText(e.Message()).c_str());
    }
  }
  bool Failed() const { return !failed_.empty(); }
  int ExitCode() const { return Failed() ? 1 : 0; }

 private:
  const char* program_;
  std::set<AnsiString> failed_;
};

}  // namespace qz
