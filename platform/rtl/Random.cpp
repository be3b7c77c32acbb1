/*
 * Advances one global 32-bit state by multiply-and-add and scales it to an integer range or a
 * fraction.
 */
#include "platform/rtl/Random.h"

#include <chrono>

namespace qz {

Cardinal RandSeed = 0;

namespace {

Cardinal NextSeed() {
  RandSeed = RandSeed * 0x08088405u + 1u;
  return RandSeed;
}

}  // namespace

void Randomize() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  RandSeed = static_cast<Cardinal>(ticks ^ (ticks >> 32));
}

Integer Random(Integer range) {
  if (range <= 0) return 0;
  // The high half of the 64-bit product is the result: state 0x80000000 with range 10 gives 5.
  return static_cast<Integer>((static_cast<std::uint64_t>(NextSeed()) * static_cast<std::uint64_t>(range)) >> 32);
}

Extended Random() { return static_cast<Extended>(NextSeed()) / 4294967296.0L; }

}  // namespace qz
