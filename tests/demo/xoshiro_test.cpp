/*
 * Pins the generator to known outputs, so that a seed keeps giving the same demo values, and
 * checks the bounds of its draws.
 */
#include "demo/xoshiro.h"

#include <gtest/gtest.h>

namespace ventalora::demo {
namespace {

Seed words(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  Seed seed{};
  const std::uint64_t w[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: byte k of word i goes to i * 8 + k, so the word 1 becomes a 1 followed by
    // seven zeros.
    for (int k = 0; k < 8; ++k) seed[i * 8 + k] = static_cast<std::uint8_t>(w[i] >> (8 * k));
  }
  return seed;
}

// Reference outputs of xoshiro256++ (computed with an independent implementation).
TEST(Xoshiro, MatchesTheReferenceSequence) {
  Xoshiro256pp rng(words(1, 2, 3, 4));
  EXPECT_EQ(rng.next(), 41943041u);
  EXPECT_EQ(rng.next(), 58720359u);
  EXPECT_EQ(rng.next(), 3588806011781223u);
  EXPECT_EQ(rng.next(), 3591011842654386u);
}

// From an all-zero state xoshiro would return 0 for ever, so that seed needs a replacement.
TEST(Xoshiro, AllZeroSeedStartsFromSplitMix64OfZero) {
  Xoshiro256pp rng(Seed{});
  EXPECT_EQ(rng.next(), 5987356902031041503u);
  EXPECT_EQ(rng.next(), 7051070477665621255u);
}

TEST(Xoshiro, DrawsStayInTheirRangesAndWholeNumbersReachBothEnds) {
  Xoshiro256pp rng(words(9, 8, 7, 6));
  bool low = false;
  bool high = false;
  for (int i = 0; i < 20000; ++i) {
    const double u = rng.uniform(-2.0, 2.0);
    ASSERT_GE(u, -2.0);
    ASSERT_LT(u, 2.0);
    // Both ends are included, 1001 values in all, so 20000 draws miss a given end with a chance of
    // about e^-20.
    const auto ms = rng.uniform_int(3000, 4000);
    ASSERT_GE(ms, 3000u);
    ASSERT_LE(ms, 4000u);
    low = low || ms == 3000;
    high = high || ms == 4000;
  }
  EXPECT_TRUE(low);
  EXPECT_TRUE(high);
}

TEST(Xoshiro, OsSeedsDiffer) { EXPECT_NE(os_seed(), os_seed()); }

}  // namespace
}  // namespace ventalora::demo
