#pragma once
// Reading a database file back the plain way, to check what the store wrote.
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

namespace ventalora::db::testing {

struct ColumnInfo {
  std::string name;
  std::string type;
  bool not_null = false;
  std::string default_value;  // as PRAGMA table_info shows it; empty for none
  bool primary_key = false;
  bool operator==(const ColumnInfo&) const = default;
};

// A plain connection without the store's settings.
SQLite::Database raw_connection(const std::string& path);

std::vector<ColumnInfo> table_info(SQLite::Database& db, const std::string& table);
// Names of user tables or indexes (type "table" / "index"), sorted; SQLite's
// own objects (sqlite_*) left out.
std::vector<std::string> schema_names(SQLite::Database& db, const std::string& type);
// Every row of a query, each column as text ("NULL" for null), one string per row
// with columns separated by '|'.
std::vector<std::string> rows(SQLite::Database& db, const std::string& sql);
// The whole schema text and every row of every table: equal dumps mean nothing changed.
std::string dump(const std::string& path);

}  // namespace ventalora::db::testing
