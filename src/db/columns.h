#pragma once
// Strict column readers and value binders for the store's statements.
//
// SQLite converts between storage classes silently; the records of the store do
// not. Each reader checks the storage class first:
//   text            TEXT holding valid UTF-8
//   32-bit integer  INTEGER within the signed 32-bit range
//   64-bit integer  INTEGER
//   float           REAL, or INTEGER converted to float
// the optional forms also take NULL (absent). Anything else throws ColumnError,
// which fails the whole operation.
#include "json/utf8.h"
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <SQLiteCpp/Statement.h>

namespace ventalora::db {

struct ColumnError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The error text when a read returns no row where one must exist.
inline constexpr const char* kNoRows = "Query returned no rows";

std::string read_text(SQLite::Statement& row, int index);
std::optional<std::string> read_opt_text(SQLite::Statement& row, int index);
std::int32_t read_i32(SQLite::Statement& row, int index);
std::optional<std::int32_t> read_opt_i32(SQLite::Statement& row, int index);
std::int64_t read_i64(SQLite::Statement& row, int index);
std::optional<std::int64_t> read_opt_i64(SQLite::Statement& row, int index);
double read_f64(SQLite::Statement& row, int index);
std::optional<double> read_opt_f64(SQLite::Statement& row, int index);
// A 32-bit integer; true when non-zero.
bool read_flag(SQLite::Statement& row, int index);
// An optional 32-bit integer; true only when present and non-zero.
bool read_opt_flag(SQLite::Statement& row, int index);

using json::is_valid_utf8;

// Binding by position: texts as TEXT, absent values as NULL, flags as 0 or 1.
void bind_value(SQLite::Statement& s, int index, const std::string& v);
void bind_value(SQLite::Statement& s, int index, const std::optional<std::string>& v);
void bind_value(SQLite::Statement& s, int index, std::int32_t v);
void bind_value(SQLite::Statement& s, int index, const std::optional<std::int32_t>& v);
void bind_value(SQLite::Statement& s, int index, std::int64_t v);
void bind_value(SQLite::Statement& s, int index, const std::optional<std::int64_t>& v);
void bind_value(SQLite::Statement& s, int index, double v);
void bind_value(SQLite::Statement& s, int index, const std::optional<double>& v);
void bind_value(SQLite::Statement& s, int index, bool v);

// Binds the values as ?1, ?2, ... in order.
template <class... Values>
void bind_all(SQLite::Statement& s, const Values&... values) {
  int index = 0;
  (bind_value(s, ++index, values), ...);
}

}  // namespace ventalora::db
