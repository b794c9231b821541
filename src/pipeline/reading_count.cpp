/*
 * Counts a session's stored readings with one query on a connection opened through the database
 * helper, which also carries the error.
 */
#include "pipeline/reading_count.h"

#include <SQLiteCpp/Statement.h>

#include "db/connection.h"

namespace ventalora::pipeline {

std::expected<std::int32_t, std::string> count_readings(const std::string& db_path, const std::string& session_id) {
  return db::with_connection(db_path, [&](SQLite::Database& db) -> std::int32_t {
    SQLite::Statement q(db, "SELECT COUNT(*) FROM session_readings WHERE session_id = ?1");
    q.bind(1, session_id);
    // COUNT yields exactly one row, 0 for an unknown session, so the step's result needs no check.
    q.executeStep();
    return q.getColumn(0).getInt();
  });
}

}  // namespace ventalora::pipeline
