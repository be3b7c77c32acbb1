// A long generated test cut into slices that CTest runs side by side (a parameterised test whose parameter is the
// slice): each slice takes a run of neighbouring items, every item falls into exactly one slice, and the items are
// generated as in one run, so that the slices together play what the whole test played.
#pragma once

namespace qz::test {

// Whether item `item` of `total` (numbered from 0) falls into slice `slice` of `slices`.
constexpr bool InSlice(int item, int total, int slice, int slices) {
  return static_cast<long long>(item) * slices / total == slice;
}

}  // namespace qz::test
