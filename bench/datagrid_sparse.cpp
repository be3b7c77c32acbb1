// The data grid's sparse store beside a sparse table of the same shape, in one binary: random reads and
// writes of items (pointers) and of cell texts spread over a million indexes.
#include "SideBySide.h"
#include "datagrid/_sgrids.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>
#include <sparsehash/sparsetable>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace qz;

// Compares two sparse containers under the same load, first with pointers and then with strings.
// Each benchmark fills its container at the indexes from Filled(), then times a pass over
// Touched() that reads each index and writes it again. Both index lists are random but repeatable
// and shared, so the two sides of a pair see the same accesses in the same order.
constexpr int kSpan = 1 << 20;
constexpr int kFilled = 50000;
constexpr int kOps = 100000;

// The same random indexes for both sides: the filled ones, and the ones read and written.
const std::vector<int>& Indexes(int count, unsigned seed) {
  static std::vector<std::vector<int>> made(2);
  // The seed is also the position in the cache, so only 0 and 1 are valid. The count matters only
  // on the first call for a seed; later calls return the list already made.
  std::vector<int>& v = made[seed];
  if (v.empty()) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, kSpan - 1);
    // Indexes may repeat, so somewhat fewer than 50,000 distinct places out of 1,048,576 can end
    // up filled.
    for (int i = 0; i < count; ++i) v.push_back(pick(random));
  }
  return v;
}
const std::vector<int>& Filled() { return Indexes(kFilled, 0); }
const std::vector<int>& Touched() { return Indexes(kOps, 1); }

// A made-up pointer that is never dereferenced: index 0 gives 8 and index 5 gives 48. The added 8
// keeps index 0 from looking like an empty item.
void* ItemFor(int index) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(index) * 8 + 8); }

void BM_Items_Store(benchmark::State& state) {
  T_SparseList list(SPALarge);
  for (int i : Filled()) list.Put(i, ItemFor(i));
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (int i : Touched()) {
      sum += reinterpret_cast<std::uintptr_t>(list.Get(i));
      list.Put(i, ItemFor(i));
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Items_Store)->Unit(benchmark::kMillisecond);

void BM_Items_Table(benchmark::State& state) {
  google::sparsetable<void*> table(kSpan);
  for (int i : Filled()) table.set(i, ItemFor(i));
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (int i : Touched()) {
      // An unset index adds zero. The set below fills it, so after the first timed pass every
      // touched index is found.
      sum += reinterpret_cast<std::uintptr_t>(table.test(i) ? table.get(i) : nullptr);
      table.set(i, ItemFor(i));
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Items_Table)->Unit(benchmark::kMillisecond);

const std::vector<AnsiString>& Texts() {
  static std::vector<AnsiString> texts = [] {
    std::vector<AnsiString> t;
    // The texts run from "Wert 0" to "Wert 36963" and are made once, so the timed loops do no
    // number formatting.
    for (int i = 0; i < 1000; ++i) t.push_back("Wert " + IntToStr(i * 37));
    return t;
  }();
  return texts;
}

void BM_Texts_Store(benchmark::State& state) {
  T_StringSparseList list(SPALarge);
  // Index 1234 takes text 234, "Wert 8658". The timed loop picks by the same rule, so rewriting an
  // index stores an equal text.
  for (int i : Filled()) list.SetStrings(i, Texts()[i % 1000]);
  for (auto _ : state) {
    std::size_t length = 0;
    for (int i : Touched()) {
      length += list.Strings(i).size();
      list.SetStrings(i, Texts()[i % 1000]);
    }
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_Texts_Store)->Unit(benchmark::kMillisecond);

void BM_Texts_Table(benchmark::State& state) {
  google::sparsetable<AnsiString> table(kSpan);
  for (int i : Filled()) table.set(i, Texts()[i % 1000]);
  for (auto _ : state) {
    std::size_t length = 0;
    for (int i : Touched()) {
      // An index without a text counts as length zero; the sum keeps the reads from being
      // optimized away.
      length += table.test(i) ? table.get(i).size() : 0;
      table.set(i, Texts()[i % 1000]);
    }
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_Texts_Table)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_Items_Store", "BM_Items_Table", "", true},
                           {"BM_Texts_Store", "BM_Texts_Table", "", true})
