// The virtual dataset's record stream saving and loading 100,000 records of (integer, string 20, float,
// boolean), beside msgpack-c packing and unpacking the same values with their null flags.
#include "bench/SideBySide.h"
#include "data/virtual/UVirtualDataset.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>
#include <msgpack.h>

#include <string>

using namespace qz;

namespace {

constexpr int kRecords = 100000;

AnsiString Text(int i) { return "Artikel " + IntToStr(i); }

// Owns one open dataset for its own lifetime. The fields are defined before Open, and AppendRecord
// takes its values in that same order.
struct DataSet {
  TVirtualDataSet* ds = new TVirtualDataSet(nullptr);
  DataSet() {
    ds->FieldDefs()->Add("Id", ftInteger);
    ds->FieldDefs()->Add("Name", ftString, 20);
    ds->FieldDefs()->Add("Amount", ftFloat);
    ds->FieldDefs()->Add("Done", ftBoolean);
    ds->Open();
  }
  ~DataSet() { ds->Free(); }
  void Fill() {
    for (int i = 0; i < kRecords; ++i)
      ds->AppendRecord({Variant(i * 7919), Variant(Text(i)), Variant(i * 0.25), Variant(i % 3 == 0)});
  }
};

void BM_RecordStream_SaveLoad(benchmark::State& state) {
  DataSet source;
  source.Fill();
  for (auto _ : state) {
    TMemoryStream stream;
    TBinaryStreamFormat format(nullptr);
    source.ds->SaveToStream(&stream, &format);
    // A new dataset on each pass, so that loading starts without records; opening it is part of
    // the time.
    DataSet target;
    benchmark::DoNotOptimize(target.ds->LoadFromStream(&stream, &format));
  }
}

void PackRecord(msgpack_packer& pk, int i) {
  // One leading integer and four pairs of null flag and value make 9. The count must match what is
  // packed below, or the reader would cut the records in the wrong places.
  msgpack_pack_array(&pk, 9);
  msgpack_pack_int32(&pk, 0);
  msgpack_pack_false(&pk);
  msgpack_pack_int32(&pk, i * 7919);
  msgpack_pack_false(&pk);
  std::string t = Text(i);
  // The header carries the length and must come directly before the bytes.
  msgpack_pack_str(&pk, t.size());
  msgpack_pack_str_body(&pk, t.data(), t.size());
  msgpack_pack_false(&pk);
  msgpack_pack_double(&pk, i * 0.25);
  msgpack_pack_false(&pk);
  if (i % 3 == 0) msgpack_pack_true(&pk);
  else msgpack_pack_false(&pk);
}

void BM_Msgpack_PackUnpack(benchmark::State& state) {
  for (auto _ : state) {
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    msgpack_packer pk;
    msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
    for (int i = 0; i < kRecords; ++i) PackRecord(pk, i);
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    std::size_t offset = 0;
    Int64 sum = 0;
    // Each call moves offset past one record, and the loop stops when the buffer is used up. With
    // 100,000 arrays of 9 the sum comes to 900,000.
    while (msgpack_unpack_next(&result, buffer.data, buffer.size, &offset) == MSGPACK_UNPACK_SUCCESS)
      sum += result.data.via.array.size;
    benchmark::DoNotOptimize(sum);
    msgpack_unpacked_destroy(&result);
    msgpack_sbuffer_destroy(&buffer);
  }
}

}  // namespace

BENCHMARK(BM_RecordStream_SaveLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Msgpack_PackUnpack)->Unit(benchmark::kMillisecond);

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_RecordStream_SaveLoad", "BM_Msgpack_PackUnpack", "", true})
