/*
 * Builds the two forms of one processed breath, the live payload and the database row, from the
 * same gas exchange, second and sensor values. The sensor values are read from their cells
 * beforehand, so both builders are plain synchronous copies. The payload takes the sensor values
 * as they are, while the row narrows them to its integer columns.
 */
#include "pipeline/breath_records.h"

#include <cmath>
#include <limits>

namespace ventalora::pipeline {

boost::asio::awaitable<SensorValues> read_sensor_values(const LatestValues& latest) {
  SensorValues values;
  // Each guard is a temporary that ends with its statement, so no two cells are locked at once.
  // The three values can therefore come from slightly different moments.
  values.hr = *co_await latest.hr->lock();
  values.power = *co_await latest.power->lock();
  values.cadence = *co_await latest.cadence->lock();
  co_return values;
}

json::LiveReading live_reading(const calc::GasExchange& g, std::int32_t second, const SensorValues& sensors) {
  const calc::BreathFrame& f = g.frame;
  json::LiveReading r;
  r.second = second;
  r.breath_count = f.breath_count;
  r.vo2 = g.vo2_ml_min;
  r.vco2 = g.vco2_ml_min;
  r.rer = g.rer;
  r.nrer = g.nrer;
  r.calories_per_min = g.calories_per_min;
  r.fat_pct = g.fat_pct;
  r.carb_pct = g.cho_pct;
  r.breath_rate = g.respiratory_rate;
  r.minute_ventilation = g.ve_stpd;
  r.oxygen_pct = f.oxygen_pct;
  r.carbon_dioxide_pct = f.carbon_dioxide_pct;
  r.temperature_c = f.temperature_c;
  r.ambient_temperature_c = f.ambient_temperature_c;
  r.ambient_pressure_hpa = f.ambient_pressure_hpa;
  // Handed on as optionals, so a sensor that has sent nothing yet is not turned into a zero.
  r.heart_rate_bpm = sensors.hr;
  r.power_watts = sensors.power;
  r.cadence_rpm = sensors.cadence;
  r.vo2_raw = g.vo2_ml_min_raw;
  r.vco2_raw = g.vco2_ml_min_raw;
  r.rer_raw = g.rer_raw;
  r.fat_pct_raw = g.fat_pct_raw;
  r.carb_pct_raw = g.cho_pct_raw;
  r.calories_per_min_raw = g.calories_per_min_raw;
  r.breath_rate_raw = g.respiratory_rate_raw;
  r.minute_ventilation_raw = g.ve_stpd_raw;
  r.tidal_volume_ml = f.breath_volume_ml;
  r.device_rer = f.device_rer;
  r.end_tidal_o2_pct = f.end_tidal_o2_pct;
  r.end_tidal_co2_pct = f.end_tidal_co2_pct;
  return r;
}

db::NewReading new_reading(const std::string& session_id, const calc::GasExchange& g, std::int32_t second,
                           const SensorValues& sensors) {
  const calc::BreathFrame& f = g.frame;
  db::NewReading r;
  r.session_id = session_id;
  r.second = second;
  r.breath_count = static_cast<std::int32_t>(f.breath_count);
  r.breath_duration_s = f.breath_duration_s;
  r.oxygen_pct = f.oxygen_pct;
  r.carbon_dioxide_pct = f.carbon_dioxide_pct;
  r.breath_volume_ml = f.breath_volume_ml;
  r.temperature_c = f.temperature_c;
  r.humidity_pct = f.humidity_pct;
  r.ie_ratio = f.ie_ratio;
  r.ambient_temperature_c = f.ambient_temperature_c;
  r.ambient_humidity_pct = f.ambient_humidity_pct;
  r.ambient_pressure_hpa = f.ambient_pressure_hpa;
  r.stpd_factor = g.stpd_factor;
  r.volume_stpd_ml = g.volume_stpd_ml;
  r.ve_stpd = g.ve_stpd;
  r.vo2_ml_min = g.vo2_ml_min;
  r.vco2_ml_min = g.vco2_ml_min;
  r.rer = g.rer;
  r.nrer = g.nrer;
  r.fat_pct = g.fat_pct;
  r.cho_pct = g.cho_pct;
  r.calories_per_min = g.calories_per_min;
  r.respiratory_rate = g.respiratory_rate;
  // A missing sensor leaves the row's field as NewReading initialises it. Heart rate and power
  // come from 16-bit types, so widening keeps every value: a power of -5 stays -5.
  if (sensors.hr) r.heart_rate_bpm = static_cast<std::int32_t>(*sensors.hr);
  if (sensors.power) r.power_watts = static_cast<std::int32_t>(*sensors.power);
  // Cadence is the one floating-point sensor value, so it needs the range handling of
  // cadence_column instead of a bare cast.
  if (sensors.cadence) r.cadence_rpm = cadence_column(*sensors.cadence);
  r.rer_raw = g.rer_raw;
  r.fat_pct_raw = g.fat_pct_raw;
  r.cho_pct_raw = g.cho_pct_raw;
  r.vo2_ml_min_raw = g.vo2_ml_min_raw;
  r.vco2_ml_min_raw = g.vco2_ml_min_raw;
  r.calories_per_min_raw = g.calories_per_min_raw;
  r.respiratory_rate_raw = g.respiratory_rate_raw;
  r.ve_stpd_raw = g.ve_stpd_raw;
  r.end_tidal_o2_pct = f.end_tidal_o2_pct;
  r.end_tidal_co2_pct = f.end_tidal_co2_pct;
  r.device_rer = f.device_rer;
  return r;
}

// Converting a double that is not a number or lies outside the target range is undefined in C++,
// so those cases are settled before the cast. For example 87.9 gives 87, -0.5 gives 0 and 1e12
// gives 2147483647.
std::int32_t cadence_column(double cadence_rpm) {
  // Has to be tested separately: both range comparisons are false for not-a-number, which would
  // then reach the cast.
  if (std::isnan(cadence_rpm)) return 0;
  // Both 32-bit limits are exact as doubles, so the comparisons below involve no rounding.
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (cadence_rpm <= lo) return std::numeric_limits<std::int32_t>::min();
  if (cadence_rpm >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(cadence_rpm));
}

}  // namespace ventalora::pipeline
