#pragma once
// The JSON export of one session: everything stored about it in one pretty
// document of eight members, every object's keys in ascending byte order:
//   analyzer_events, app, exported_at, person, raw_samples, readings, session, version
// and a ninth, raw_samples_dropped (after raw_samples), for a session that
// lost raw samples unstored because the writer fell behind.
// The session's stored protocol configuration is embedded as the JSON value it
// holds (its text as a string when it is not JSON); the RPE text stays a string.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/person.h"
#include "db/raw_sample.h"
#include "db/reading.h"
#include "db/session.h"
#include "db/store.h"

namespace ventalora::json {
class Writer;
}

namespace ventalora::db {

class ExportSink;

// What the export reads from the store.
struct SessionExportData {
  Session session;
  std::optional<Person> person;
  std::vector<SessionReading> readings;
  std::vector<AnalyserEventRow> analyzer_events;
  std::vector<RawSample> raw_samples;
  std::int64_t raw_samples_dropped = 0;
};

// The stored protocol configuration is embedded as a JSON value only while its
// indented layout stays proportional to the stored text; otherwise it is
// exported as its stored text (a JSON string), like text that is not JSON.
//
// Why a budget: in the indented layout every line carries two blanks per
// level of nesting, so the document grows with the sum of the depths of all
// values, not with the stored size. 400 KB of arrays nested 999 deep side by
// side (each within any plain depth limit) would be laid out as 400 MB. All
// else in the layout (values, keys, punctuation, line feeds) is at most a few
// bytes per stored byte, so the budget is on the blanks of indentation:
//   - nesting at most kMaxEmbeddedNesting levels, and
//   - at most kEmbeddedIndentPerStoredByte blanks of indentation per stored
//     byte, plus kEmbeddedIndentAllowance for any configuration (so a small
//     one of any ordinary shape is always embedded).
// An embedded configuration therefore adds at most about 16 bytes per stored
// byte plus 64 KiB to the document; one exported as text adds its escaped
// text. Real configurations (stage lists a few levels deep) use under two
// blanks per stored byte.
inline constexpr std::size_t kMaxEmbeddedNesting = 1000;
inline constexpr std::size_t kEmbeddedIndentPerStoredByte = 8;
inline constexpr std::size_t kEmbeddedIndentAllowance = 64 * 1024;

// What laying out a stored configuration would cost, counted on its text
// without parsing it: its deepest nesting and the blanks of indentation its
// lines would carry at its place in the document. Exact for JSON text without
// repeated keys, above the truth with them.
struct ConfigLayoutCost {
  std::size_t deepest = 0;
  std::size_t indent_blanks = 0;
};
ConfigLayoutCost config_layout_cost(std::string_view text);

// Whether the stored configuration `text` is within the budget above.
bool embeds_config(std::string_view text);

// The session record as the export writes it: "protocolConfig" embedded as
// the stored text's JSON value when that text is JSON within the budget
// above, otherwise as its text.
void write_export_session(json::Writer& w, const Session& session);

// The whole document; `exported_at` is the "exported_at" text.
std::string session_json(const SessionExportData& data, std::string_view exported_at);

// Reads the session, its readings, its person, its analyser events, its raw
// samples and their dropped count (in that order) and builds the document with `now` as the export
// time. Errors: "Session not found", or the database's own error text.
std::expected<std::string, std::string> export_session_json(const Store& store,
                                                            const std::string& session_id,
                                                            std::chrono::system_clock::time_point now);

// The same document written into `sink` while the bulk is read: the session,
// its person and its analyser events first, then each raw sample and each
// reading as it comes (none kept), so memory stays bounded for a session of
// any length. Errors: those of export_session_json, or the first failure of
// the sink's writer.
std::expected<void, std::string> write_session_json(const Store& store, const std::string& session_id,
                                                    std::chrono::system_clock::time_point now, ExportSink& sink);

}  // namespace ventalora::db
