#pragma once
// What the analyser drivers share: the write type a characteristic asks for,
// the texts their log lines show bytes and optional values in, the firmware
// text of a read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "ble/driver/device_info.h"
#include "ble/link/link.h"
#include "runtime/channel.h"

namespace ventalora::ble {

// Without response when the characteristic offers it, else with response.
WriteType write_type_for(const Characteristic& c);

// Writes one command byte to `c` with its write type; the library's error.
BleResult<void> write_byte(Peripheral& p, const Characteristic& c, std::uint8_t byte);

// "0F:10": two upper-case hexadecimal digits per byte, joined by ":".
std::string hex_text(std::span<const std::uint8_t> bytes);
// "[12, 0, 255]".
std::string decimal_list(std::span<const std::uint8_t> bytes);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::span<const std::uint8_t> bytes);

// The firmware text of a read: UTF-8 with replacements, white space trimmed
// at both ends and, when `strip_nuls`, trailing NULs removed after that;
// none when nothing is left.
std::optional<std::string> firmware_text(std::span<const std::uint8_t> bytes, bool strip_nuls);

// The first of the adapter's peripherals with this id. Errors: "BLE adapter
// not set. Call scan first.", "Failed to get peripherals: {}", "Device {} not
// found".
BleResult<PeripheralHandle> find_peripheral(const AdapterHandle& adapter, const std::string& id);

// Whether the platform still holds a link to the peripheral; false without
// one, and when the platform cannot say (it no longer knows the device).
boost::asio::awaitable<bool> linked(const PeripheralHandle& peripheral);

// A connected analyser's record from what it advertises: its name as shown
// (classify.h's shown_name; `fallback` when it advertises none), the serial
// number after `serial_prefix` when the name starts with it, its signal
// strength; marked connected. Error: "Failed to get properties: {}".
BleResult<DeviceInfo> advertised_identity(Peripheral& p, DeviceType type, std::string_view fallback,
                                          std::string_view serial_prefix);

// Optional values as the log lines show them: None, or Some(value), a text
// in double quotes, a float in the JSON number layout ("Some(512.0)").
std::string debug_form(const std::optional<std::string>& v);
std::string debug_form(const std::optional<double>& v);
std::string debug_form(const std::optional<std::uint16_t>& v);
std::string debug_form(const std::optional<std::uint8_t>& v);


}  // namespace ventalora::ble
