#pragma once
// One stored breath: what the pipeline writes (NewReading, 38 columns) and what
// is read back (SessionReading, 30 fields).
#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>

namespace ventalora::json {
class Writer;
}

namespace ventalora::db {

// Fields in the order of the INSERT's parameters ?1 to ?38.
struct NewReading {
  std::string session_id;
  std::int32_t second = 0;
  std::optional<std::int32_t> breath_count;
  // Measured by the analyser.
  std::optional<double> breath_duration_s;
  std::optional<double> oxygen_pct;
  std::optional<double> carbon_dioxide_pct;
  std::optional<double> breath_volume_ml;
  std::optional<double> temperature_c;
  std::optional<double> humidity_pct;
  std::optional<double> ie_ratio;
  std::optional<double> ambient_temperature_c;
  std::optional<double> ambient_humidity_pct;
  std::optional<double> ambient_pressure_hpa;
  // Calculated.
  std::optional<double> stpd_factor;
  std::optional<double> volume_stpd_ml;
  std::optional<double> ve_stpd;
  std::optional<double> vo2_ml_min;
  std::optional<double> vco2_ml_min;
  std::optional<double> rer;
  std::optional<double> nrer;
  std::optional<double> fat_pct;
  std::optional<double> cho_pct;
  std::optional<double> calories_per_min;
  std::optional<double> respiratory_rate;
  // External sensors.
  std::optional<std::int32_t> heart_rate_bpm;
  std::optional<std::int32_t> power_watts;
  std::optional<std::int32_t> cadence_rpm;
  // Calculated, before smoothing.
  std::optional<double> rer_raw;
  std::optional<double> fat_pct_raw;
  std::optional<double> cho_pct_raw;
  std::optional<double> vo2_ml_min_raw;
  std::optional<double> vco2_ml_min_raw;
  std::optional<double> calories_per_min_raw;
  std::optional<double> respiratory_rate_raw;
  std::optional<double> ve_stpd_raw;
  // End-tidal fractions and the analyser's own exchange ratio.
  std::optional<double> end_tidal_o2_pct;
  std::optional<double> end_tidal_co2_pct;
  std::optional<double> device_rer;
};

// Fields in the order of the SELECT list and of the JSON keys.
struct SessionReading {
  std::int32_t second = 0;
  std::optional<double> vo2_ml_min;
  std::optional<double> vco2_ml_min;
  std::optional<double> rer;
  std::optional<double> calories_per_min;
  std::optional<double> fat_pct;
  std::optional<double> cho_pct;
  std::optional<double> respiratory_rate;
  std::optional<double> breath_duration_s;
  std::optional<double> oxygen_pct;
  std::optional<double> carbon_dioxide_pct;
  std::optional<double> temperature_c;
  std::optional<double> ambient_temperature_c;
  std::optional<double> ambient_pressure_hpa;
  std::optional<std::int32_t> heart_rate_bpm;
  std::optional<std::int32_t> power_watts;
  std::optional<std::int32_t> cadence_rpm;
  std::optional<double> ve_stpd;
  std::optional<double> breath_volume_ml;
  std::optional<double> rer_raw;
  std::optional<double> fat_pct_raw;
  std::optional<double> cho_pct_raw;
  std::optional<double> vo2_ml_min_raw;
  std::optional<double> vco2_ml_min_raw;
  std::optional<double> calories_per_min_raw;
  std::optional<double> respiratory_rate_raw;
  std::optional<double> ve_stpd_raw;
  std::optional<double> end_tidal_o2_pct;
  std::optional<double> end_tidal_co2_pct;
  std::optional<double> device_rer;
};

// The insert of one reading, its 38 columns bound in NewReading's field
// order (?1 the session id).
inline constexpr const char* kInsertReadingSql =
    "INSERT INTO session_readings (session_id, second, breath_count, breath_duration_s, "
    "oxygen_pct, carbon_dioxide_pct, breath_volume_ml, temperature_c, humidity_pct, ie_ratio, "
    "ambient_temperature_c, ambient_humidity_pct, ambient_pressure_hpa, stpd_factor, "
    "volume_stpd_ml, ve_stpd, vo2_ml_min, vco2_ml_min, rer, nrer, fat_pct, cho_pct, "
    "calories_per_min, respiratory_rate, heart_rate_bpm, power_watts, cadence_rpm, rer_raw, "
    "fat_pct_raw, cho_pct_raw, vo2_ml_min_raw, vco2_ml_min_raw, calories_per_min_raw, "
    "respiratory_rate_raw, ve_stpd_raw, end_tidal_o2_pct, end_tidal_co2_pct, device_rer) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
    "?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35, ?36, "
    "?37, ?38)";

// The readings of a session (?1) in order of second, the columns in
// SessionReading's field order.
inline constexpr const char* kSelectReadingsSql =
    "SELECT second, vo2_ml_min, vco2_ml_min, rer, calories_per_min, fat_pct, cho_pct, "
    "respiratory_rate, breath_duration_s, oxygen_pct, carbon_dioxide_pct, temperature_c, "
    "ambient_temperature_c, ambient_pressure_hpa, heart_rate_bpm, power_watts, cadence_rpm, "
    "ve_stpd, breath_volume_ml, rer_raw, fat_pct_raw, cho_pct_raw, vo2_ml_min_raw, "
    "vco2_ml_min_raw, calories_per_min_raw, respiratory_rate_raw, ve_stpd_raw, "
    "end_tidal_o2_pct, end_tidal_co2_pct, device_rer "
    "FROM session_readings WHERE session_id = ?1 ORDER BY second";

// Reads a row of the readings SELECT. Throws ColumnError on a wrong storage class.
SessionReading map_reading_row(SQLite::Statement& row);

// JSON text form: compact object, 30 camelCase keys in field order.
void write_json(json::Writer& w, const SessionReading& r);

}  // namespace ventalora::db
