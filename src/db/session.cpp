/*
 * Maps a row of `sessions` to a Session and writes it as JSON. The column list defined here is
 * what the session queries select, and map_session_row depends on its order. Both JSON forms go
 * through write_session and differ only in how the protocol configuration is written.
 */
#include "db/session.h"

#include "db/columns.h"
#include "json/writer.h"

namespace ventalora::db {

// A column's place in this list is its index in map_session_row, from id at 0 to mask_size at 29.
// A column added in the middle shifts all later indices, so one added at the end is the smaller
// change.
const char* const kSessionColumns =
    "id, person_id, device_id, name, activity_type, protocol, protocol_config, description, "
    "started_at, ended_at, duration_seconds, total_breaths, status, has_power, has_hr, rpe_data, "
    "created_at, spiro_device_name, spiro_device_type, spiro_firmware, spiro_serial, "
    "spiro_battery_pct, spiro_is_demo, hr_device_name, hr_is_demo, power_device_name, "
    "power_is_demo, metabolic_model, venturi_size, mask_size";

Session map_session_row(SQLite::Statement& row) {
  Session s;
  s.id = read_text(row, 0);
  s.person_id = read_text(row, 1);
  s.device_id = read_opt_text(row, 2);
  s.name = read_text(row, 3);
  s.activity_type = read_text(row, 4);
  s.protocol = read_opt_text(row, 5);
  s.protocol_config = read_opt_text(row, 6);
  s.description = read_opt_text(row, 7);
  s.started_at = read_text(row, 8);
  s.ended_at = read_opt_text(row, 9);
  s.duration_seconds = read_opt_i32(row, 10);
  s.total_breaths = read_i32(row, 11);
  s.status = read_text(row, 12);
  // Power comes before heart rate here, whereas NewSession and the INSERT in create_session have
  // them the other way round. Both are bool, so a mix-up would compile.
  s.has_power = read_flag(row, 13);
  s.has_hr = read_flag(row, 14);
  s.rpe_data = read_opt_text(row, 15);
  s.created_at = read_text(row, 16);
  s.spiro_device_name = read_opt_text(row, 17);
  s.spiro_device_type = read_opt_text(row, 18);
  s.spiro_firmware = read_opt_text(row, 19);
  s.spiro_serial = read_opt_text(row, 20);
  s.spiro_battery_pct = read_opt_i32(row, 21);
  // The three demo flags use the optional reader but land in a plain bool, so a Session cannot
  // show that a flag was missing.
  s.spiro_is_demo = read_opt_flag(row, 22);
  s.hr_device_name = read_opt_text(row, 23);
  s.hr_is_demo = read_opt_flag(row, 24);
  s.power_device_name = read_opt_text(row, 25);
  s.power_is_demo = read_opt_flag(row, 26);
  s.metabolic_model = read_opt_text(row, 27);
  s.venturi_size = read_opt_text(row, 28);
  s.mask_size = read_opt_text(row, 29);
  return s;
}

void write_json(json::Writer& w, const Session& s) {
  // Hands the stored text to the writer as an ordinary optional string, without parsing it. The
  // lambda captures nothing, which lets it convert to the function pointer ConfigWriter.
  write_session(w, s, [](json::Writer& w, const std::optional<std::string>& config) { w.value(config); });
}

void write_session(json::Writer& w, const Session& s, ConfigWriter config) {
  w.begin_object()
      .member("id", s.id)
      .member("personId", s.person_id)
      .member("deviceId", s.device_id)
      .member("name", s.name)
      .member("activityType", s.activity_type)
      .member("protocol", s.protocol)
      .key("protocolConfig");
  // The key is already written at this point, so config has to write exactly one value, also when
  // the optional is empty. Otherwise "description" would follow a key that has no value.
  config(w, s.protocol_config);
  w.member("description", s.description)
      .member("startedAt", s.started_at)
      .member("endedAt", s.ended_at)
      .member("durationSeconds", s.duration_seconds)
      .member("totalBreaths", s.total_breaths)
      .member("status", s.status)
      .member("hasPower", s.has_power)
      .member("hasHr", s.has_hr)
      .member("rpeData", s.rpe_data)
      .member("createdAt", s.created_at)
      .member("spiroDeviceName", s.spiro_device_name)
      .member("spiroDeviceType", s.spiro_device_type)
      .member("spiroFirmware", s.spiro_firmware)
      .member("spiroSerial", s.spiro_serial)
      .member("spiroBatteryPct", s.spiro_battery_pct)
      .member("spiroIsDemo", s.spiro_is_demo)
      .member("hrDeviceName", s.hr_device_name)
      .member("hrIsDemo", s.hr_is_demo)
      .member("powerDeviceName", s.power_device_name)
      .member("powerIsDemo", s.power_is_demo)
      .member("metabolicModel", s.metabolic_model)
      .member("venturiSize", s.venturi_size)
      .member("maskSize", s.mask_size)
      .end_object();
}

}  // namespace ventalora::db
