/*
 * Every answer comes out of one constant table, kKinds. row() goes from a kind to its row, for the
 * name and the analyser flag; the three text lookups go the other way, scanning the rows in table
 * order and returning the first match. The JSON writers sit on top and write a kind as its table
 * name.
 */
#include "ble/driver/device_info.h"

#include <array>
#include <utility>

namespace ventalora::ble {

namespace {

// One row per device kind: what it is called, how a scan tells an analyser
// by its name, and the texts a connect accepts for it.
struct KindRow {
  DeviceType type;
  std::string_view name;
  bool analyser;
  std::string_view name_prefix;  // analysers only
  std::array<std::string_view, 3> connect_texts;
};

// A kind added to the enum needs a row here, since row() otherwise answers with the Calibre row.
// Empty strings fill the unused places and must not be matched as texts.
constexpr std::array<KindRow, 5> kKinds{{
    {DeviceType::Calibre, "Calibre", true, "CALIBRE-", {"calibre", "Calibre", ""}},
    {DeviceType::Vo2Master, "Vo2Master", true, "VO2 Master", {"vo2master", "Vo2Master", ""}},
    {DeviceType::Kvx1, "Kvx1", true, "KVX1-", {"kvx1", "Kvx1", "KVX1"}},
    {DeviceType::CyclingPower, "CyclingPower", false, "", {"CyclingPower", "cycling_power", ""}},
    {DeviceType::HeartRate, "HeartRate", false, "", {"HeartRate", "heart_rate", ""}},
}};

const KindRow& row(DeviceType type) {
  for (const auto& r : kKinds) {
    if (r.type == type) return r;
  }
  return kKinds.front();  // unreachable for valid enumerators
}

}  // namespace

std::string_view device_type_name(DeviceType type) { return row(type).name; }

std::optional<DeviceType> parse_device_type(std::string_view name) {
  for (const auto& r : kKinds) {
    if (r.name == name) return r.type;
  }
  return std::nullopt;
}

bool is_analyser(DeviceType type) { return row(type).analyser; }

std::optional<DeviceType> analyser_by_name(std::string_view advertised_name) {
  for (const auto& r : kKinds) {
    // The flag is tested first because a sensor row's prefix is empty, and every name starts with
    // an empty prefix. "KVX1-0042" fails the first two prefixes and gives Kvx1; "kvx1-0042" gives
    // none.
    if (r.analyser && advertised_name.starts_with(r.name_prefix)) return r.type;
  }
  return std::nullopt;
}

std::optional<DeviceType> connect_kind(std::string_view text) {
  // Without this, empty text would equal the filler in the Calibre row and connect as Calibre.
  if (text.empty()) return std::nullopt;
  for (const auto& r : kKinds) {
    for (const auto accepted : r.connect_texts) {
      if (accepted == text) return r.type;
    }
  }
  return std::nullopt;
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
