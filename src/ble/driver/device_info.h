#pragma once
// Bluetooth devices as the interface sees them: the kind of a device, one
// found or connected device, and the connection summary.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/writer.h"

namespace ventalora::ble {

// Written as its name; the name is also what a session stores as its
// analyser kind.
enum class DeviceType { Calibre, Vo2Master, Kvx1, CyclingPower, HeartRate };

std::string_view device_type_name(DeviceType type);
// The kind with exactly this name (case-sensitive); empty for any other text.
std::optional<DeviceType> parse_device_type(std::string_view name);
// Calibre, Vo2Master and Kvx1 are breath-gas analysers.
bool is_analyser(DeviceType type);
// The analyser kind whose advertised names start with its prefix; none for
// any other name (sensors are recognised by their services).
std::optional<DeviceType> analyser_by_name(std::string_view advertised_name);
// The kind a connect asks for by one of its accepted texts (its name, and
// the spellings the page and older callers use); none for any other text.
std::optional<DeviceType> connect_kind(std::string_view text);

struct DeviceInfo {
  std::string id;  // the platform's peripheral id
  std::string name;
  DeviceType device_type = DeviceType::Calibre;
  std::optional<std::int16_t> rssi;  // dBm
  bool connected = false;
  std::optional<std::uint8_t> battery;  // per cent
  std::optional<std::string> firmware_version;
  std::optional<std::string> serial_number;
  bool has_ftms = false;  // offers the Fitness Machine service
};

struct DeviceStatus {
  bool spiro_connected = false;
  std::optional<DeviceType> spiro_device_type;
  bool hr_connected = false;
  bool power_connected = false;
  std::optional<std::string> spiro_serial;
  std::optional<std::uint8_t> battery;  // the analyser's charge, per cent
};

void write_json(json::Writer& w, DeviceType type);
void write_json(json::Writer& w, const DeviceInfo& d);
void write_json(json::Writer& w, const DeviceStatus& s);

}  // namespace ventalora::ble
