#pragma once
// The JSON export of one session: everything stored about it in one pretty
// document of eight members, every object's keys in ascending byte order:
//   analyzer_events, app, exported_at, person, raw_samples, readings, session, version
// The session's stored protocol configuration is embedded as the JSON value it
// holds (its text as a string when it is not JSON); the RPE text stays a string.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/person.h"
#include "db/raw_sample.h"
#include "db/reading.h"
#include "db/session.h"
#include "db/store.h"

namespace ventalora::json {
class Writer;
}

namespace ventalora::db {

// What the export reads from the store.
struct SessionExportData {
  Session session;
  std::optional<Person> person;
  std::vector<SessionReading> readings;
  std::vector<AnalyzerEventRow> analyzer_events;
  std::vector<RawSample> raw_samples;
};

// Writes any JSON value through the writer, objects in their key order
// (nlohmann keeps byte order). Deeply nested values are walked without
// recursion.
void write_json_value(json::Writer& w, const nlohmann::json& v);

// Deepest nesting of a protocol configuration that is embedded as a value. A
// deeper one is exported as its text: in the indented layout every level adds
// two blanks to each line inside it, so 100,000 levels would need gigabytes.
inline constexpr std::size_t kMaxEmbeddedNesting = 1000;

// The session's JSON value form with "protocolConfig" replaced by the parsed
// stored text when that text is JSON (nested at most kMaxEmbeddedNesting deep).
nlohmann::json session_export_value(const Session& session);

// Appends a record in its export form (the JSON value form's keys in byte
// order, indented) as an object nested `depth` levels deep: its members are
// indented by (depth + 1) * 2 blanks, its closing brace by depth * 2. Written
// directly: these two are the bulk of a large export.
void append_export_json(std::string& out, const SessionReading& r, std::size_t depth);
void append_export_json(std::string& out, const RawSample& s, std::size_t depth);

// The whole document; `exported_at` is the "exported_at" text.
std::string session_json(const SessionExportData& data, std::string_view exported_at);

// Reads the session, its readings, its person, its analyser events and its raw
// samples (in that order) and builds the document with `now` as the export
// time. Errors: "Session not found", or the database's own error text.
std::expected<std::string, std::string> export_session_json(const Store& store,
                                                            const std::string& session_id,
                                                            std::chrono::system_clock::time_point now);

}  // namespace ventalora::db
