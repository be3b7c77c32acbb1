// Encoding plus decoding of one command frame, as a heartbeat is sent and received.
#include "module/hostlink/UTolvanPipeConnect.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qz;

void BM_CommandFrameEncodeDecode(benchmark::State& state) {
  AnsiString text = HostCommandText(HostCmdHeartbeat, 0, 0, 0, "", "C:\\PROG\\CALC\\", 1234);
  AnsiString machine = MachineUserText();
  for (auto _ : state) {
    TFastMemoryStream stream;
    BuildCommandFrame(&stream, ModuleCommandMessage, text, ModuleCommandMessage, 0, machine);
    TPipeFrameHeader header;
    if (!ReadFrameHeader(&stream, header)) state.SkipWithError("frame dropped");
    TClientBackData back = DecodeBackData(&stream);
    benchmark::DoNotOptimize(back.Data.data());
  }
}
BENCHMARK(BM_CommandFrameEncodeDecode)->Unit(benchmark::kMicrosecond);

}  // namespace
