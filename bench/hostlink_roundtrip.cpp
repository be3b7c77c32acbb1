// A module command to the host and the host's answer back, through "pipesrv.exe": both connections live on
// this process's GUI thread, the server in its own process.
#include "module/hostlink/LinkSupport.h"
#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/gui/WinUser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace qz;

const AnsiString Ident = "C:\\PROG\\CALC\\";

void BM_CommandRoundTripThroughPipeServer(benchmark::State& state) {
  char pattern[] = "/tmp/qz-bench-hostlink-XXXXXX";
  std::string folder = mkdtemp(pattern);
  setenv("QZ_RUNTIME_DIR", (folder + "/run").c_str(), 1);
  SetPipeServerProgram(QZ_PIPESRV);
  int answers = 0;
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
  GetHostConnection()->Free();
  host.reset();
  SetPipeServerProgram("");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CommandRoundTripThroughPipeServer)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
