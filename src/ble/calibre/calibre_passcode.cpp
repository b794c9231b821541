/*
 * Turns the digit text set at build time into the bytes that connect writes, or into nothing.
 */
#include "ble/calibre/calibre_passcode.h"

#include "calibre_passcode_setting.h"

namespace ventalora::ble {

std::optional<CalibrePasscode> parse_calibre_passcode(std::string_view digits) {
  CalibrePasscode code{};
  if (digits.size() != code.size()) return std::nullopt;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    // Keeps the character code: '7' is stored as 55, not 7.
    code[i] = static_cast<std::uint8_t>(digits[i]);
  }
  return code;
}

std::optional<CalibrePasscode> build_calibre_passcode() { return parse_calibre_passcode(build::kCalibrePasscode); }

}  // namespace ventalora::ble
