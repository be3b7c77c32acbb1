// Long tests that prove by repetition: fewer rounds in the sanitizer builds, and slices that CTest runs side by
// side (a parameterised test whose parameter is the slice).
#pragma once

namespace qz::test {

// The rounds of a repeated proof: the sanitizer builds, several times slower, play fewer.
constexpr int Rounds(int optimised, [[maybe_unused]] int sanitized) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return sanitized;
#else
  return optimised;
#endif
}

// Whether item `item` of `total` (numbered from 0) falls into slice `slice` of `slices`. Each slice takes a run of
// neighbouring items and every item falls into exactly one; the items are generated as in one run, so that the
// slices together play what the whole test played.
constexpr bool InSlice(int item, int total, int slice, int slices) {
  return static_cast<long long>(item) * slices / total == slice;
}

}  // namespace qz::test
