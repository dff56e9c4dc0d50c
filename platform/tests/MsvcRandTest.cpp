/*
 * Checks that MsvcRand repeats a fixed sequence and keeps its state apart from the C library's
 * generator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/crt/MsvcRand.h"

// The documented first draws of the Microsoft runtime after srand(1) (also its state at start-up).
TEST(MsvcRand, SeedOneGivesTheRuntimeSequence) {
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  plat::MsvcRand fresh;
  plat::MsvcRand reseeded(77);
  // Moves the state on first, so srand(1) has to replace it fully.
  reseeded.rand();
  reseeded.srand(1);
  for (int e : expected) {
    EXPECT_EQ(fresh.rand(), e);
    EXPECT_EQ(reseeded.rand(), e);
  }
}

TEST(MsvcRand, StaysInRangeAndLeavesTheProcessGeneratorAlone) {
  std::srand(5);
  const int first = std::rand();
  // Rewinds the C generator: its next draw equals first unless the loop below disturbs it.
  std::srand(5);
  plat::MsvcRand r(123456789u);
  int lo = plat::MsvcRand::kRandMax, hi = 0;
  for (int i = 0; i < 100000; ++i) {
    const int v = r.rand();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, plat::MsvcRand::kRandMax);
  EXPECT_EQ(std::rand(), first);
}
