/*
 * Turns hexadecimal text into the 8-byte key and applies the same strict parsing to the build's
 * own setting.
 */
#include "ant/stick/network_key.h"

#include "ant_network_key_setting.h"

namespace ventalora::ant {

namespace {
std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}
}  // namespace

std::optional<NetworkKey> parse_network_key(std::string_view hex) {
  NetworkKey key{};
  // Exactly 16 characters are required, which also keeps the highest index below, 2 * 7 + 1 = 15,
  // inside the text.
  if (hex.size() != key.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < key.size(); ++i) {
    auto high = hex_digit(hex[2 * i]);
    auto low = hex_digit(hex[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    // The first digit is the high half: "3f" gives 3 << 4 | 15 = 0x3F.
    key[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  return key;
}

std::optional<NetworkKey> build_network_key() { return parse_network_key(build::kAntNetworkKey); }

}  // namespace ventalora::ant
