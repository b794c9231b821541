#pragma once
// Writing little-endian fields into a test's notification bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ventalora::testing {

inline void put_le16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b.at(at) = static_cast<std::uint8_t>(v & 0xff);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace ventalora::testing
