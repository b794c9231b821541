/*
 * Builds the reference schema as plain data: a map from table name to its columns in order. Tests
 * compare it with what SQLite reports about a real file, so each entry must be spelled the way
 * SQLite reports it, including the quotes around text defaults. The order of tables here does not
 * matter because the map sorts them, but the order of columns within a table does.
 */
#include "db/support/expected_schema.h"

namespace ventalora::db::testing {

namespace {

// Builds one column entry; leaving out the later arguments gives a nullable column with no default
// outside the primary key. Key columns keep not_null false because SQLite reports only a declared
// NOT NULL and does not infer one from PRIMARY KEY.
ColumnInfo col(std::string name, std::string type, bool not_null = false, std::string def = "",
               bool pk = false) {
  return {std::move(name), std::move(type), not_null, std::move(def), pk};
}

// An expression default needs parentheses in a table definition, but SQLite reports it without
// them.
const std::string kNow = "datetime('now')";

}  // namespace

std::map<std::string, std::vector<ColumnInfo>> expected_schema() {
  // Assembled ahead of the map because nearly all of its columns are nullable numbers without a
  // default. The total is 4 + 21 + 3 + 11 = 39.
  std::vector<ColumnInfo> readings = {
      col("id", "INTEGER", false, "", true), col("session_id", "TEXT", true),
      col("second", "INTEGER", true),        col("breath_count", "INTEGER")};
  // Brings the list to 25 columns.
  for (const char* c : {"breath_duration_s", "oxygen_pct", "carbon_dioxide_pct", "breath_volume_ml",
                        "temperature_c", "humidity_pct", "ie_ratio", "ambient_temperature_c",
                        "ambient_humidity_pct", "ambient_pressure_hpa", "stpd_factor",
                        "volume_stpd_ml", "ve_stpd", "vo2_ml_min", "vco2_ml_min", "rer", "nrer",
                        "fat_pct", "cho_pct", "calories_per_min", "respiratory_rate"})
    readings.push_back(col(c, "REAL"));
  // These integers sit between two runs of reals, so merging the loops by type would change the
  // column order and break the comparison.
  for (const char* c : {"heart_rate_bpm", "power_watts", "cadence_rpm"})
    readings.push_back(col(c, "INTEGER"));
  // These close the table: ALTER TABLE adds a column at the end, so anything a migration adds to
  // the readings belongs after them.
  for (const char* c : {"rer_raw", "fat_pct_raw", "cho_pct_raw", "vo2_ml_min_raw",
                        "vco2_ml_min_raw", "calories_per_min_raw", "respiratory_rate_raw",
                        "ve_stpd_raw", "end_tidal_o2_pct", "end_tidal_co2_pct", "device_rer"})
    readings.push_back(col(c, "REAL"));

  // Columns added by ALTER stand last in their table, not beside related ones: description in
  // sessions follows created_at. SQLite demands a non-null default for a NOT NULL column added
  // this way, as with raw_samples_dropped and its 0. total_breaths has a default yet stays
  // nullable, so an explicit NULL can still be stored there.
  return {
      {"persons",
       {col("id", "TEXT", false, "", true), col("name", "TEXT", true),
        col("avatar_color", "TEXT", true, "'#3B82F6'"), col("height_cm", "REAL"),
        col("weight_kg", "REAL"), col("birth_year", "INTEGER"), col("gender", "TEXT"),
        col("hr_max", "INTEGER"), col("ftp_watts", "INTEGER"), col("notes", "TEXT"),
        col("is_active", "INTEGER", true, "0"), col("created_at", "TEXT", true, kNow),
        col("updated_at", "TEXT", true, kNow), col("primary_sport", "TEXT"),
        col("units", "TEXT", false, "'metric'")}},
      {"devices",
       {col("id", "TEXT", false, "", true), col("device_type", "TEXT", true),
        col("serial_number", "TEXT"), col("name", "TEXT", true), col("mac_address", "TEXT"),
        col("firmware_version", "TEXT"), col("last_calibrated_at", "TEXT"),
        col("created_at", "TEXT", true, kNow)}},
      {"sessions",
       {col("id", "TEXT", false, "", true),
        col("person_id", "TEXT", true),
        col("device_id", "TEXT"),
        col("name", "TEXT", true),
        col("activity_type", "TEXT", true, "'rest'"),
        col("protocol", "TEXT"),
        col("protocol_config", "TEXT"),
        col("started_at", "TEXT", true, kNow),
        col("ended_at", "TEXT"),
        col("duration_seconds", "INTEGER"),
        col("total_breaths", "INTEGER", false, "0"),
        col("status", "TEXT", true, "'active'"),
        col("has_power", "INTEGER", true, "0"),
        col("has_hr", "INTEGER", true, "0"),
        col("created_at", "TEXT", true, kNow),
        col("description", "TEXT"),
        col("rpe_data", "TEXT"),
        col("spiro_device_name", "TEXT"),
        col("spiro_device_type", "TEXT"),
        col("spiro_firmware", "TEXT"),
        col("spiro_serial", "TEXT"),
        col("spiro_battery_pct", "INTEGER"),
        col("spiro_is_demo", "INTEGER", true, "0"),
        col("hr_device_name", "TEXT"),
        col("hr_is_demo", "INTEGER", true, "0"),
        col("power_device_name", "TEXT"),
        col("power_is_demo", "INTEGER", true, "0"),
        col("metabolic_model", "TEXT"),
        col("venturi_size", "TEXT"),
        col("mask_size", "TEXT"),
        col("raw_samples_dropped", "INTEGER", true, "0")}},
      {"session_readings", readings},
      {"session_stages",
       {col("id", "INTEGER", false, "", true), col("session_id", "TEXT", true),
        col("stage_number", "INTEGER", true), col("name", "TEXT"), col("target_power", "INTEGER"),
        col("target_hr", "INTEGER"), col("started_at_second", "INTEGER", true),
        col("ended_at_second", "INTEGER"), col("avg_vo2", "REAL"), col("avg_rer", "REAL"),
        col("avg_power", "REAL"), col("avg_hr", "REAL")}},
      {"app_state", {col("key", "TEXT", false, "", true), col("value", "TEXT")}},
      {"session_analyzer_events",
       {col("id", "INTEGER", false, "", true), col("session_id", "TEXT", true),
        col("t_ms", "INTEGER", true), col("analyzer", "TEXT", true), col("kind", "TEXT", true),
        col("code", "INTEGER"), col("message", "TEXT", true)}},
      {"session_raw_samples",
       {col("id", "INTEGER", false, "", true), col("session_id", "TEXT", true),
        col("t_ms", "INTEGER", true), col("dev_t_ms", "INTEGER", true),
        col("o2_pct", "REAL", true), col("co2_pct", "REAL", true), col("rer", "REAL"),
        col("dp_pa", "REAL", true), col("phase", "INTEGER", true),
        col("breath_n", "INTEGER", true)}},
  };
}

}  // namespace ventalora::db::testing
