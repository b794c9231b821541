/*
 * Converts UUIDs between text and bytes, high digit first in both directions. Parsing accepts two
 * lengths and gives nothing at the first bad character.
 */
#include "ble/link/uuid.h"

namespace ventalora::ble {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() == 4) {
    std::uint16_t v = 0;
    for (char c : text) {
      const int d = hex_digit(c);
      if (d < 0) return std::nullopt;
      // For "180D" the value runs 1, 24, 384, 6157, which is 0x180D; four digits cannot overflow
      // 16 bits.
      v = static_cast<std::uint16_t>(v * 16 + d);
    }
    return sig(v);
  }
  if (text.size() != 36) return std::nullopt;
  Uuid u;
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The four hyphens leave 32 digits, which fill the 16 bytes exactly, so the byte index stays
    // within the array.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int d = hex_digit(text[i]);
    if (d < 0) return std::nullopt;
    auto& byte = u.bytes[nibble / 2];
    // The first digit sets the high half and the second is merged in: "a9" gives 0xa0, then 0xa9.
    byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? d << 4 : byte | d);
    ++nibble;
  }
  return u;
}

std::string Uuid::text() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return out;
}

}  // namespace ventalora::ble
