/*
 * Builds the database row for a new recording from the request, the connected devices and the
 * chosen model. Sensor names and demo flags are filled separately, one analyser is picked to fill
 * the analyser fields, and venturi and mask come from the VO2 Master record alone. What is unknown
 * leaves its field as the row starts out.
 */
#include "pipeline/session_row.h"

#include <nlohmann/json.hpp>

#include "ble/vo2master/vo2master_settings.h"

namespace ventalora::pipeline {

namespace {

// The pointer refers into infos and is valid only while that vector is unchanged; null when
// nothing matches.
const ble::DeviceInfo* first_of(const std::vector<ble::DeviceInfo>& infos, bool (*matches)(ble::DeviceType)) {
  for (const auto& info : infos) {
    if (matches(info.device_type)) return &info;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> protocol_type(const std::optional<std::string>& protocol_config) {
  if (!protocol_config) return std::nullopt;
  // With exceptions off, bad JSON comes back as a discarded value instead of a throw.
  // {"type":"ramp"} gives "ramp", {"type":3} gives none.
  const auto parsed = nlohmann::json::parse(*protocol_config, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  auto it = parsed.find("type");
  if (it == parsed.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string recorded_venturi(std::uint8_t venturi_code) {
  return venturi_code == static_cast<std::uint8_t>(ble::VenturiSize::resting) ? "resting" : "medium";
}

db::NewSession new_session_row(const NewRecording& recording, const DeviceRecords& devices,
                               std::optional<calc::MetabolicModel> model) {
  db::NewSession row;
  row.person_id = recording.person_id;
  row.name = recording.name;
  row.activity_type = recording.activity_type;
  row.protocol = protocol_type(recording.protocol_config);
  row.protocol_config = recording.protocol_config;

  // The sensors whose values the readings carry; a demo device is marked by
  // its flag below, not by a name.
  row.has_hr = devices.heart_rate.has_value();
  row.has_power = devices.power.has_value();
  if (devices.heart_rate && devices.heart_rate->origin != SensorOrigin::demo) row.hr_device_name = devices.heart_rate->name;
  if (devices.power && devices.power->origin != SensorOrigin::demo) row.power_device_name = devices.power->name;

  // The sensor list is searched first, then the VO2 Master record, then the separate analyser
  // info; the first hit fills all the fields below, so they never mix two devices.
  const ble::DeviceInfo* analyser = first_of(devices.sensors, ble::is_analyser);
  if (!analyser && devices.vo2master) analyser = &devices.vo2master->info;
  if (!analyser && devices.analyser_info) analyser = &*devices.analyser_info;
  if (analyser) {
    row.spiro_device_name = analyser->name;
    row.spiro_device_type = std::string(ble::device_type_name(analyser->device_type));
    row.spiro_firmware = analyser->firmware_version;
    row.spiro_serial = analyser->serial_number;
    if (analyser->battery) row.spiro_battery_pct = static_cast<std::int32_t>(*analyser->battery);
  }

  row.spiro_is_demo = devices.demo.analyser;
  row.hr_is_demo = devices.demo.heart_rate;
  row.power_is_demo = devices.demo.power;
  if (model) row.metabolic_model = std::string(calc::model_id(*model));

  if (devices.vo2master) {
    row.venturi_size = recorded_venturi(devices.vo2master->venturi_code);
    // A mask code without a known mask leaves the size unset, whereas the venturi always gets a
    // text.
    if (auto mask = ble::mask_from_code(devices.vo2master->mask_code)) row.mask_size = std::string(ble::mask_name(*mask));
  }
  return row;
}

}  // namespace ventalora::pipeline
