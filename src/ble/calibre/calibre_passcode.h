#pragma once
// The passcode that unlocks a Calibre Bio: eight ASCII decimal digits, one
// value for every device. It is a setting of the build
// (cmake/build_settings.cmake), empty by default; it is never written to a
// log, a file or the interface.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ventalora::ble {

using CalibrePasscode = std::array<std::uint8_t, 8>;

// What connecting a Calibre answers in a build without a passcode.
inline constexpr std::string_view kNoCalibrePasscodeError =
    "Calibre Bio is not available in this build: it has no Calibre passcode";

// The passcode of exactly eight decimal digits; none for any other text.
std::optional<CalibrePasscode> parse_calibre_passcode(std::string_view digits);

// The passcode this program was built with, if any.
std::optional<CalibrePasscode> build_calibre_passcode();

}  // namespace ventalora::ble
