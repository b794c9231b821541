#include "db/connection.h"

#include <sqlite3.h>

namespace ventalora::db {

SQLite::Database connect(const std::string& path) {
  SQLite::Database db(path,
                      SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_URI |
                          SQLite::OPEN_NOMUTEX,
                      kBusyTimeoutMs);
  sqlite3_extended_result_codes(db.getHandle(), 1);
  // The system SQLite leaves foreign keys off by default: switch them on for
  // every connection before it runs anything else.
  db.exec("PRAGMA foreign_keys=ON;");
  return db;
}

Result<SQLite::Database> open_connection(const std::string& path) noexcept {
  try {
    return connect(path);
  } catch (const std::exception& e) {
    return std::unexpected(error_text(e));
  }
}

std::string error_text(const std::exception& e) { return e.what(); }

}  // namespace ventalora::db
