// Pipe round trip between two processes: the client writes one message and reads the echo the way the
// pipe client's I/O thread does (overlapped read, wait beside a stop event, 234 path for long messages).
#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/os/Pipes.h"
#include "platform/rtl/LastError.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qz;

// Times one message sent to a forked child process and read back from it. Constructing EchoServer
// forks: the child runs Serve and sends back what it reads until a read or write fails, while the
// parent waits for the pipe and opens the client end. BM_PipeRoundTrip then writes a message and
// collects the echo with ReadMessage, the same function the child reads with. Destroying
// EchoServer closes the client end, which is what ends the child.
constexpr const char* PipePath = "\\\\.\\pipe\\BenchPipe";

// Reads one whole message with a 4096-byte buffer, growing it to the rest on ERROR_MORE_DATA.
bool ReadMessage(HANDLE pipe, std::vector<Byte>& message, OVERLAPPED* ov, HANDLE stop) {
  message.resize(4096);
  std::size_t have = 0;
  DWORD chunk = 4096;
  for (;;) {
    DWORD read = 0;
    BOOL ok = ReadFile(pipe, message.data() + have, chunk, &read, ov);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
      HANDLE waits[] = {stop, ov->hEvent};
      // Index 1 is the read's own event; any other result, the stop event included, gives up the
      // message. Stop stands first because the lowest signalled index is reported when both are
      // set.
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return false;
      // The event is created as manual-reset, so it would stay signalled for the next wait if it
      // were not cleared.
      ResetEvent(ov->hEvent);
      ok = GetOverlappedResult(pipe, ov, &read, TRUE);
    }
    have += read;
    if (ok) break;
    if (GetLastError() != ERROR_MORE_DATA) return false;
    DWORD left = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, nullptr, &left)) return false;
    // For a message of 1,048,576 bytes the first read brings 4096, left is 1,044,480, and the
    // second read takes exactly that rest. A message of 4096 bytes fits the first read and never
    // gets here.
    message.resize(have + left);
    chunk = left;
  }
  message.resize(have);
  return true;
}

struct EchoServer {
  pid_t pid;
  HANDLE client;
  HANDLE stop;
  OVERLAPPED ov{};

  std::string dir = "/tmp/qz-bench-" + std::to_string(getpid());

  EchoServer() {
    // Set before the fork so that the child inherits the same directory.
    setenv("QZ_RUNTIME_DIR", dir.c_str(), 1);
    pid = fork();
    // _exit keeps the child from running the exit handlers and flushing the stdio buffers it
    // copied from the parent.
    if (pid == 0) _exit(Serve());
    while (!WaitNamedPipe(PipePath, 0)) usleep(1000);
    client = CreateFile(PipePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    // A client handle opens in byte mode; ReadMessage needs message mode, where a read stops at
    // the message's end and reports ERROR_MORE_DATA for a rest.
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(client, &mode, nullptr, nullptr);
    stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  }
  ~EchoServer() {
    // Must come before waitpid: the child sits in ReadMessage until this end closes, so waiting
    // first would never return.
    CloseHandle(client);
    waitpid(pid, nullptr, 0);
    CloseHandle(stop);
    CloseHandle(ov.hEvent);
    std::filesystem::remove_all(dir);
  }

  static int Serve() {
    HANDLE pipe = CreateNamedPipe(PipePath, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
    ConnectNamedPipe(pipe, nullptr);
    HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED ov{};
    ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::vector<Byte> message;
    DWORD written;
    while (ReadMessage(pipe, message, &ov, stop))
      if (!WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr)) break;
    CloseHandle(pipe);
    return 0;
  }
};

void BM_PipeRoundTrip(benchmark::State& state) {
  EchoServer server;
  std::vector<Byte> out(static_cast<std::size_t>(state.range(0)), 'x'), in;
  OVERLAPPED writeOv{};
  writeOv.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  for (auto _ : state) {
    DWORD written = 0;
    WriteFile(server.client, out.data(), static_cast<DWORD>(out.size()), &written, &writeOv);
    // The echo can only follow once the child has the whole message. Its length is compared, not
    // its contents.
    if (!ReadMessage(server.client, in, &server.ov, server.stop) || in.size() != out.size()) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  CloseHandle(writeOv.hEvent);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_PipeRoundTrip)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
