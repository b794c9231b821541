#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>

#include "db/connection.h"
#include "db/migrations.h"
#include "db/store.h"
#include "log/log.h"

namespace ventalora::db {

namespace {

// Walks PRAGMA table_info(persons): the first row named "id" decides.
bool persons_have_integer_keys(SQLite::Database& db) {
  SQLite::Statement info(db, "PRAGMA table_info(persons)");
  while (info.executeStep()) {
    std::string name = info.getColumn(1).getString();
    if (name != "id") continue;
    return is_integer_key_type(info.getColumn(2).getString());
  }
  return false;
}

void run_migrations(SQLite::Database& db) {
  for (std::string_view statement : MIGRATIONS) {
    std::string sql(statement);
    try {
      db.exec(sql);
    } catch (const SQLite::Exception& e) {
      if (!is_ignorable_migration_error(e.what())) throw;
    }
  }
}

// The one-time key conversion. Any error leaves the schema as it was.
Result<void> convert_integer_keys(SQLite::Database& db) {
  auto logger = log::get(log::kStore);
  logger->info("[db] migrating integer primary keys to UUIDs");
  db.exec("PRAGMA foreign_keys=OFF;");

  std::optional<std::string> script_error;
  try {
    db.exec(uuid_migration_sql());
  } catch (const SQLite::Exception& e) {
    script_error = e.what();
  }

  // Back on in either case (inside a still-open transaction this is a no-op;
  // the connection is closed right after a failure anyway).
  db.exec("PRAGMA foreign_keys=ON;");

  if (!script_error) {
    logger->info("[db] UUID migration complete");
    return {};
  }
  db.tryExec("ROLLBACK;");
  logger->error("[db] UUID migration failed, schema left unchanged: {}", *script_error);
  return std::unexpected(*script_error);
}

}  // namespace

std::expected<void, std::string> Store::open(const std::string& path) {
  // A connection of its own, closed before returning: the operations after
  // it open theirs on the file in its final form.
  return with_connection(path, [](SQLite::Database& db) -> Result<void> {
    db.exec("PRAGMA journal_mode=WAL;");
    db.exec("PRAGMA foreign_keys=ON;");
    run_migrations(db);
    if (persons_have_integer_keys(db)) {
      auto converted = convert_integer_keys(db);
      if (!converted) return converted;
      // The conversion rebuilds the tables with the columns it knows; later
      // columns come back with their defaults.
      run_migrations(db);
    }
    return {};
  });
}

}  // namespace ventalora::db
