/*
 * Checks that a seed fixes the random sequence and that results stay inside their range, with
 * RandSeed as the shared state.
 */
#include "platform/rtl/Random.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qz;

TEST(RtlRandom, SeedRepeatsTheSequenceAndRangesHold) {
  RandSeed = 0;
  // The generator's first steps from seed 0: 1, then 134775814.
  EXPECT_EQ(Random(100), 0);
  EXPECT_EQ(RandSeed, 1u);
  // The seed scales the range: 134775814 / 2^32 * 100 is about 3.14, cut to 3.
  EXPECT_EQ(Random(100), 3);
  EXPECT_EQ(RandSeed, 134775814u);

  RandSeed = 4711;
  std::vector<Extended> first;
  for (int i = 0; i < 50; ++i) first.push_back(Random());
  RandSeed = 4711;
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Random(), first[i]);
  for (const Extended e : first) {
    EXPECT_GE(e, 0);
    EXPECT_LT(e, 1);
  }
  for (int i = 0; i < 1000; ++i) {
    const Integer r = Random(7);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 7);
  }
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
}

TEST(RtlRandom, RandomizeChangesTheSeed) {
  RandSeed = 0;
  Randomize();
  const Cardinal a = RandSeed;
  Randomize();
  // One seed may be zero by chance, so two are tried.
  EXPECT_TRUE(a != 0 || RandSeed != 0);
}
