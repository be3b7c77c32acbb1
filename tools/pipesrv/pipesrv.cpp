// The host's pipe server: creates the message-mode pipe "TolvanPipeServer001", accepts any number of
// clients and passes every message of one client on to every other client, unchanged. It ends when its
// last client has gone and no other came within 2 s, or when no client came within 30 s of its start. A
// second server for the same pipe ends at once; a pipe left behind by a server that crashed is replaced.
#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/os/Pipes.h"
#include "platform/rtl/LastError.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace qz;

constexpr const char* PipePath = "\\\\.\\pipe\\TolvanPipeServer001";
constexpr DWORD FirstClientWait = 30000;
constexpr DWORD LastClientGrace = 2000;
constexpr DWORD ReadChunk = 65536;

class PipeServer {
 public:
  PipeServer() : allGone_(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~PipeServer() {
    for (std::thread& t : threads_) t.join();
    CloseHandle(allGone_);
  }

  int Run() {
    HANDLE listening = NewInstance();
    if (listening == INVALID_HANDLE_VALUE) return 1;
    OVERLAPPED ov{};
    ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    while (listening != INVALID_HANDLE_VALUE && WaitForClient(listening, ov)) {
      HANDLE client = listening;
      listening = NewInstance();  // the pipe stays open while the client is served
      AddClient(client);
    }
    if (listening != INVALID_HANDLE_VALUE) CloseHandle(listening);
    CloseHandle(ov.hEvent);
    return 0;
  }

 private:
  static HANDLE NewInstance() {
    return CreateNamedPipe(PipePath, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 0, 0, 0,
                           nullptr);
  }

  // True when a client connected; false when nobody is served and none came in time, or the pipe failed.
  bool WaitForClient(HANDLE pipe, OVERLAPPED& ov) {
    if (ConnectNamedPipe(pipe, &ov)) return true;
    DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) return true;
    if (error != ERROR_IO_PENDING) return false;
    HANDLE waits[] = {ov.hEvent, allGone_};
    for (;;) {
      bool serving = Serving();
      DWORD timeout = serving ? INFINITE : served_ ? LastClientGrace : FirstClientWait;
      DWORD result = WaitForMultipleObjects(serving ? 2 : 1, waits, FALSE, timeout);
      if (result == WAIT_OBJECT_0) break;
      if (result != WAIT_OBJECT_0 + 1) return false;
    }
    DWORD unused;
    return GetOverlappedResult(pipe, &ov, &unused, FALSE);
  }

  bool Serving() {
    std::lock_guard guard(lock_);
    return !clients_.empty();
  }

  void AddClient(HANDLE client) {
    std::lock_guard guard(lock_);
    clients_.push_back(client);
    served_ = true;
    ResetEvent(allGone_);
    threads_.emplace_back(&PipeServer::Serve, this, client);
  }

  // One buffer per client, kept over its messages: a message is read into it and passed on from it.
  void Serve(HANDLE client) {
    std::vector<Byte> message(ReadChunk);
    DWORD size = 0;
    while (ReadMessage(client, message, size)) Forward(client, message.data(), size);
    {
      std::lock_guard guard(lock_);
      std::erase(clients_, client);
      if (clients_.empty()) SetEvent(allGone_);
    }
    CloseHandle(client);
  }

  // Reads one whole message to the front of message, growing it for a longer one; its length in size.
  static bool ReadMessage(HANDLE pipe, std::vector<Byte>& message, DWORD& size) {
    size = 0;
    for (;;) {
      DWORD read = 0;
      BOOL ok = ReadFile(pipe, message.data() + size, static_cast<DWORD>(message.size()) - size, &read, nullptr);
      DWORD error = GetLastError();
      size += read;
      if (ok) return true;
      if (error != ERROR_MORE_DATA) return false;
      message.resize(message.size() * 2);
    }
  }

  void Forward(HANDLE from, const Byte* message, DWORD size) {
    std::lock_guard guard(lock_);
    for (HANDLE to : clients_) {
      DWORD written;
      if (to != from) WriteFile(to, message, size, &written, nullptr);
    }
  }

  std::mutex lock_;
  std::vector<HANDLE> clients_;
  bool served_ = false;
  std::vector<std::thread> threads_;
  HANDLE allGone_;
};

}  // namespace

int main() { return PipeServer().Run(); }
