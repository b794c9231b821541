#include "ble/device_info.h"

#include <array>
#include <utility>

namespace ventalora::ble {

namespace {
constexpr std::array<std::pair<DeviceType, std::string_view>, 5> kNames{{
    {DeviceType::Calibre, "Calibre"},
    {DeviceType::Vo2Master, "Vo2Master"},
    {DeviceType::Kvx1, "Kvx1"},
    {DeviceType::CyclingPower, "CyclingPower"},
    {DeviceType::HeartRate, "HeartRate"},
}};
}  // namespace

std::string_view device_type_name(DeviceType type) {
  for (const auto& [t, name] : kNames) {
    if (t == type) return name;
  }
  return "Calibre";  // unreachable for valid enumerators
}

std::optional<DeviceType> parse_device_type(std::string_view name) {
  for (const auto& [t, n] : kNames) {
    if (n == name) return t;
  }
  return std::nullopt;
}

bool is_analyser(DeviceType type) {
  return type == DeviceType::Calibre || type == DeviceType::Vo2Master || type == DeviceType::Kvx1;
}

void write_json(json::Writer& w, DeviceType type) { w.value(device_type_name(type)); }

void write_json(json::Writer& w, const DeviceInfo& d) {
  w.begin_object()
      .member("id", d.id)
      .member("name", d.name)
      .member("deviceType", d.device_type)
      .member("rssi", d.rssi)
      .member("connected", d.connected)
      .member("battery", d.battery)
      .member("firmwareVersion", d.firmware_version)
      .member("serialNumber", d.serial_number)
      .member("hasFtms", d.has_ftms)
      .end_object();
}

void write_json(json::Writer& w, const DeviceStatus& s) {
  w.begin_object()
      .member("spiroConnected", s.spiro_connected)
      .member("spiroDeviceType", s.spiro_device_type)
      .member("hrConnected", s.hr_connected)
      .member("powerConnected", s.power_connected)
      .member("spiroSerial", s.spiro_serial)
      .member("battery", s.battery)
      .end_object();
}

}  // namespace ventalora::ble
