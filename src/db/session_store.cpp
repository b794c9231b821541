/*
 * Creates, reads, updates and deletes rows of `sessions`. Queries that return sessions are built
 * by select_sessions, so their columns fit map_session_row, and the single-column edits share
 * update_text. The updates and the delete do not check whether the id exists: an unknown one
 * changes nothing and is reported as success.
 */
#include <string>

#include "db/columns.h"
#include "db/connection.h"
#include "db/store.h"
#include "db/transaction.h"
#include "db/uuid.h"

namespace ventalora::db {

namespace {

// The tail becomes part of the SQL as it stands, so values belong in bound parameters, as the
// callers here do it.
std::string select_sessions(const char* tail) {
  return std::string("SELECT ") + kSessionColumns + " FROM sessions " + tail;
}

// Takes an open connection instead of a path so that create_session can read its new row inside
// its own callback. No matching row gives an empty optional.
std::optional<Session> session_by_id(Connection& c, const std::string& id) {
  auto q = c.statement(select_sessions("WHERE id = ?1"));
  bind_all(*q, id);
  if (!q->executeStep()) return std::nullopt;
  return map_session_row(*q);
}

// One UPDATE of a single text column, "?1" the value and "?2" the id.
Result<void> update_text(const std::string& path, const char* sql, const std::string& value,
                         const std::string& id) {
  // Both values are bound by position, so the SQL passed in must use ?1 for the new text and ?2
  // for the id.
  return with_pooled_connection(path, [&](Connection& c) {
    auto q = c.statement(sql);
    bind_all(*q, value, id);
    q->exec();
  });
}

}  // namespace

// Inserts under a fresh id, then reads the row back, because the columns left out of the INSERT,
// such as status and started_at, get their values from the table. The returned Session therefore
// shows what is stored, not just what was passed in.
std::expected<Session, std::string> Store::create_session(const NewSession& s) const {
  return with_pooled_connection(path, [&](Connection& c) -> Result<Session> {
    std::string id = new_uuid_v4();
    auto insert = c.statement(
        "INSERT INTO sessions (id, person_id, name, activity_type, protocol, protocol_config, "
        "has_hr, has_power, spiro_device_name, spiro_device_type, spiro_firmware, spiro_serial, "
        "spiro_battery_pct, spiro_is_demo, hr_device_name, hr_is_demo, power_device_name, "
        "power_is_demo, metabolic_model, venturi_size, mask_size) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
        "?19, ?20, ?21)");
    // The arguments follow the INSERT's own column list, from id as ?1 to mask_size as ?21, not
    // the order of kSessionColumns.
    bind_all(*insert, id, s.person_id, s.name, s.activity_type, s.protocol, s.protocol_config,
             s.has_hr, s.has_power, s.spiro_device_name, s.spiro_device_type, s.spiro_firmware,
             s.spiro_serial, s.spiro_battery_pct, s.spiro_is_demo, s.hr_device_name, s.hr_is_demo,
             s.power_device_name, s.power_is_demo, s.metabolic_model, s.venturi_size,
             s.mask_size);
    insert->exec();
    auto stored = session_by_id(c, id);
    // The callback returns a Result so that it can report a missing row as an error itself,
    // besides any failure of the statements.
    if (!stored) return std::unexpected(std::string(kNoRows));
    return *stored;
  });
}

std::expected<std::optional<Session>, std::string> Store::get_session(const std::string& id) const {
  // An unknown id is a success that holds an empty optional; the error side is left for failures
  // of the read.
  return with_pooled_connection(path, [&](Connection& c) { return session_by_id(c, id); });
}

std::expected<std::vector<Session>, std::string> Store::list_sessions(
    const std::optional<std::string>& person_id) const {
  return with_pooled_connection(path, [&](Connection& c) {
    // Without a person the sessions of everyone are listed. Either way the latest start comes
    // first.
    auto q = c.statement(person_id ? select_sessions("WHERE person_id = ?1 ORDER BY started_at DESC")
                                   : select_sessions("ORDER BY started_at DESC"));
    // Only the filtered statement has a ?1, and SQLite rejects a binding for a parameter that does
    // not exist.
    if (person_id) bind_all(*q, *person_id);
    std::vector<Session> out;
    while (q->executeStep()) out.push_back(map_session_row(*q));
    return out;
  });
}

std::expected<std::vector<Session>, std::string> Store::active_sessions() const {
  return with_pooled_connection(path, [&](Connection& c) {
    // Earliest start first, the reverse of list_sessions.
    auto q = c.statement(select_sessions("WHERE status = 'active' ORDER BY started_at"));
    std::vector<Session> out;
    while (q->executeStep()) out.push_back(map_session_row(*q));
    return out;
  });
}

// All four values come from the caller and overwrite what is stored. Nothing is derived here: the
// duration is not worked out from started_at, nor the breaths counted from session_readings. The
// session leaves active_sessions only if status is something other than "active".
std::expected<void, std::string> Store::finish_session(const std::string& id,
                                                       const std::string& status,
                                                       const std::optional<std::string>& ended_at,
                                                       std::optional<std::int32_t> duration_seconds,
                                                       std::int32_t total_breaths) const {
  return with_pooled_connection(path, [&](Connection& c) {
    auto q = c.statement(
        "UPDATE sessions SET status = ?1, ended_at = ?2, duration_seconds = ?3, "
        "total_breaths = ?4 WHERE id = ?5");
    bind_all(*q, status, ended_at, duration_seconds, total_breaths, id);
    q->exec();
  });
}

std::expected<void, std::string> Store::save_rpe(const std::string& id,
                                                 const std::string& rpe_data) const {
  // Replaces the whole stored text; nothing is merged with an earlier value.
  return update_text(path, "UPDATE sessions SET rpe_data = ?1 WHERE id = ?2", rpe_data, id);
}

std::expected<void, std::string> Store::update_session_name(const std::string& id,
                                                            const std::string& name) const {
  return update_text(path, "UPDATE sessions SET name = ?1 WHERE id = ?2", name, id);
}

std::expected<void, std::string> Store::update_session_description(
    const std::string& id, const std::string& description) const {
  return update_text(path, "UPDATE sessions SET description = ?1 WHERE id = ?2", description, id);
}

std::expected<void, std::string> Store::update_session_protocol_config(
    const std::string& id, const std::string& protocol_config) const {
  return update_text(path, "UPDATE sessions SET protocol_config = ?1 WHERE id = ?2",
                     protocol_config, id);
}

std::expected<void, std::string> Store::delete_session(const std::string& id) const {
  return with_pooled_connection(path, [&](Connection& c) {
    // Children before the session (no foreign key cascades), all in one
    // transaction so that a failure part-way leaves the session whole.
    Transaction tx(c);
    // The statements all take the id as ?1, which lets one loop run them in order. Another table
    // with rows per session would need its DELETE ahead of the last entry.
    for (const char* sql : {
             "DELETE FROM session_readings WHERE session_id = ?1",
             "DELETE FROM session_analyzer_events WHERE session_id = ?1",
             "DELETE FROM session_raw_samples WHERE session_id = ?1",
             "DELETE FROM sessions WHERE id = ?1",
         }) {
      // Declared inside the loop so that each statement is released before the next one, and the
      // last before the commit.
      auto q = c.statement(sql);
      bind_all(*q, id);
      q->exec();
    }
    tx.commit();
  });
}

}  // namespace ventalora::db
