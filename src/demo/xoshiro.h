#pragma once
// The demo devices' random source: xoshiro256++, one generator per task,
// seeded from 32 bytes of the operating system's random source.
#include <array>
#include <cstdint>

namespace ventalora::demo {

using Seed = std::array<std::uint8_t, 32>;

// 32 bytes from the operating system's random source.
Seed os_seed();

class Xoshiro256pp {
 public:
  // The four state words are the seed's bytes, little-endian. An all-zero
  // seed (which would only ever give zeros) is replaced by the state that
  // SplitMix64 derives from 0.
  explicit Xoshiro256pp(const Seed& seed);

  std::uint64_t next();

  // Uniform in [a, b): the top 52 bits of one draw as a fraction.
  double uniform(double a, double b);

  // Uniform whole number from lo to hi, both included; unbiased.
  std::uint64_t uniform_int(std::uint64_t lo, std::uint64_t hi);

 private:
  std::array<std::uint64_t, 4> s_{};
};

}  // namespace ventalora::demo
