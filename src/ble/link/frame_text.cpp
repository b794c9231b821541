/*
 * Formats raw bytes and optional cadences as short readable text.
 */
#include "ble/link/frame_text.h"

#include <fmt/format.h>

namespace ventalora::ble {

std::string frame_text(std::span<const std::uint8_t> value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Slightly generous: four bytes reserve 12 characters and use 11, as the first has no blank
  // before it.
  out.reserve(value.size() * 3);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i > 0) out += ' ';
    out += kDigits[value[i] >> 4];
    out += kDigits[value[i] & 0x0f];
  }
  return out;
}

std::string cadence_text(std::optional<double> rpm) {
  if (!rpm) return "—";
  return fmt::format("{:.0f} rpm", *rpm);
}

}  // namespace ventalora::ble
