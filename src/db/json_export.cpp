#include "db/json_export.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "db/export_info.h"
#include "db/export_sink.h"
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

namespace {

// Hands each row of a table to a visitor until it answers false; the
// database's error, if reading failed.
template <class Row>
using EachRow = std::function<std::expected<void, std::string>(const std::function<bool(const Row&)>&)>;

template <class Row>
EachRow<Row> each_of(const std::vector<Row>& rows) {
  return [&rows](const std::function<bool(const Row&)>& visit) -> std::expected<void, std::string> {
    for (const Row& row : rows) {
      if (!visit(row)) break;
    }
    return {};
  };
}

// The document's top-level object, written into the sink member by member in
// the order given (the callers give them in ascending key order), each value
// laid out at depth 1, each element of an array at depth 2: the same bytes as
// one sorting writer gives for the whole document.
class TopLevel {
 public:
  explicit TopLevel(ExportSink& sink) : sink_(sink) {}

  template <class T>
  void member(std::string_view key, const T& value) {
    json::Writer& w = open(key);
    w.value(value);
    w.take_into(sink_.text());
  }

  void session(const Session& session) {
    json::Writer& w = open("session");
    write_export_session(w, session);
    w.take_into(sink_.text());
  }

  // An array whose elements come one by one; the sink may hand each piece on.
  template <class Row>
  std::expected<void, std::string> array(std::string_view key, const EachRow<Row>& each) {
    open(key);
    std::string& out = sink_.text();
    out.push_back('[');
    bool empty = true;
    auto read = each([&](const Row& row) {
      out += empty ? "\n    " : ",\n    ";
      empty = false;
      element_.value(row);
      element_.take_into(out);
      return sink_.piece_done();
    });
    out += empty ? "]" : "\n  ]";
    return read;
  }

  void end() { sink_.text() += "\n}"; }

 private:
  json::Writer& open(std::string_view key) {
    std::string& out = sink_.text();
    out += first_ ? "{\n  " : ",\n  ";
    first_ = false;
    json::append_string(out, key);
    out += ": ";
    return value_;
  }

  ExportSink& sink_;
  bool first_ = true;
  json::Writer value_{json::Style::pretty, json::KeyOrder::sorted, 1};
  json::Writer element_{json::Style::pretty, json::KeyOrder::sorted, 2};
};

std::expected<void, std::string> write_document(ExportSink& sink, const Session& session,
                                                const std::optional<Person>& person,
                                                const std::vector<AnalyserEventRow>& analyzer_events,
                                                const EachRow<RawSample>& raw_samples,
                                                std::int64_t raw_samples_dropped,
                                                const EachRow<SessionReading>& readings,
                                                std::string_view exported_at) {
  TopLevel doc(sink);
  if (auto written = doc.array("analyzer_events", each_of(analyzer_events)); !written) return written;
  doc.member("app", kExportAppName);
  doc.member("exported_at", exported_at);
  doc.member("person", person);
  if (auto written = doc.array("raw_samples", raw_samples); !written) return written;
  if (raw_samples_dropped > 0) doc.member("raw_samples_dropped", raw_samples_dropped);
  if (auto written = doc.array("readings", readings); !written) return written;
  doc.session(session);
  doc.member("version", kExportAppVersion);
  doc.end();
  return sink.finish();
}

}  // namespace

std::string session_json(const SessionExportData& data, std::string_view exported_at) {
  ExportSink sink;
  // Sized for the bulk (raw samples take about 185 bytes each, readings about
  // 1,000, a seventh more once the text is escaped as a JSON string in place
  // for the reply): a large export is tens of megabytes, and growing the text
  // step by step would copy it over and over.
  sink.text().reserve(64 * 1024 + data.raw_samples.size() * 240 + data.readings.size() * 1250);
  // Reading vectors cannot fail, and this sink has no writer to fail.
  (void)write_document(sink, data.session, data.person, data.analyzer_events, each_of(data.raw_samples),
                       data.raw_samples_dropped, each_of(data.readings), exported_at);
  return std::move(sink.text());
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
  auto dropped = store.raw_samples_dropped(session_id);
  if (!dropped) return std::unexpected(std::move(dropped.error()));
  data.raw_samples_dropped = *dropped;
  return session_json(data, json::rfc3339_utc(now));
}

std::expected<void, std::string> write_session_json(const Store& store, const std::string& session_id,
                                                    std::chrono::system_clock::time_point now, ExportSink& sink) {
  auto session = store.get_session(session_id);
  if (!session) return std::unexpected(std::move(session.error()));
  if (!*session) return std::unexpected(std::string(kSessionNotFound));
  auto person = store.get_person((**session).person_id);
  if (!person) return std::unexpected(std::move(person.error()));
  auto events = store.get_analyzer_events(session_id);
  if (!events) return std::unexpected(std::move(events.error()));
  auto dropped = store.raw_samples_dropped(session_id);
  if (!dropped) return std::unexpected(std::move(dropped.error()));
  const EachRow<RawSample> raw_samples = [&](const std::function<bool(const RawSample&)>& visit) {
    return store.each_raw_sample(session_id, visit);
  };
  const EachRow<SessionReading> readings = [&](const std::function<bool(const SessionReading&)>& visit) {
    return store.each_reading(session_id, visit);
  };
  return write_document(sink, **session, *person, *events, raw_samples, *dropped, readings,
                        json::rfc3339_utc(now));
}

}  // namespace ventalora::db
