/*
 * Stores breaths and reads them back as structs, as bare SQLite rows, or as a count and a last
 * second. get_readings collects what each_reading visits, while each_reading_row runs the same
 * SELECT without building a SessionReading per row.
 */
#include <memory>
#include <string>

#include <sqlite3.h>

#include "db/columns.h"
#include "db/connection.h"
#include "db/store.h"

namespace ventalora::db {

// Returns the number of rows changed, which is 1 for a stored reading.
std::expected<int, std::string> Store::insert_reading(const NewReading& r) const {
  return with_pooled_connection(path, [&](Connection& c) {
    auto q = c.statement(kInsertReadingSql);
    // The position of an argument decides its parameter, from session_id as ?1 to device_rer as
    // ?38. Most neighbours have the same type, so two swapped arguments would compile and fill the
    // wrong columns.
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
    auto q = c.statement(kSelectReadingsSql);
    bind_all(*q, session_id);
    while (q->executeStep()) {
      // Returning false stops the read without an error.
      if (!visit(map_reading_row(*q))) break;
    }
  });
}

// The visitor gets the live statement, positioned on a row, and reads columns by their index in
// kSelectReadingsSql. It must not step or finalize it, and the pointer is invalid once this method
// returns. Unlike each_reading, it has no way to stop early.
std::expected<void, std::string> Store::each_reading_row(
    const std::string& session_id, const std::function<void(sqlite3_stmt*)>& visit) const {
  return with_pooled_connection(path, [&](Connection& c) {
    sqlite3* db = c.db().getHandle();
    sqlite3_stmt* raw = nullptr;
    if (int rc = sqlite3_prepare_v2(db, kSelectReadingsSql, -1, &raw, nullptr); rc != SQLITE_OK) {
      sqlite3_finalize(raw);
      throw SQLite::Exception(db, rc);
    }
    // Finalizes the statement on every way out, including an exception thrown by the visitor.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> q(raw, sqlite3_finalize);
    // SQLITE_STATIC makes SQLite use the text without copying it, so session_id has to stay
    // unchanged until the statement is finalized.
    sqlite3_bind_text(raw, 1, session_id.data(), static_cast<int>(session_id.size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) visit(raw);
    // The loop ends on anything but a row, so this tells the normal end from an error part-way.
    if (rc != SQLITE_DONE) throw SQLite::Exception(db, rc);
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
    // MAX over no rows still yields one row, holding NULL. This keeps a session without readings
    // apart from one whose last second is 0.
    if (q->getColumn(0).isNull()) return std::nullopt;
    return q->getColumn(0).getInt();
  });
}

}  // namespace ventalora::db
