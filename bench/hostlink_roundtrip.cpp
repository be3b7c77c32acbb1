// A module command to the host and the host's answer back, through "pipesrv.exe": both connections live on
// this process's GUI thread, the server in its own process. Beside it the floor: the same frame sent to a
// second process and back over a plain SOCK_SEQPACKET socket pair.
#include "bench/SideBySide.h"
#include "module/hostlink/LinkSupport.h"
#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/gui/WinUser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qz;

// Times a frame's way to another process and back in two forms. In the first, the host's receive
// handler answers each frame with a ready command and the module's handler counts the answers, so
// a round trip is one sent command plus a message loop that runs until the count moves. In the
// second, a forked child echoes one prebuilt frame. Both report wall-clock time, because much of
// the wait is spent in another process, where this process's CPU time would not show it.
const AnsiString Ident = "C:\\PROG\\CALC\\";

void BM_CommandRoundTripThroughPipeServer(benchmark::State& state) {
  char pattern[] = "/tmp/qz-bench-hostlink-XXXXXX";
  std::string folder = mkdtemp(pattern);
  setenv("QZ_RUNTIME_DIR", (folder + "/run").c_str(), 1);
  SetPipeServerProgram(QZ_PIPESRV);
  int answers = 0;
  // The handler is built before the object it sends through exists, so it captures this pointer by
  // reference; the pointer must be set before the first frame is dispatched.
  TPipeClientConnect* hostPtr = nullptr;
  TOwned<TPipeClientConnect> host(new TPipeClientConnect(
      nullptr,
      [&](const TPipeFrameHeader&, TClientBackData*, TStream*, Integer, const AnsiString&, const AnsiString&) {
        hostPtr->SendFrame(ModuleCommandMessage,
                           HostCommandText(HostCmdExchangeReady, 0, 0, 0, "Area", Ident, 1), ModuleCommandMessage, 0);
      },
      TIdentity()));
  hostPtr = host.get();
  CreateHostConnection(
      nullptr, [&](Integer, Integer, Integer, Integer, const AnsiString&, Integer, Integer) { ++answers; }, nullptr);
  SetModuleIdent(Ident);
  auto roundTrip = [&] {
    // Read before sending, so an answer that is dispatched during the send still ends the loop.
    int before = answers;
    SendHostCommand(HostCmdHeartbeat, 0, 0, 0, "", 1, 0);
    MSG msg;
    while (answers == before) {
      MsgWaitForInput(1000);
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
  };
  // The module may reach the server before the host: wait until a first answer came.
  for (int i = 0; i < 50 && answers == 0; ++i) {
    SendHostCommand(HostCmdHeartbeat, 0, 0, 0, "", 1, 0);
    PumpLinkMessages(100);
  }
  if (answers == 0) state.SkipWithError("no answer from the host");
  else
    for (auto _ : state) roundTrip();
  // Both connections go before the folder that holds their runtime directory is deleted.
  GetHostConnection()->Free();
  host.reset();
  SetPipeServerProgram("");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CommandRoundTripThroughPipeServer)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainSeqPacketRoundTrip(benchmark::State& state) {
  TFastMemoryStream frame;
  // Built once outside the loop, so the floor holds the transport alone and no frame building.
  BuildCommandFrame(&frame, ModuleCommandMessage, HostCommandText(HostCmdHeartbeat, 0, 0, 0, "", Ident, 1),
                    ModuleCommandMessage, 0, MachineUserText());
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  pid_t echo = fork();
  if (echo == 0) {
    // Without this close the child would hold the parent's end open itself, and its recv would not
    // return 0 when the parent closes.
    close(sockets[0]);
    std::vector<char> packet(65536);
    for (ssize_t n; (n = recv(sockets[1], packet.data(), packet.size(), 0)) > 0;)
      if (send(sockets[1], packet.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
    // _exit skips the exit handlers and buffered output that the child inherited from the parent.
    _exit(0);
  }
  close(sockets[1]);
  std::vector<char> answer(65536);
  const auto size = static_cast<std::size_t>(frame.Size());
  for (auto _ : state) {
    if (send(sockets[0], frame.Memory(), size, MSG_NOSIGNAL) != static_cast<ssize_t>(size) ||
        recv(sockets[0], answer.data(), answer.size(), 0) != static_cast<ssize_t>(size)) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  // The close ends the child's recv loop; waiting first would block forever.
  close(sockets[0]);
  waitpid(echo, nullptr, 0);
}
BENCHMARK(BM_PlainSeqPacketRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_CommandRoundTripThroughPipeServer", "BM_PlainSeqPacketRoundTrip", ""})
