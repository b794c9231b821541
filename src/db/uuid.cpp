/*
 * Draws 16 bytes from libsodium, overwrites six of their bits and spells them as text.
 */
#include "db/uuid.h"

#include <sodium.h>

namespace ventalora::db {

std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes) {
  // Only the high nibble changes: 0xAB becomes 0x4B, which opens the third group. Likewise 0xFF
  // below becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 0x0F]);
  }
  return out;
}

std::string new_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return uuid_v4_text(bytes);
}

}  // namespace ventalora::db
