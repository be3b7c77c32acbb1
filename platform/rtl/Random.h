// The class library's random numbers: a linear congruential generator with a settable seed.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

// The generator's state; setting it repeats the sequence that followed that seed.
extern Cardinal RandSeed;

// Seeds the generator from the clock.
void Randomize();
// 0 <= result < range (0 for a range of 0 or below).
Integer Random(Integer range);
// 0 <= result < 1.
Extended Random();

}  // namespace qz
