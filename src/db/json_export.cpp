#include "db/json_export.h"

#include <algorithm>
#include <string_view>

#include <nlohmann/json.hpp>

#include "db/export_info.h"
#include "json/time_text.h"
#include "json/writer.h"

namespace ventalora::db {

namespace {

// Where the configuration stands in the document: a member of "session",
// itself a member of the top-level object, so its own members are indented
// by (2 + 1) * 2 blanks.
constexpr std::size_t kConfigDepth = 2;

}  // namespace

ConfigLayoutCost config_layout_cost(std::string_view text) {
  // Walks the text as the indented layout would lay it out: a line for the
  // first element of a non-empty container, one after every comma, and one
  // for the closing bracket of a non-empty container. Strings are skipped;
  // a duplicate key counts as written, so the count is never below the truth
  // for JSON text, and text that is not JSON gives some count and fails to
  // parse later anyway.
  ConfigLayoutCost cost;
  std::size_t depth = 0;
  bool just_opened = false;  // the last significant character opened a container
  bool in_string = false;
  bool escaped = false;
  const auto line_at = [&](std::size_t d) { cost.indent_blanks += 2 * (kConfigDepth + d); };
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    const bool closes = c == ']' || c == '}';
    if (just_opened && !closes) line_at(depth);  // first element of a non-empty container
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{': cost.deepest = std::max(cost.deepest, ++depth); break;
      case ',': line_at(depth); break;
      case ']':
      case '}':
        if (depth == 0) break;
        if (!just_opened) line_at(depth - 1);  // closing line of a non-empty container
        --depth;
        break;
      default: break;
    }
    just_opened = c == '[' || c == '{';
  }
  return cost;
}

bool embeds_config(std::string_view text) {
  const ConfigLayoutCost cost = config_layout_cost(text);
  return cost.deepest <= kMaxEmbeddedNesting &&
         cost.indent_blanks <= kEmbeddedIndentPerStoredByte * text.size() + kEmbeddedIndentAllowance;
}

namespace {

// The stored configuration as the export shows it: its JSON value when it is
// JSON within the layout budget, otherwise its text.
void write_config(json::Writer& w, const std::optional<std::string>& config) {
  if (config && embeds_config(*config)) {
    const nlohmann::json parsed = nlohmann::json::parse(*config, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) {
      json::write_parsed(w, parsed);
      return;
    }
  }
  w.value(config);
}

}  // namespace

void write_export_session(json::Writer& w, const Session& session) { write_session(w, session, write_config); }

std::string session_json(const SessionExportData& data, std::string_view exported_at) {
  json::Writer w(json::Style::pretty, json::KeyOrder::sorted);
  // Sized for the bulk (raw samples take about 185 bytes each, readings about
  // 1,000, a seventh more once the text is escaped as a JSON string in place
  // for the reply): a large export is tens of megabytes, and growing the text
  // step by step would copy it over and over.
  w.reserve(64 * 1024 + data.raw_samples.size() * 240 + data.readings.size() * 1250);
  w.begin_object()
      .member("analyzer_events", data.analyzer_events)
      .member("app", kExportAppName)
      .member("exported_at", exported_at)
      .member("person", data.person)
      .member("raw_samples", data.raw_samples)
      .member("readings", data.readings)
      .key("session");
  write_export_session(w, data.session);
  w.member("version", kExportAppVersion).end_object();
  return w.take();
}

std::expected<std::string, std::string> export_session_json(const Store& store,
                                                            const std::string& session_id,
                                                            std::chrono::system_clock::time_point now) {
  SessionExportData data;
  auto session = store.get_session(session_id);
  if (!session) return std::unexpected(std::move(session.error()));
  if (!*session) return std::unexpected(std::string(kSessionNotFound));
  data.session = std::move(**session);
  auto readings = store.get_readings(session_id);
  if (!readings) return std::unexpected(std::move(readings.error()));
  data.readings = std::move(*readings);
  auto person = store.get_person(data.session.person_id);
  if (!person) return std::unexpected(std::move(person.error()));
  data.person = std::move(*person);
  auto events = store.get_analyzer_events(session_id);
  if (!events) return std::unexpected(std::move(events.error()));
  data.analyzer_events = std::move(*events);
  auto samples = store.get_raw_samples(session_id);
  if (!samples) return std::unexpected(std::move(samples.error()));
  data.raw_samples = std::move(*samples);
  return session_json(data, json::rfc3339_utc(now));
}

}  // namespace ventalora::db
