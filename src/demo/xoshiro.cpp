/*
 * Turns 32 seed bytes into a stream of 64-bit numbers and maps them to ranges. os_seed gathers the
 * bytes, the constructor packs them into the four state words, and uniform and uniform_int draw
 * through next, which changes that state without any locking.
 */
#include "demo/xoshiro.h"

#include <limits>
#include <random>

#if defined(__linux__)
#include <sys/random.h>
#endif

namespace ventalora::demo {

namespace {

// k must be 1 to 63: with 0 the right shift would be by 64 bits, which is undefined.
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

Seed os_seed() {
  Seed seed{};
#if defined(__linux__)
  std::size_t filled = 0;
  while (filled < seed.size()) {
    const ssize_t got = getrandom(seed.data() + filled, seed.size() - filled, 0);
    // A short read continues the loop. An error leaves it, and random_device then fills the whole
    // seed from the start.
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled == seed.size()) return seed;
#endif
  std::random_device device;
  for (std::size_t i = 0; i < seed.size(); i += 4) {
    const std::uint32_t word = device();
    for (std::size_t k = 0; k < 4; ++k) seed[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  return seed;
}

Xoshiro256pp::Xoshiro256pp(const Seed& seed) {
  bool all_zero = true;
  for (std::size_t w = 0; w < 4; ++w) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 8; ++k) word |= static_cast<std::uint64_t>(seed[w * 8 + k]) << (8 * k);
    s_[w] = word;
    all_zero = all_zero && word == 0;
  }
  if (all_zero) {
    std::uint64_t x = 0;
    for (auto& word : s_) word = splitmix64(x);
  }
}

std::uint64_t Xoshiro256pp::next() {
  // The output is taken from the old state, so it must be computed before the updates below.
  const std::uint64_t result = rotl(s_[0] + s_[3], 23) + s_[0];
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Xoshiro256pp::uniform(double a, double b) {
  const double fraction = static_cast<double>(next() >> 12) * 0x1.0p-52;
  return a + (b - a) * fraction;
}

std::uint64_t Xoshiro256pp::uniform_int(std::uint64_t lo, std::uint64_t hi) {
  if (hi <= lo) return lo;
  const std::uint64_t span = hi - lo;
  // Here span + 1 would wrap to 0 and the modulo below would divide by zero; every 64-bit value is
  // wanted anyway.
  if (span == std::numeric_limits<std::uint64_t>::max()) return next();
  const std::uint64_t range = span + 1;
  // Reject the top values that would make some results more likely.
  const std::uint64_t zone = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
  // For range 10 the zone ends in ...610, a multiple of 10, so the six draws from ...610 to ...615
  // are repeated.
  std::uint64_t x = next();
  while (x >= zone) x = next();
  return lo + x % range;
}

}  // namespace ventalora::demo
