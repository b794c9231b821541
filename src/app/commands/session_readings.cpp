/*
 * Writes a session's readings as JSON straight from the statement's columns, in two shapes: an
 * escaped string literal holding a list of rows, and a plain object holding one list per column.
 * Both walk the rows through each_reading_row and write values with append_value, so a value looks
 * the same in either. The table kFields drives both: its position is the column index, its prefix
 * serves the rows, and the key cut out of that prefix serves the columns. Any failed read drops
 * the text built so far.
 */
#include "app/commands/session_readings.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include <fmt/format.h>
#include <sqlite3.h>

#include "db/columns.h"
#include "json/writer.h"

namespace ventalora::app {

namespace {

// The opt_ kinds write a database NULL as null; for i32 a NULL is an error.
enum class Kind { i32, opt_i32, opt_f64 };

struct Field {
  std::string_view prefix;  // what comes before the value, the key's quotes escaped
  Kind kind;
  // The key alone, as the prefix has it between its escaped quotes.
  constexpr std::string_view key() const {
    // For the prefix of rer, the first escaped quote is at 1, so the key starts at 3; the next one
    // is at 6, which leaves three characters, "rer".
    const auto from = prefix.find("\\\"") + 2;
    return prefix.substr(from, prefix.find("\\\"", from) - from);
  }
};

// The columns of db::kSelectReadingsSql with the keys of db::write_json(SessionReading).
constexpr std::array<Field, 30> kFields{{
    {R"({\"second\":)", Kind::i32},
    {R"(,\"vo2MlMin\":)", Kind::opt_f64},
    {R"(,\"vco2MlMin\":)", Kind::opt_f64},
    {R"(,\"rer\":)", Kind::opt_f64},
    {R"(,\"caloriesPerMin\":)", Kind::opt_f64},
    {R"(,\"fatPct\":)", Kind::opt_f64},
    {R"(,\"choPct\":)", Kind::opt_f64},
    {R"(,\"respiratoryRate\":)", Kind::opt_f64},
    {R"(,\"breathDurationS\":)", Kind::opt_f64},
    {R"(,\"oxygenPct\":)", Kind::opt_f64},
    {R"(,\"carbonDioxidePct\":)", Kind::opt_f64},
    {R"(,\"temperatureC\":)", Kind::opt_f64},
    {R"(,\"ambientTemperatureC\":)", Kind::opt_f64},
    {R"(,\"ambientPressureHpa\":)", Kind::opt_f64},
    {R"(,\"heartRateBpm\":)", Kind::opt_i32},
    {R"(,\"powerWatts\":)", Kind::opt_i32},
    {R"(,\"cadenceRpm\":)", Kind::opt_i32},
    {R"(,\"veStpd\":)", Kind::opt_f64},
    {R"(,\"breathVolumeMl\":)", Kind::opt_f64},
    {R"(,\"rerRaw\":)", Kind::opt_f64},
    {R"(,\"fatPctRaw\":)", Kind::opt_f64},
    {R"(,\"choPctRaw\":)", Kind::opt_f64},
    {R"(,\"vo2MlMinRaw\":)", Kind::opt_f64},
    {R"(,\"vco2MlMinRaw\":)", Kind::opt_f64},
    {R"(,\"caloriesPerMinRaw\":)", Kind::opt_f64},
    {R"(,\"respiratoryRateRaw\":)", Kind::opt_f64},
    {R"(,\"veStpdRaw\":)", Kind::opt_f64},
    {R"(,\"endTidalO2Pct\":)", Kind::opt_f64},
    {R"(,\"endTidalCo2Pct\":)", Kind::opt_f64},
    {R"(,\"deviceRer\":)", Kind::opt_f64},
}};

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// The failures of the db module's column readers, word for word.
[[noreturn]] void wrong_type(sqlite3_stmt* row, int index, int type) {
  // Throwing ends the walk over the rows at once, before anything is written for the bad value. A
  // text in the rer column gives "Invalid column type Text at index: 3", followed by the column's
  // name.
  throw db::ColumnError(fmt::format("Invalid column type {} at index: {}, name: {}", type_name(type), index,
                                    sqlite3_column_name(row, index)));
}

void append_i32(std::string& out, sqlite3_stmt* row, int index) {
  // SQLite integers have 64 bits, so the value is read whole and checked before it is narrowed:
  // 2147483648 throws instead of wrapping to a negative number.
  const sqlite3_int64 v = sqlite3_column_int64(row, index);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw db::ColumnError(fmt::format("Integer {} out of range at index {}", v, index));
  // The longest 32-bit value, -2147483648, takes 11 characters, so to_chars cannot run out of room
  // and its error code needs no check.
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int32_t>(v)).ptr;
  out.append(digits, end);
}

// Column `i` of the row as the writer writes its field's value.
void append_value(std::string& out, sqlite3_stmt* row, int i) {
  // The index picks both the field and the statement's column, so the table and the SELECT must
  // keep the same order.
  const Field& f = kFields[i];
  // Asked before any value is read, because a converting read in SQLite can leave the reported
  // type undefined.
  const int type = sqlite3_column_type(row, i);
  switch (f.kind) {
    case Kind::opt_f64:
      // A whole number stored as an integer is accepted too and written as a double; text and
      // blobs are refused, not converted.
      if (type == SQLITE_FLOAT) json::append_double(out, sqlite3_column_double(row, i));
      else if (type == SQLITE_NULL) out.append("null");
      else if (type == SQLITE_INTEGER) json::append_double(out, static_cast<double>(sqlite3_column_int64(row, i)));
      else wrong_type(row, i, type);
      break;
    case Kind::opt_i32:
      // Only NULL is settled here; any other value shares the type and range checks of the i32
      // case.
      if (type == SQLITE_NULL) {
        out.append("null");
        break;
      }
      [[fallthrough]];
    case Kind::i32:
      if (type != SQLITE_INTEGER) wrong_type(row, i, type);
      append_i32(out, row, i);
      break;
  }
}

void append_row(std::string& out, sqlite3_stmt* row) {
  for (int i = 0; i < static_cast<int>(kFields.size()); ++i) {
    out.append(kFields[i].prefix);
    append_value(out, row, i);
  }
  // Closes the brace that the prefix of the first field opened.
  out.push_back('}');
}

}  // namespace

std::expected<std::string, std::string> session_readings_literal(const db::Store& store,
                                                                 const std::string& session_id) {
  // The quote opens the string literal and the bracket the list inside it; without readings the
  // result is "[]" with its quotes.
  std::string out = "\"[";
  bool first = true;
  auto read = store.each_reading_row(session_id, [&](sqlite3_stmt* row) {
    // About 900 bytes a reading: grow in large steps.
    if (out.capacity() - out.size() < 4096) out.reserve(out.capacity() * 2 + (1 << 20));
    if (!first) out.push_back(',');
    first = false;
    append_row(out, row);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  out.append("]\"");
  return out;
}

std::expected<std::string, std::string> session_readings_columns(const db::Store& store,
                                                                 const std::string& session_id) {
  // One text per column, each value followed by a comma; joined at the end.
  std::array<std::string, kFields.size()> columns;
  auto read = store.each_reading_row(session_id, [&](sqlite3_stmt* row) {
    for (int i = 0; i < static_cast<int>(kFields.size()); ++i) {
      std::string& column = columns[i];
      // About 20 bytes a value: grow in large steps.
      if (column.capacity() - column.size() < 64) column.reserve(column.capacity() * 2 + (1 << 16));
      append_value(column, row, i);
      column.push_back(',');
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  std::size_t size = 2;
  // An upper bound, so that out is allocated once: the 6 covers two quotes, a colon, two brackets
  // and the comma between columns. For second with "1,2," that is 6 + 4 + 6 = 16, against 15
  // written with the separator.
  for (int i = 0; i < static_cast<int>(kFields.size()); ++i) size += kFields[i].key().size() + columns[i].size() + 6;
  std::string out;
  out.reserve(size);
  out.push_back('{');
  for (int i = 0; i < static_cast<int>(kFields.size()); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('"');
    out.append(kFields[i].key());
    out.append("\":[");
    std::string& column = columns[i];
    // Drops the comma after the last value, turning "1,2," into "1,2"; without readings the column
    // is empty and pop_back would be undefined.
    if (!column.empty()) column.pop_back();
    out.append(column);
    out.push_back(']');
    // Frees the column's buffer as soon as it is copied; clear() would keep the memory until the
    // function returns.
    std::string().swap(column);
  }
  out.push_back('}');
  return out;
}

}  // namespace ventalora::app
