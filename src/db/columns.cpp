/*
 * Moves values between SQLite statements and C++ types without SQLite's silent conversions. A
 * reader looks at the storage class of the column before fetching it and throws ColumnError on a
 * mismatch, while the optional readers test for NULL and then hand over to the strict ones. The
 * binders are overloads chosen by the C++ type, which lets bind_all accept a mixed list. Column
 * indexes count from 0 but parameter indexes from 1.
 */
#include "db/columns.h"

#include <limits>

#include <SQLiteCpp/Column.h>
#include <fmt/format.h>
#include <sqlite3.h>

namespace ventalora::db {

namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// Being noreturn, it lets read_f64 end with this call and no return value.
[[noreturn]] void wrong_type(SQLite::Statement& row, int index, int type) {
  throw ColumnError(fmt::format("Invalid column type {} at index: {}, name: {}", type_name(type),
                                index, row.getColumnName(index)));
}

std::int32_t checked_i32(SQLite::Statement& row, int index) {
  // Fetched at full 64-bit width so the range can be tested before narrowing: 2147483648 is
  // reported here instead of wrapping to a negative number.
  std::int64_t v = row.getColumn(index).getInt64();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw ColumnError(fmt::format("Integer {} out of range at index {}", v, index));
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::string read_text(SQLite::Statement& row, int index) {
  auto col = row.getColumn(index);
  // The type is taken before the value because SQLite leaves it undefined once a fetch has
  // converted the column.
  int type = col.getType();
  if (type != SQLITE_TEXT) wrong_type(row, index, type);
  std::string s = col.getString();
  if (!is_valid_utf8(s))
    throw ColumnError(fmt::format("Invalid UTF-8 text at index: {}, name: {}", index,
                                  row.getColumnName(index)));
  return s;
}

std::optional<std::string> read_opt_text(SQLite::Statement& row, int index) {
  if (row.getColumn(index).getType() == SQLITE_NULL) return std::nullopt;
  return read_text(row, index);
}

std::int32_t read_i32(SQLite::Statement& row, int index) {
  int type = row.getColumn(index).getType();
  if (type != SQLITE_INTEGER) wrong_type(row, index, type);
  return checked_i32(row, index);
}

std::optional<std::int32_t> read_opt_i32(SQLite::Statement& row, int index) {
  if (row.getColumn(index).getType() == SQLITE_NULL) return std::nullopt;
  return read_i32(row, index);
}

std::int64_t read_i64(SQLite::Statement& row, int index) {
  int type = row.getColumn(index).getType();
  if (type != SQLITE_INTEGER) wrong_type(row, index, type);
  return row.getColumn(index).getInt64();
}

std::optional<std::int64_t> read_opt_i64(SQLite::Statement& row, int index) {
  if (row.getColumn(index).getType() == SQLITE_NULL) return std::nullopt;
  return read_i64(row, index);
}

double read_f64(SQLite::Statement& row, int index) {
  auto col = row.getColumn(index);
  int type = col.getType();
  if (type == SQLITE_FLOAT) return col.getDouble();
  // Whole numbers may be stored as INTEGER. Beyond 2^53 the conversion can round: 9007199254740993
  // becomes 9007199254740992.
  if (type == SQLITE_INTEGER) return static_cast<double>(col.getInt64());
  wrong_type(row, index, type);
}

std::optional<double> read_opt_f64(SQLite::Statement& row, int index) {
  if (row.getColumn(index).getType() == SQLITE_NULL) return std::nullopt;
  return read_f64(row, index);
}

bool read_flag(SQLite::Statement& row, int index) { return read_i32(row, index) != 0; }

// NULL and 0 both give false, but a column of another type or an integer outside 32 bits still
// throws.
bool read_opt_flag(SQLite::Statement& row, int index) {
  auto v = read_opt_i32(row, index);
  return v && *v != 0;
}

void bind_value(SQLite::Statement& s, int index, const std::string& v) { s.bind(index, v); }

// bind() with an index alone binds NULL. It has to be done explicitly, since resetting a statement
// keeps its old bindings and a reused one would repeat the previous row's value.
void bind_value(SQLite::Statement& s, int index, const std::optional<std::string>& v) {
  if (v) s.bind(index, *v);
  else s.bind(index);
}

void bind_value(SQLite::Statement& s, int index, std::int32_t v) { s.bind(index, v); }

void bind_value(SQLite::Statement& s, int index, const std::optional<std::int32_t>& v) {
  if (v) s.bind(index, *v);
  else s.bind(index);
}

void bind_value(SQLite::Statement& s, int index, std::int64_t v) { s.bind(index, v); }

void bind_value(SQLite::Statement& s, int index, const std::optional<std::int64_t>& v) {
  if (v) s.bind(index, *v);
  else s.bind(index);
}

void bind_value(SQLite::Statement& s, int index, double v) { s.bind(index, v); }

void bind_value(SQLite::Statement& s, int index, const std::optional<double>& v) {
  if (v) s.bind(index, *v);
  else s.bind(index);
}

// Stored as an INTEGER, the class that read_flag accepts.
void bind_value(SQLite::Statement& s, int index, bool v) { s.bind(index, v ? 1 : 0); }

}  // namespace ventalora::db
