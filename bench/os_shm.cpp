// The exchange area: copying a 1,000,000-byte shared area in and out, and the reader's whole open-read-write-
// close cycle as the shared-memory stream does it.
#include "platform/os/FileMapping.h"
#include "platform/os/Handles.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qz;

// Measures the cost of moving the whole area through shared memory in two ways. One benchmark
// keeps a single view mapped and times only the copies; the other opens, maps, flushes, unmaps and
// closes on each pass, so the difference shows what the cycle adds.
constexpr DWORD AreaSize = 1000000;

struct Area {
  std::string name = "QzBenchArea" + std::to_string(getpid());
  // Initialised after name, which it uses, because members are set up in the order they are
  // declared.
  HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, AreaSize, name.c_str());
  ~Area() { CloseHandle(mapping); }
};

void BM_ShmCopyInAndOut(benchmark::State& state) {
  Area area;
  auto* view = static_cast<Byte*>(MapViewOfFile(area.mapping, FILE_MAP_ALL_ACCESS, 0, 0, AreaSize));
  std::vector<Byte> local(AreaSize, 'a');
  for (auto _ : state) {
    std::memcpy(view, local.data(), AreaSize);
    std::memcpy(local.data(), view, AreaSize);
    // Makes the compiler treat the copied memory as used, so that it cannot drop the copies.
    benchmark::ClobberMemory();
  }
  UnmapViewOfFile(view);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * AreaSize * 2);
}
BENCHMARK(BM_ShmCopyInAndOut)->Unit(benchmark::kMicrosecond);

void BM_ShmOpenReadWriteClose(benchmark::State& state) {
  Area area;
  std::vector<Byte> local(AreaSize, 'b');
  for (auto _ : state) {
    // Opening by name succeeds on each pass because area holds its own handle, which keeps the
    // object alive between passes.
    HANDLE mapping = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, area.name.c_str());
    auto* view = static_cast<Byte*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, AreaSize));
    std::memcpy(local.data(), view, AreaSize);
    std::memcpy(view, local.data(), AreaSize);
    FlushViewOfFile(view, AreaSize);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * AreaSize * 2);
}
BENCHMARK(BM_ShmOpenReadWriteClose)->Unit(benchmark::kMicrosecond);

}  // namespace
