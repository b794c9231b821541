#pragma once
// The CSV export of one session: a block of "# " comment lines describing the
// session, its person and its devices, the lone "#", the column line, then one
// row of 27 values per stored reading. Line feeds only, last line included.
//
// Header lines are never quoted: every one starts with "#", so readers that
// skip comment lines (pandas' read_csv(comment='#') and the like) pass over
// the whole block, commas and quotes in the texts included. A line break
// inside a stored text (a session name, a description, the RPE JSON, ...)
// would start a line that is not a comment; it is written as one blank, so the
// block always ends at the lone "#".
#include <chrono>
#include <cstdint>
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

class ExportSink;

// The 27 column names, joined by ",".
extern const char* const kCsvColumnLine;

// Appends `v` in fixed-point notation with exactly `decimals` digits after the
// point (none, and no point, for 0): rounded from the exact double, ties to
// even, minus sign kept for a negative value that rounds to zero. Independent
// of the process locale.
void append_fixed(std::string& out, double v, int decimals);

// Appends `text` as the value of a header line: unchanged but for each line
// break, which becomes one blank. Line breaks are those of Python's
// str.splitlines and of common editors: CR LF and CR alone, LF, vertical tab,
// form feed, the file/group/record separators (0x1C-0x1E), U+0085, U+2028
// and U+2029 (all in UTF-8). Other bytes, invalid UTF-8 included, pass through.
void append_header_text(std::string& out, std::string_view text);

// The whole document from records already read; `exported_at` is the text of
// the "# Exported At: " line. A session that lost raw samples unstored (the
// writer fell behind) has a "# Raw Samples Dropped: N" line after "# Breaths".
std::string session_csv(const Session& session, const std::optional<Person>& person,
                        const std::vector<SessionReading>& readings, std::string_view exported_at,
                        std::int64_t raw_samples_dropped = 0);

// Reads the session, its readings, its person and its count of dropped raw
// samples (in that order) and builds
// the document with `now` as the export time. Errors: "Session not found", or
// the database's own error text.
std::expected<std::string, std::string> export_session_csv(const Store& store,
                                                           const std::string& session_id,
                                                           std::chrono::system_clock::time_point now);

// The same document written into `sink` while the readings are read: the
// session and its person first, then each reading as it comes (none kept),
// so memory stays bounded for a session of any length. Errors: those of
// export_session_csv, or the first failure of the sink's writer.
std::expected<void, std::string> write_session_csv(const Store& store, const std::string& session_id,
                                                   std::chrono::system_clock::time_point now, ExportSink& sink);

}  // namespace ventalora::db
