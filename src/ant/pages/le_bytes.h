#pragma once
// Little-endian numbers of ANT payloads and pages. The caller checks the length.
#include <cstddef>
#include <cstdint>
#include <span>

namespace ventalora::ant {

inline std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(le16(bytes, at)) | static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}

}  // namespace ventalora::ant
