#pragma once
// How the power path writes bytes and cadences into the event log and the
// power diagnostic.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ventalora::ble {

// Two-digit lower-case hexadecimal bytes separated by single blanks
// ("20 00 2c 01"); empty for no bytes.
std::string frame_text(std::span<const std::uint8_t> value);

// "{rpm} rpm" without decimals, or "—" when there is none.
std::string cadence_text(std::optional<double> rpm);

}  // namespace ventalora::ble
