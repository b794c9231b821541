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

// Reads a row of the readings SELECT. Throws ColumnError on a wrong storage class.
SessionReading map_reading_row(SQLite::Statement& row);

// JSON text form: compact object, 30 camelCase keys in field order.
void write_json(json::Writer& w, const SessionReading& r);

}  // namespace ventalora::db
