/*
 * Formats six address bytes as text, keeping their order.
 */
#include "ble/link/link.h"

namespace ventalora::ble {

std::string address_text(std::span<const std::uint8_t, 6> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Six bytes give 12 digits and 5 colons, 17 characters.
  out.reserve(17);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(':');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return out;
}

}  // namespace ventalora::ble
