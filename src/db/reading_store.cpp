#include <string>

#include "db/columns.h"
#include "db/connection.h"
#include "db/store.h"

namespace ventalora::db {

std::expected<int, std::string> Store::insert_reading(const NewReading& r) const {
  return with_pooled_connection(path, [&](Connection& c) {
    auto q = c.statement(kInsertReadingSql);
    bind_all(*q, r.session_id, r.second, r.breath_count, r.breath_duration_s, r.oxygen_pct,
             r.carbon_dioxide_pct, r.breath_volume_ml, r.temperature_c, r.humidity_pct, r.ie_ratio,
             r.ambient_temperature_c, r.ambient_humidity_pct, r.ambient_pressure_hpa,
             r.stpd_factor, r.volume_stpd_ml, r.ve_stpd, r.vo2_ml_min, r.vco2_ml_min, r.rer, r.nrer,
             r.fat_pct, r.cho_pct, r.calories_per_min, r.respiratory_rate, r.heart_rate_bpm,
             r.power_watts, r.cadence_rpm, r.rer_raw, r.fat_pct_raw, r.cho_pct_raw,
             r.vo2_ml_min_raw, r.vco2_ml_min_raw, r.calories_per_min_raw, r.respiratory_rate_raw,
             r.ve_stpd_raw, r.end_tidal_o2_pct, r.end_tidal_co2_pct, r.device_rer);
    return q->exec();
  });
}

std::expected<std::vector<SessionReading>, std::string> Store::get_readings(
    const std::string& session_id) const {
  std::vector<SessionReading> out;
  auto read = each_reading(session_id, [&](const SessionReading& r) {
    out.push_back(r);
    return true;
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

std::expected<void, std::string> Store::each_reading(
    const std::string& session_id, const std::function<bool(const SessionReading&)>& visit) const {
  return with_pooled_connection(path, [&](Connection& c) {
    auto q = c.statement(
        "SELECT second, vo2_ml_min, vco2_ml_min, rer, calories_per_min, fat_pct, cho_pct, "
        "respiratory_rate, breath_duration_s, oxygen_pct, carbon_dioxide_pct, temperature_c, "
        "ambient_temperature_c, ambient_pressure_hpa, heart_rate_bpm, power_watts, cadence_rpm, "
        "ve_stpd, breath_volume_ml, rer_raw, fat_pct_raw, cho_pct_raw, vo2_ml_min_raw, "
        "vco2_ml_min_raw, calories_per_min_raw, respiratory_rate_raw, ve_stpd_raw, "
        "end_tidal_o2_pct, end_tidal_co2_pct, device_rer "
        "FROM session_readings WHERE session_id = ?1 ORDER BY second");
    bind_all(*q, session_id);
    while (q->executeStep()) {
      if (!visit(map_reading_row(*q))) break;
    }
  });
}

std::expected<std::int32_t, std::string> Store::count_readings(const std::string& session_id) const {
  return with_pooled_connection(path, [&](Connection& c) -> std::int32_t {
    auto q = c.statement("SELECT COUNT(*) FROM session_readings WHERE session_id = ?1");
    q->bind(1, session_id);
    q->executeStep();
    return q->getColumn(0).getInt();
  });
}

std::expected<std::optional<std::int32_t>, std::string> Store::last_reading_second(
    const std::string& session_id) const {
  return with_pooled_connection(path, [&](Connection& c) -> std::optional<std::int32_t> {
    auto q = c.statement("SELECT MAX(second) FROM session_readings WHERE session_id = ?1");
    q->bind(1, session_id);
    q->executeStep();
    if (q->getColumn(0).isNull()) return std::nullopt;
    return q->getColumn(0).getInt();
  });
}

}  // namespace ventalora::db
