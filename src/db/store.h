#pragma once
// The database handle. It holds only the path; the process keeps its
// connections to the file open with their statements prepared (see
// connection.h), so a store made from the path anywhere shares them. Every
// operation is its own transaction (or its statements commit one by one), on
// disk when it returns; a failed operation's connection is closed and the next
// one opens a new connection. Errors are the database's own message texts
// (e.g. "FOREIGN KEY constraint failed", "database is locked",
// "Query returned no rows") or a column-type error of the strict row readers.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/person.h"
#include "db/raw_sample.h"
#include "db/reading.h"
#include "db/session.h"

struct sqlite3_stmt;

namespace ventalora::db {

struct Store {
  std::string path;

  // Brings the file at `path` up to the current schema (created when missing):
  // write-ahead logging, the 40 migration statements, and once per file the
  // conversion of integer person/device/session keys to UUID texts, on a
  // connection of its own that it closes. The error is SQLite's own message.
  static std::expected<void, std::string> open(const std::string& path);

  // Persons.
  // All persons in byte order of their names.
  std::expected<std::vector<Person>, std::string> list_persons() const;
  // Inserts a new inactive person with a fresh UUID and returns the row as stored.
  std::expected<Person, std::string> create_person(const NewPerson& person) const;
  std::expected<std::optional<Person>, std::string> get_person(const std::string& id) const;
  std::expected<std::optional<Person>, std::string> get_active_person() const;
  // Clears every active flag, then sets the one of `id` (an unknown id leaves
  // nobody active).
  std::expected<void, std::string> set_active_person(const std::string& id) const;
  std::expected<void, std::string> update_person(const std::string& id,
                                                 const PersonUpdate& person) const;
  // Removes the person with all its sessions and their readings, analyser
  // events and raw samples, in one transaction.
  std::expected<void, std::string> delete_person(const std::string& id) const;

  // Stored settings (app_state).
  std::expected<std::optional<std::string>, std::string> get_app_state(const std::string& key) const;
  std::expected<void, std::string> set_app_state(const std::string& key,
                                                 const std::string& value) const;
  // Several values read in one transaction, so a reader never sees part of
  // a change made with set_app_states; in the order of `keys`, each the value
  // or why it could not be read (a value that is not text).
  std::expected<std::vector<std::expected<std::optional<std::string>, std::string>>, std::string> get_app_states(
      const std::vector<std::string>& keys) const;
  // Several (key, value) pairs written in one transaction: all or none.
  std::expected<void, std::string> set_app_states(
      const std::vector<std::pair<std::string, std::string>>& entries) const;

  // Sessions.
  std::expected<Session, std::string> create_session(const NewSession& session) const;
  std::expected<std::optional<Session>, std::string> get_session(const std::string& id) const;
  // Newest started first; all persons when `person_id` is absent.
  std::expected<std::vector<Session>, std::string> list_sessions(
      const std::optional<std::string>& person_id) const;
  // Sessions whose status is "active", oldest started first.
  std::expected<std::vector<Session>, std::string> active_sessions() const;
  std::expected<void, std::string> finish_session(const std::string& id, const std::string& status,
                                                  const std::optional<std::string>& ended_at,
                                                  std::optional<std::int32_t> duration_seconds,
                                                  std::int32_t total_breaths) const;
  std::expected<void, std::string> save_rpe(const std::string& id,
                                            const std::string& rpe_data) const;
  std::expected<void, std::string> update_session_name(const std::string& id,
                                                       const std::string& name) const;
  std::expected<void, std::string> update_session_description(
      const std::string& id, const std::string& description) const;
  std::expected<void, std::string> update_session_protocol_config(
      const std::string& id, const std::string& protocol_config) const;
  // Removes the session with its readings, analyser events and raw samples, in
  // one transaction: a failure leaves everything in place.
  std::expected<void, std::string> delete_session(const std::string& id) const;

  // Readings (one per breath).
  // Returns the count of inserted rows (1).
  std::expected<int, std::string> insert_reading(const NewReading& reading) const;
  // In order of second; equal seconds in insertion order.
  std::expected<std::vector<SessionReading>, std::string> get_readings(
      const std::string& session_id) const;
  // The same readings handed to `visit` one by one as they are read, none
  // kept, until `visit` answers false (exports of any length). One statement:
  // a recording that goes on meanwhile adds nothing to what is handed over.
  std::expected<void, std::string> each_reading(const std::string& session_id,
                                                const std::function<bool(const SessionReading&)>& visit) const;
  // The same rows as SQLite's own statement standing on each row, its columns
  // those of kSelectReadingsSql, for a reader that takes the columns as they
  // are (the readings' answer to the interface). Prepared on the pooled
  // connection and finalised before this returns.
  std::expected<void, std::string> each_reading_row(const std::string& session_id,
                                                    const std::function<void(sqlite3_stmt*)>& visit) const;
  // The number of readings stored for the session (its breaths).
  std::expected<std::int32_t, std::string> count_readings(const std::string& session_id) const;
  // The second of the session's last reading; none without readings.
  std::expected<std::optional<std::int32_t>, std::string> last_reading_second(
      const std::string& session_id) const;

  // Raw samples and analyser events.
  // Adds `count` to the raw samples the session lost unstored (dropped
  // because the writer fell behind).
  std::expected<void, std::string> add_raw_samples_dropped(const std::string& session_id,
                                                           std::int64_t count) const;
  // The session's count of raw samples lost unstored; 0 for an unknown id.
  std::expected<std::int64_t, std::string> raw_samples_dropped(const std::string& session_id) const;
  // All samples of one call in one transaction: all stored or none.
  std::expected<void, std::string> insert_raw_samples(const std::string& session_id,
                                                      const std::vector<RawSample>& samples) const;
  // Ordered by dev_t_ms, then insertion.
  std::expected<std::vector<RawSample>, std::string> get_raw_samples(
      const std::string& session_id) const;
  // The same samples handed to `visit` one by one, as each_reading.
  std::expected<void, std::string> each_raw_sample(const std::string& session_id,
                                                   const std::function<bool(const RawSample&)>& visit) const;
  std::expected<void, std::string> insert_analyser_event(const std::string& session_id,
                                                         const AnalyserEventRow& event) const;
  // Ordered by t_ms, then insertion.
  std::expected<std::vector<AnalyserEventRow>, std::string> get_analyzer_events(
      const std::string& session_id) const;
};

}  // namespace ventalora::db
