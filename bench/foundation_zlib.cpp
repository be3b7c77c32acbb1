// Deflating (level 1, zlib framing) and inflating 1 MB of order lines: the wrapper against plain zlib calls.
#include "foundation/UCompression.h"
#include "platform/classes/Streams.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

const std::string& OrderLines() {
  static const std::string text = [] {
    std::string t;
    // Adds whole lines until 1 MiB (1,048,576 bytes) is reached; the resize then cuts the last
    // one. The article number stays within 100000 to 108999: i = 300 gives 11100 % 9000 = 2100, so
    // ART-102100.
    for (int i = 0; t.size() < (1u << 20); ++i)
      t += "1\t" + std::to_string(i) + "\tART-" + std::to_string(100000 + i * 37 % 9000) +
           "\tFliese Feinsteinzeug 30x60 grau matt\tm²\t" + std::to_string(1 + i % 40) + ",50\t" +
           std::to_string(19 + i % 23) + ",90\t19\t0\r\n";
    t.resize(1u << 20);
    return t;
  }();
  return text;
}

std::string Packed() {
  qz::TStringStream source(OrderLines());
  qz::TMemoryStream target;
  qz::CompressStream(source, target);
  // Copies the bytes out before target is destroyed, with an explicit size because packed data may
  // contain zero bytes.
  return std::string(static_cast<const char*>(target.Memory()), static_cast<std::size_t>(target.Size()));
}

void BM_CompressStream(benchmark::State& state) {
  // Nothing here rewinds the source between iterations, so packing the full text each time depends
  // on CompressStream not starting where the last call stopped.
  qz::TStringStream source(OrderLines());
  for (auto _ : state) {
    qz::TMemoryStream target;
    qz::CompressStream(source, target);
    benchmark::DoNotOptimize(target.Memory());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(OrderLines().size()));
}
BENCHMARK(BM_CompressStream)->Unit(benchmark::kMillisecond);

// The same deflate parameters in one call into a buffer of the bound's size.
void BM_PlainDeflate(benchmark::State& state) {
  const std::string& text = OrderLines();
  for (auto _ : state) {
    // The zeroed allocator fields make zlib use its default allocation; they must be set before
    // deflateInit2.
    z_stream zs{};
    // Window bits of 15 mean a 32 KB window with zlib header and trailer; 9 is the highest memory
    // level.
    deflateInit2(&zs, 1, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    // The bound depends on the parameters, so it is asked after the init. A buffer of this size
    // lets a single Z_FINISH call complete.
    std::vector<Bytef> out(deflateBound(&zs, text.size()));
    // next_in is not const unless zlib is built with ZLIB_CONST; deflate only reads from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PlainDeflate)->Unit(benchmark::kMillisecond);

void BM_PlainCompress2(benchmark::State& state) {
  const std::string& text = OrderLines();
  for (auto _ : state) {
    std::vector<Bytef> out(compressBound(text.size()));
    // In and out: the capacity before the call, the packed length after it.
    uLongf length = out.size();
    // compress2 takes only the level and uses zlib's default memory level, so its output may
    // differ from BM_PlainDeflate's.
    compress2(out.data(), &length, reinterpret_cast<const Bytef*>(text.data()), text.size(), 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PlainCompress2)->Unit(benchmark::kMillisecond);

void BM_DecompressOrCopyStream(benchmark::State& state) {
  // Packed once before the loop, so the compression is not measured.
  qz::TStringStream source(Packed());
  for (auto _ : state) {
    qz::TMemoryStream target;
    benchmark::DoNotOptimize(qz::DecompressOrCopyStream(source, target));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(OrderLines().size()));
}
BENCHMARK(BM_DecompressOrCopyStream)->Unit(benchmark::kMillisecond);

void BM_PlainUncompress(benchmark::State& state) {
  const std::string packed = Packed();
  for (auto _ : state) {
    // A zlib stream does not carry its unpacked size, so the buffer is sized from the known text.
    // Zero-filling the vector is measured as well.
    std::vector<Bytef> out(OrderLines().size());
    uLongf length = out.size();
    uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(packed.data()), packed.size());
    benchmark::DoNotOptimize(out.data());
  }
  // Counts unpacked bytes, which makes the rate comparable with that of the compressing
  // benchmarks.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(OrderLines().size()));
}
BENCHMARK(BM_PlainUncompress)->Unit(benchmark::kMillisecond);

}  // namespace
