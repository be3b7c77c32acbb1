// Shared helpers of the host link tests: a private runtime folder, a message pump with a deadline, frames
// built byte by byte, and an in-process pipe server that records what its client sends.
#pragma once

#include "module/hostlink/LinkSupport.h"
#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/os/Pipes.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/SysTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace qz::test {

using Bytes = std::vector<Byte>;

inline constexpr const char* HostPipePath = "\\\\.\\pipe\\TolvanPipeServer001";

// Little-endian writer for frames built by hand.
struct ByteWriter {
  Bytes bytes;
  ByteWriter& Int(std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<Byte>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  ByteWriter& Raw(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter& Text(const std::string& s) { return Int(static_cast<std::int32_t>(s.size())).Raw(s); }
  ByteWriter& Value(std::int32_t type, const std::string& text) { return Int(type).Text(text); }
  ByteWriter& Append(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
};

// A frame header followed by the given body.
inline Bytes Frame(std::int32_t magic, std::int32_t messageId, std::int32_t channel, std::int32_t tag,
                   std::int32_t hasBody, const Bytes& body = {}) {
  return ByteWriter().Int(magic).Int(messageId).Int(channel).Int(tag).Int(0).Int(hasBody).Append(body).bytes;
}

// A message body with MsgId 5000, empty identity and texts and the given payload texts (index, text).
inline Bytes MessageBody(const std::vector<std::string>& payload) {
  ByteWriter w;
  w.Int(1).Int(0).Int(static_cast<std::int32_t>(payload.size()) + 6);
  w.Value(3, "5000").Value(256, ";;;").Value(256, "").Value(256, "").Value(3, "0").Value(256, "").Value(256, "");
  for (const std::string& p : payload) w.Value(256, p);
  return w.bytes;
}

// 21 payload texts with element 3 the command text and element 16 the machine text.
inline std::vector<std::string> CommandPayload(const std::string& command, const std::string& machine) {
  std::vector<std::string> payload(21);
  payload[3] = command;
  payload[16] = machine;
  return payload;
}

// Processes messages until the condition holds or the time is up; the condition's final value.
inline bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeoutMs) return false;
    PumpLinkMessages(5);
  }
  return true;
}

// Points QZ_RUNTIME_DIR at a fresh folder (removed afterwards).
class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qz-hostlink-XXXXXX";
    base_ = mkdtemp(pattern);
    setenv("QZ_RUNTIME_DIR", (base_ + "/run").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QZ_RUNTIME_DIR");
    std::filesystem::remove_all(base_);
  }
  std::string base_;
};

// The host's end of the pipe, served by a thread of this process: one client at a time (a new one replaces
// the former), every message it sends is kept. With dropAtOnce every client is disconnected when accepted.
class TestPipeServer {
 public:
  explicit TestPipeServer(bool dropAtOnce = false) : dropAtOnce_(dropAtOnce) {
    stop_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    drop_ = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    connOv_.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    readOv_.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    listening_ = NewInstance();
    thread_ = std::thread([this] { Run(); });
  }
  ~TestPipeServer() {
    SetEvent(stop_);
    thread_.join();
    CloseClient();
    CloseHandle(listening_);
    for (HANDLE h : {stop_, drop_, connOv_.hEvent, readOv_.hEvent}) CloseHandle(h);
  }

  bool Send(const Bytes& message) {
    std::lock_guard guard(lock_);
    DWORD written = 0;
    return client_ != INVALID_HANDLE_VALUE &&
           WriteFile(client_, message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
  }
  void DropClient() { SetEvent(drop_); }
  std::vector<Bytes> Received() {
    std::lock_guard guard(lock_);
    return received_;
  }
  int Accepted() {
    std::lock_guard guard(lock_);
    return accepted_;
  }
  bool HasClient() {
    std::lock_guard guard(lock_);
    return client_ != INVALID_HANDLE_VALUE;
  }

 private:
  static HANDLE NewInstance() {
    return CreateNamedPipe(HostPipePath, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
  }

  void Run() {
    BeginConnect();
    for (;;) {
      std::vector<HANDLE> waits{stop_, drop_, connOv_.hEvent};
      if (readPending_) waits.push_back(readOv_.hEvent);
      DWORD r = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, INFINITE);
      if (r == WAIT_OBJECT_0) return;
      DWORD n = 0;
      if (r == WAIT_OBJECT_0 + 1) {
        CloseClient();
      } else if (r == WAIT_OBJECT_0 + 2) {
        ResetEvent(connOv_.hEvent);
        if (GetOverlappedResult(listening_, &connOv_, &n, FALSE)) Accept();
        BeginConnect();
      } else if (r == WAIT_OBJECT_0 + 3) {
        ResetEvent(readOv_.hEvent);
        readPending_ = false;
        if (GetOverlappedResult(client_, &readOv_, &n, FALSE)) {
          Keep(n);
          BeginRead();
        } else {
          CloseClient();
        }
      } else {
        return;
      }
    }
  }

  void BeginConnect() {
    while (ConnectNamedPipe(listening_, &connOv_) || GetLastError() == ERROR_PIPE_CONNECTED) Accept();
  }

  void Accept() {
    HANDLE client = listening_;
    listening_ = NewInstance();  // the pipe never disappears while the server runs
    CloseClient();
    std::lock_guard guard(lock_);
    ++accepted_;
    if (dropAtOnce_) {
      CloseHandle(client);
      return;
    }
    client_ = client;
    BeginRead();
  }

  void BeginRead() {
    for (;;) {
      DWORD n = 0;
      if (ReadFile(client_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &n, &readOv_)) {
        Keep(n);
        continue;
      }
      if (GetLastError() == ERROR_IO_PENDING) readPending_ = true;
      return;
    }
  }

  void Keep(DWORD n) {
    std::lock_guard guard(lock_);
    received_.emplace_back(buffer_.begin(), buffer_.begin() + n);
  }

  void CloseClient() {
    std::lock_guard guard(lock_);
    if (client_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(client_);
    client_ = INVALID_HANDLE_VALUE;
    readPending_ = false;
    ResetEvent(readOv_.hEvent);
  }

  bool dropAtOnce_;
  std::recursive_mutex lock_;
  HANDLE stop_, drop_;
  HANDLE listening_;
  HANDLE client_ = INVALID_HANDLE_VALUE;
  OVERLAPPED connOv_{};
  OVERLAPPED readOv_{};
  bool readPending_ = false;
  Bytes buffer_ = Bytes(1 << 20);
  std::vector<Bytes> received_;
  int accepted_ = 0;
  std::thread thread_;
};

}  // namespace qz::test
