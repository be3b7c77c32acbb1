// 1,000,000 mixed values (integers, texts, floats, booleans) written and read by the value stream,
// beside msgpack-c doing the same.
#include "SideBySide.h"
#include "foundation/UCompatibleReaderWriter.h"

#include <msgpack.h>

#include <string>

namespace {

constexpr int Count = 1000000;

std::string Text(int i) { return "Artikel " + std::to_string(i); }

void WriteOurs(qz::TMemoryStream& s) {
  // The writer is destroyed on return, before the caller looks at the stream's memory.
  qz::TXWriter w(&s, 65536);
  for (int i = 0; i < Count; ++i) {
    // The four kinds take turns, 250,000 values of each. BM_ValueStream_Read picks its calls by
    // the same i % 4, so a change of order here must be made there too.
    switch (i % 4) {
      case 0: w.WriteInteger(i * 7919 - 500000); break;
      case 1: w.WriteString(Text(i)); break;
      case 2: w.WriteFloat(i * 0.25); break;
      // Only i % 4 == 3 arrives here, so i % 8 is 3 or 7 and the values alternate: 3 gives true, 7
      // false, 11 true.
      default: w.WriteBoolean(i % 8 == 3); break;
    }
  }
}

void WritePeer(msgpack_sbuffer& buffer) {
  msgpack_packer pk;
  // The packer holds no data of its own; it appends to the buffer through the write callback.
  msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
  for (int i = 0; i < Count; ++i) {
    switch (i % 4) {
      case 0: msgpack_pack_int32(&pk, i * 7919 - 500000); break;
      case 1: {
        std::string t = Text(i);
        // The length header and the bytes are packed by separate calls; both must use the same
        // size, or the objects after it would be misread.
        msgpack_pack_str(&pk, t.size());
        msgpack_pack_str_body(&pk, t.data(), t.size());
        break;
      }
      case 2: msgpack_pack_double(&pk, i * 0.25); break;
      default:
        if (i % 8 == 3) msgpack_pack_true(&pk);
        else msgpack_pack_false(&pk);
        break;
    }
  }
}

// The memory stream grows in 8 KiB steps (the class library's rule); it gets its room beforehand so that
// the value stream is measured, not the stream's copying.
void BM_ValueStream_Write(benchmark::State& state) {
  for (auto _ : state) {
    qz::TMemoryStream s;
    // 24 << 20 is 25,165,824 bytes, reserved anew in each iteration because the stream is new too.
    s.SetCapacity(qz::Int64{24} << 20);
    WriteOurs(s);
    benchmark::DoNotOptimize(s.Memory());
  }
}
BENCHMARK(BM_ValueStream_Write)->Unit(benchmark::kMillisecond);

void BM_Msgpack_Write(benchmark::State& state) {
  for (auto _ : state) {
    msgpack_sbuffer buffer;
    // Starts without memory and grows while packing, so that growth is part of the measured time.
    msgpack_sbuffer_init(&buffer);
    WritePeer(buffer);
    benchmark::DoNotOptimize(buffer.data);
    msgpack_sbuffer_destroy(&buffer);
  }
}
BENCHMARK(BM_Msgpack_Write)->Unit(benchmark::kMillisecond);

void BM_ValueStream_Read(benchmark::State& state) {
  qz::TMemoryStream s;
  // Written once outside the timed loop, so no capacity needs to be reserved here.
  WriteOurs(s);
  for (auto _ : state) {
    // Writing, like the preceding iteration's reading, moves the position away from the start, so
    // it is reset before the reader is made.
    s.SetPosition(0);
    qz::TXReader r(&s, 65536);
    long long sum = 0;
    for (int i = 0; i < Count; ++i) {
      switch (i % 4) {
        case 0: sum += r.ReadInteger(); break;
        case 1: sum += static_cast<long long>(r.ReadString().size()); break;
        // The fraction is cut off: i = 6 was written as 1.5 and adds 1. The sum only keeps the
        // reads from being optimized away.
        case 2: sum += static_cast<long long>(r.ReadFloat()); break;
        default: sum += r.ReadBoolean(); break;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ValueStream_Read)->Unit(benchmark::kMillisecond);

void BM_Msgpack_Read(benchmark::State& state) {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  WritePeer(buffer);
  for (auto _ : state) {
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    std::size_t offset = 0;
    long long sum = 0;
    // Each call moves offset past one object; at the end of the buffer the result is no longer
    // success and the loop ends.
    while (msgpack_unpack_next(&result, buffer.data, buffer.size, &offset) == MSGPACK_UNPACK_SUCCESS) {
      const msgpack_object& o = result.data;
      switch (o.type) {
        // msgpack sorts integers by sign, not by the packing call: the first value, -500000, comes
        // back as a negative integer in i64, while values from zero up come in u64.
        case MSGPACK_OBJECT_POSITIVE_INTEGER: sum += static_cast<long long>(o.via.u64); break;
        case MSGPACK_OBJECT_NEGATIVE_INTEGER: sum += o.via.i64; break;
        // The text is not zero-terminated, so it needs its size; making a std::string puts the
        // copy into the measured time.
        case MSGPACK_OBJECT_STR: sum += std::string(o.via.str.ptr, o.via.str.size).size(); break;
        case MSGPACK_OBJECT_FLOAT64: sum += static_cast<long long>(o.via.f64); break;
        case MSGPACK_OBJECT_BOOLEAN: sum += o.via.boolean; break;
        default: break;
      }
    }
    msgpack_unpacked_destroy(&result);
    benchmark::DoNotOptimize(sum);
  }
  msgpack_sbuffer_destroy(&buffer);
}
BENCHMARK(BM_Msgpack_Read)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_ValueStream_Write", "BM_Msgpack_Write", "", false},
                           {"BM_ValueStream_Read", "BM_Msgpack_Read", "", false})
