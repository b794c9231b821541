#pragma once
// A recorded session, one row of `sessions`, and the values that start one.
#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>

namespace ventalora::json {
class Writer;
}

namespace ventalora::db {

struct Session {
  std::string id;
  std::string person_id;
  std::optional<std::string> device_id;
  std::string name;
  std::string activity_type;
  std::optional<std::string> protocol;
  std::optional<std::string> protocol_config;  // JSON text, stored as given
  std::optional<std::string> description;
  std::string started_at;
  std::optional<std::string> ended_at;
  std::optional<std::int32_t> duration_seconds;
  std::int32_t total_breaths = 0;
  std::string status;
  bool has_power = false;
  bool has_hr = false;
  std::optional<std::string> rpe_data;  // JSON text, stored as given
  std::string created_at;
  std::optional<std::string> spiro_device_name;
  std::optional<std::string> spiro_device_type;
  std::optional<std::string> spiro_firmware;
  std::optional<std::string> spiro_serial;
  std::optional<std::int32_t> spiro_battery_pct;
  bool spiro_is_demo = false;
  std::optional<std::string> hr_device_name;
  bool hr_is_demo = false;
  std::optional<std::string> power_device_name;
  bool power_is_demo = false;
  std::optional<std::string> metabolic_model;
  std::optional<std::string> venturi_size;
  std::optional<std::string> mask_size;
};

// What `Store::create_session` stores; the store adds the id and the table the
// remaining defaults (status "active", started_at now, total_breaths 0, ...).
struct NewSession {
  std::string person_id;
  std::string name;
  std::string activity_type;
  std::optional<std::string> protocol;
  std::optional<std::string> protocol_config;
  bool has_hr = false;
  bool has_power = false;
  std::optional<std::string> spiro_device_name;
  std::optional<std::string> spiro_device_type;
  std::optional<std::string> spiro_firmware;
  std::optional<std::string> spiro_serial;
  std::optional<std::int32_t> spiro_battery_pct;
  bool spiro_is_demo = false;
  std::optional<std::string> hr_device_name;
  bool hr_is_demo = false;
  std::optional<std::string> power_device_name;
  bool power_is_demo = false;
  std::optional<std::string> metabolic_model;
  std::optional<std::string> venturi_size;
  std::optional<std::string> mask_size;
};

// The 30 columns in field order, for "SELECT " + this + " FROM sessions ...".
extern const char* const kSessionColumns;

// Reads a row of kSessionColumns. Throws ColumnError on a wrong storage class.
Session map_session_row(SQLite::Statement& row);

// JSON text form: compact object, 30 camelCase keys in field order.
void write_json(json::Writer& w, const Session& s);

// The same members with the value of "protocolConfig" written by `config`
// (the export embeds a configuration that is JSON as its value).
using ConfigWriter = void (*)(json::Writer& w, const std::optional<std::string>& protocol_config);
void write_session(json::Writer& w, const Session& s, ConfigWriter config);

}  // namespace ventalora::db
