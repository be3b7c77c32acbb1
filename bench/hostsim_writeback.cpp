// The module's write-back of the exchange table into a full 1,000,000-byte area: open the stream over
// the area, save the table, zero-fill the area, copy the text, close.
#include "module/exchange/MemoryMappedFiles.h"
#include "platform/os/FileMapping.h"
#include "platform/os/Handles.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"
#include "tools/hostsim/HostExchange.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace qz;

namespace {

// Seventy keys, order lines of 600,000 bytes in DATA, and a filler row up to 999,000 bytes of text.
void Fill(TExchangeTable& table) {
  AnsiString data(600000, '\0');
  std::mt19937 random(1);
  for (char& c : data) c = static_cast<char>(random());
  table.SetBlob("DATA", data);
  for (int i = 1; i < 70; ++i) table.Set("KEY" + IntToStr(i), "Wert Größe €\r\n100 %"_a + IntToStr(i));
  PadTableTo(table, 999000);
}

void BM_WriteBackFullArea(benchmark::State& state) {
  const AnsiString name = "QzBenchArea-" + IntToStr(static_cast<long long>(GetCurrentProcessId()));
  HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ExchangeAreaSize, name.c_str());
  TExchangeTable table;
  Fill(table);
  for (auto _ : state) {
    TMemoryMappedFileStream area(name, ExchangeAreaSize, 2);
    benchmark::DoNotOptimize(SaveTableToArea(table.Table(), area));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ExchangeAreaSize);
  CloseHandle(mapping);
}
BENCHMARK(BM_WriteBackFullArea)->Unit(benchmark::kMillisecond);

}  // namespace
