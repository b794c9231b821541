/*
 * Turns a row of kSelectReadingsSql into a SessionReading and writes that struct as a JSON object.
 * The SELECT list, the indices here, the struct fields and the JSON keys share one order, which
 * nothing checks at compile time. A new field therefore has to be added in all four places.
 */
#include "db/reading.h"

#include "db/columns.h"
#include "json/writer.h"

namespace ventalora::db {

SessionReading map_reading_row(SQLite::Statement& row) {
  SessionReading r;
  // The only field that must be present. The others are read as optionals, so a breath without,
  // say, heart rate or end-tidal values still maps.
  r.second = read_i32(row, 0);
  r.vo2_ml_min = read_opt_f64(row, 1);
  r.vco2_ml_min = read_opt_f64(row, 2);
  r.rer = read_opt_f64(row, 3);
  r.calories_per_min = read_opt_f64(row, 4);
  r.fat_pct = read_opt_f64(row, 5);
  r.cho_pct = read_opt_f64(row, 6);
  r.respiratory_rate = read_opt_f64(row, 7);
  r.breath_duration_s = read_opt_f64(row, 8);
  r.oxygen_pct = read_opt_f64(row, 9);
  r.carbon_dioxide_pct = read_opt_f64(row, 10);
  r.temperature_c = read_opt_f64(row, 11);
  r.ambient_temperature_c = read_opt_f64(row, 12);
  r.ambient_pressure_hpa = read_opt_f64(row, 13);
  // Indices 14 to 16 are whole numbers and use the i32 reader; the other optional columns are read
  // as doubles.
  r.heart_rate_bpm = read_opt_i32(row, 14);
  r.power_watts = read_opt_i32(row, 15);
  r.cadence_rpm = read_opt_i32(row, 16);
  r.ve_stpd = read_opt_f64(row, 17);
  r.breath_volume_ml = read_opt_f64(row, 18);
  // The values before smoothing do not follow the order of their smoothed counterparts, so there
  // is no fixed offset between the two: rer is at 3 and rer_raw at 19, but vo2_ml_min is at 1 and
  // vo2_ml_min_raw at 22.
  r.rer_raw = read_opt_f64(row, 19);
  r.fat_pct_raw = read_opt_f64(row, 20);
  r.cho_pct_raw = read_opt_f64(row, 21);
  r.vo2_ml_min_raw = read_opt_f64(row, 22);
  r.vco2_ml_min_raw = read_opt_f64(row, 23);
  r.calories_per_min_raw = read_opt_f64(row, 24);
  r.respiratory_rate_raw = read_opt_f64(row, 25);
  r.ve_stpd_raw = read_opt_f64(row, 26);
  r.end_tidal_o2_pct = read_opt_f64(row, 27);
  r.end_tidal_co2_pct = read_opt_f64(row, 28);
  r.device_rer = read_opt_f64(row, 29);
  return r;
}

// Smoothed and unsmoothed values go out side by side, the latter under the same key with "Raw"
// added, as in "rer" and "rerRaw".
void write_json(json::Writer& w, const SessionReading& r) {
  w.begin_object()
      .member("second", r.second)
      .member("vo2MlMin", r.vo2_ml_min)
      .member("vco2MlMin", r.vco2_ml_min)
      .member("rer", r.rer)
      .member("caloriesPerMin", r.calories_per_min)
      .member("fatPct", r.fat_pct)
      .member("choPct", r.cho_pct)
      .member("respiratoryRate", r.respiratory_rate)
      .member("breathDurationS", r.breath_duration_s)
      .member("oxygenPct", r.oxygen_pct)
      .member("carbonDioxidePct", r.carbon_dioxide_pct)
      .member("temperatureC", r.temperature_c)
      .member("ambientTemperatureC", r.ambient_temperature_c)
      .member("ambientPressureHpa", r.ambient_pressure_hpa)
      .member("heartRateBpm", r.heart_rate_bpm)
      .member("powerWatts", r.power_watts)
      .member("cadenceRpm", r.cadence_rpm)
      .member("veStpd", r.ve_stpd)
      .member("breathVolumeMl", r.breath_volume_ml)
      .member("rerRaw", r.rer_raw)
      .member("fatPctRaw", r.fat_pct_raw)
      .member("choPctRaw", r.cho_pct_raw)
      .member("vo2MlMinRaw", r.vo2_ml_min_raw)
      .member("vco2MlMinRaw", r.vco2_ml_min_raw)
      .member("caloriesPerMinRaw", r.calories_per_min_raw)
      .member("respiratoryRateRaw", r.respiratory_rate_raw)
      .member("veStpdRaw", r.ve_stpd_raw)
      .member("endTidalO2Pct", r.end_tidal_o2_pct)
      .member("endTidalCo2Pct", r.end_tidal_co2_pct)
      .member("deviceRer", r.device_rer)
      .end_object();
}

}  // namespace ventalora::db
