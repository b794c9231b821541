#pragma once
// The CSV export of one session: a block of "# " comment lines describing the
// session, its person and its devices, the lone "#", the column line, then one
// row of 27 values per stored reading. Line feeds only, last line included.
//
// Header lines whose text holds a comma, a double quote, a carriage return or
// a line feed (a session name, a description, the RPE JSON, ...) are written
// as one quoted CSV field, inner quotes doubled (RFC 4180), so a stored line
// feed cannot end the record early and every CSV reader sees the same lines.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/person.h"
#include "db/reading.h"
#include "db/session.h"
#include "db/store.h"

namespace ventalora::db {

// The 27 column names, joined by ",".
extern const char* const kCsvColumnLine;

// Appends `v` in fixed-point notation with exactly `decimals` digits after the
// point (none, and no point, for 0): rounded from the exact double, ties to
// even, minus sign kept for a negative value that rounds to zero. Independent
// of the process locale.
void append_fixed(std::string& out, double v, int decimals);

// Appends `field` as one CSV field: as it is, or quoted when it holds a comma,
// a double quote, a carriage return or a line feed.
void append_csv_field(std::string& out, std::string_view field);

// The whole document from records already read; `exported_at` is the text of
// the "# Exported At: " line.
std::string session_csv(const Session& session, const std::optional<Person>& person,
                        const std::vector<SessionReading>& readings, std::string_view exported_at);

// Reads the session, its readings and its person (in that order) and builds
// the document with `now` as the export time. Errors: "Session not found", or
// the database's own error text.
std::expected<std::string, std::string> export_session_csv(const Store& store,
                                                           const std::string& session_id,
                                                           std::chrono::system_clock::time_point now);

}  // namespace ventalora::db
