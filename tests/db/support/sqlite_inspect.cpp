/*
 * Opens a database file directly through SQLiteCpp and turns its schema and rows into plain values
 * that tests can compare. The query helpers work on a connection the caller keeps open, while the
 * dump opens its own and is built from the other helpers.
 */
#include "db/support/sqlite_inspect.h"

#include <SQLiteCpp/Statement.h>

namespace ventalora::db::testing {

SQLite::Database raw_connection(const std::string& path) {
  return SQLite::Database(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
}

std::vector<ColumnInfo> table_info(SQLite::Database& db, const std::string& table) {
  std::vector<ColumnInfo> out;
  SQLite::Statement q(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
  q.bind(1, table);
  while (q.executeStep()) {
    // pk is the 1-based position within the primary key and 0 for other columns, hence the test
    // against zero.
    out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                   q.getColumn(2).getInt() != 0,
                   q.getColumn(3).isNull() ? "" : q.getColumn(3).getString(),
                   q.getColumn(4).getInt() != 0});
  }
  return out;
}

std::vector<std::string> schema_names(SQLite::Database& db, const std::string& type) {
  std::vector<std::string> out;
  SQLite::Statement q(db,
                      "SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%' "
                      "ORDER BY name");
  q.bind(1, type);
  while (q.executeStep()) out.push_back(q.getColumn(0).getString());
  return out;
}

std::vector<std::string> rows(SQLite::Database& db, const std::string& sql) {
  std::vector<std::string> out;
  SQLite::Statement q(db, sql);
  while (q.executeStep()) {
    std::string row;
    for (int i = 0; i < q.getColumnCount(); ++i) {
      if (i) row += '|';
      // A stored text "NULL" looks the same as a real null here.
      row += q.getColumn(i).isNull() ? "NULL" : q.getColumn(i).getString();
    }
    out.push_back(row);
  }
  return out;
}

std::string dump(const std::string& path) {
  auto db = raw_connection(path);
  std::string out;
  for (const auto& line : rows(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name"))
    out += line + "\n";
  for (const auto& table : schema_names(db, "table")) {
    out += "== " + table + "\n";
    // Ordering by rowid makes two dumps of the same content comparable line by line.
    for (const auto& line : rows(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid"))
      out += line + "\n";
  }
  return out;
}

}  // namespace ventalora::db::testing
