#pragma once
// Little-endian fields of a notification value, read after the caller has
// checked the value's length.
#include <cstddef>
#include <cstdint>
#include <span>

namespace ventalora::ble::wire {

inline std::uint16_t u16(std::span<const std::uint8_t> v, std::size_t at) {
  return static_cast<std::uint16_t>(v[at] | v[at + 1] << 8);
}

inline std::int16_t i16(std::span<const std::uint8_t> v, std::size_t at) {
  return static_cast<std::int16_t>(u16(v, at));
}

inline std::uint32_t u32(std::span<const std::uint8_t> v, std::size_t at) {
  return static_cast<std::uint32_t>(v[at]) | static_cast<std::uint32_t>(v[at + 1]) << 8 |
         static_cast<std::uint32_t>(v[at + 2]) << 16 | static_cast<std::uint32_t>(v[at + 3]) << 24;
}

}  // namespace ventalora::ble::wire
