// For tools worked by a script: with a sync file, F12 asks for a line in it, written when the message queue
// is next empty, so the script knows that every input before the key has been handled. A tool with a worker of
// its own (live spelling) also names when that one is done; the line then waits for it too, at most 5 s.
#pragma once

#include "platform/controls/Forms.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace qz {

class SyncFile {
 public:
  explicit SyncFile(std::string name, std::function<bool()> workerDone = nullptr)
      : name_(std::move(name)), workerDone_(std::move(workerDone)) {
    if (!name_.empty()) Application->OnIdle = [this](TObject*, bool& done) { done = WritePending(); };
  }
  ~SyncFile() {
    if (!name_.empty()) Application->OnIdle = nullptr;
  }
  SyncFile(const SyncFile&) = delete;
  SyncFile& operator=(const SyncFile&) = delete;
  bool TakeKey(Word key, TShiftState shift) {
    if (name_.empty() || key != VK_F12 || !shift.Empty()) return false;
    if (pending_++ == 0) since_ = std::chrono::steady_clock::now();
    return true;
  }

 private:
  // False while the lines wait for the worker: the idle step then comes again soon.
  bool WritePending() {
    if (pending_ == 0) return true;
    if (workerDone_ && !workerDone_() && std::chrono::steady_clock::now() - since_ < std::chrono::seconds(5)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return false;
    }
    if (FILE* f = std::fopen(name_.c_str(), "a")) {
      for (; pending_ > 0; --pending_) std::fputs("idle\n", f);
      std::fclose(f);
    }
    return true;
  }
  std::string name_;
  std::function<bool()> workerDone_;
  int pending_ = 0;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace qz
