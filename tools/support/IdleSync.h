// For tools worked by a script: with a sync file, F12 asks for a line in it, written when the message queue
// is next empty, so the script knows that every input before the key has been handled.
#pragma once

#include "platform/controls/Forms.h"

#include <cstdio>
#include <string>
#include <utility>

namespace qz {

class SyncFile {
 public:
  explicit SyncFile(std::string name) : name_(std::move(name)) {
    if (!name_.empty()) Application->OnIdle = [this](TObject*, bool&) { WritePending(); };
  }
  ~SyncFile() {
    if (!name_.empty()) Application->OnIdle = nullptr;
  }
  SyncFile(const SyncFile&) = delete;
  SyncFile& operator=(const SyncFile&) = delete;
  bool TakeKey(Word key, TShiftState shift) {
    if (name_.empty() || key != VK_F12 || !shift.Empty()) return false;
    ++pending_;
    return true;
  }

 private:
  void WritePending() {
    if (pending_ == 0) return;
    if (FILE* f = std::fopen(name_.c_str(), "a")) {
      for (; pending_ > 0; --pending_) std::fputs("idle\n", f);
      std::fclose(f);
    }
  }
  std::string name_;
  int pending_ = 0;
};

}  // namespace qz
