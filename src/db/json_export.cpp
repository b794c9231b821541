#include "db/json_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

#include "db/export_info.h"
#include "json/time_text.h"
#include "json/writer.h"

namespace ventalora::db {

namespace {

// Writes a scalar (anything but an array or object).
void write_scalar(json::Writer& w, const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::boolean: w.value(v.get<bool>()); return;
    case T::number_integer: w.value(v.get<std::int64_t>()); return;
    case T::number_unsigned: w.value(v.get<std::uint64_t>()); return;
    case T::number_float: w.value(v.get<double>()); return;
    case T::string: w.value(v.get_ref<const std::string&>()); return;
    default: w.null(); return;  // null, discarded, binary (never parsed from text)
  }
}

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

void write_json_value(json::Writer& w, const nlohmann::json& root) {
  // One frame per open container: where we are in it.
  struct Frame {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
  };
  std::vector<Frame> stack;
  auto open = [&](const nlohmann::json& v) {
    if (v.is_object()) {
      w.begin_object();
    } else {
      w.begin_array();
    }
    stack.push_back({&v, v.cbegin()});
  };
  auto visit = [&](const nlohmann::json& v) {
    if (v.is_object() || v.is_array()) {
      open(v);
    } else {
      write_scalar(w, v);
    }
  };
  visit(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.container->cend()) {
      if (top.container->is_object()) {
        w.end_object();
      } else {
        w.end_array();
      }
      stack.pop_back();
      continue;
    }
    auto it = top.next++;
    if (top.container->is_object()) w.key(it.key());
    visit(*it);  // may grow the stack: `top` is not used after this
  }
}

nlohmann::json session_export_value(const Session& session) {
  nlohmann::json v = json_value(session);
  auto member = v.find("protocolConfig");
  if (member != v.end() && member->is_string()) {
    const std::string& text = member->get_ref<const std::string&>();
    // Beyond the layout budget, or not JSON: keep the stored text as a string.
    if (!embeds_config(text)) return v;
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) *member = std::move(parsed);
  }
  return v;
}

namespace {

// The member prefixes of one record kind at one nesting depth:
// "{\n<indent>\"key\": " for the first member, ",\n<indent>\"key\": " for the
// others, and "\n<indent>}" to close.
struct ObjectLayout {
  std::vector<std::string> prefixes;
  std::string close;

  ObjectLayout(std::initializer_list<std::string_view> keys, std::size_t depth) {
    const std::string inner((depth + 1) * 2, ' ');
    for (std::string_view key : keys) {
      std::string p = prefixes.empty() ? "{\n" : ",\n";
      p += inner;
      json::append_string(p, key);
      p += ": ";
      prefixes.push_back(std::move(p));
    }
    close = "\n" + std::string(depth * 2, ' ') + "}";
  }
};

// One layout per depth, built on first use.
template <class Make>
const ObjectLayout& layout_at(std::vector<std::unique_ptr<ObjectLayout>>& cache, std::size_t depth,
                              Make make) {
  if (cache.size() <= depth) cache.resize(depth + 1);
  if (!cache[depth]) cache[depth] = std::make_unique<ObjectLayout>(make(depth));
  return *cache[depth];
}

void append_number(std::string& out, std::int64_t v) {
  std::array<char, 24> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  out.append(buf.data(), r.ptr);
}
void append_number(std::string& out, double v) { json::append_double(out, v); }
template <class T>
void append_number(std::string& out, const std::optional<T>& v) {
  if (v) {
    append_number(out, *v);
  } else {
    out += "null";
  }
}
void append_number(std::string& out, const std::optional<std::int32_t>& v) {
  append_number(out, v ? std::optional<std::int64_t>(*v) : std::nullopt);
}

// Appends the members' values after their prefixes, then the closing brace.
template <class... Values>
void append_object(std::string& out, const ObjectLayout& layout, const Values&... values) {
  std::size_t i = 0;
  ((out += layout.prefixes[i++], append_number(out, values)), ...);
  out += layout.close;
}

}  // namespace

void append_export_json(std::string& out, const SessionReading& r, std::size_t depth) {
  static thread_local std::vector<std::unique_ptr<ObjectLayout>> cache;
  const ObjectLayout& layout = layout_at(cache, depth, [](std::size_t d) {
    return ObjectLayout({"ambientPressureHpa", "ambientTemperatureC", "breathDurationS",
                         "breathVolumeMl", "cadenceRpm", "caloriesPerMin", "caloriesPerMinRaw",
                         "carbonDioxidePct", "choPct", "choPctRaw", "deviceRer", "endTidalCo2Pct",
                         "endTidalO2Pct", "fatPct", "fatPctRaw", "heartRateBpm", "oxygenPct",
                         "powerWatts", "rer", "rerRaw", "respiratoryRate", "respiratoryRateRaw",
                         "second", "temperatureC", "vco2MlMin", "vco2MlMinRaw", "veStpd",
                         "veStpdRaw", "vo2MlMin", "vo2MlMinRaw"},
                        d);
  });
  append_object(out, layout, r.ambient_pressure_hpa, r.ambient_temperature_c, r.breath_duration_s,
                r.breath_volume_ml, r.cadence_rpm, r.calories_per_min, r.calories_per_min_raw,
                r.carbon_dioxide_pct, r.cho_pct, r.cho_pct_raw, r.device_rer, r.end_tidal_co2_pct,
                r.end_tidal_o2_pct, r.fat_pct, r.fat_pct_raw, r.heart_rate_bpm, r.oxygen_pct,
                r.power_watts, r.rer, r.rer_raw, r.respiratory_rate, r.respiratory_rate_raw,
                std::int64_t{r.second}, r.temperature_c, r.vco2_ml_min, r.vco2_ml_min_raw, r.ve_stpd,
                r.ve_stpd_raw, r.vo2_ml_min, r.vo2_ml_min_raw);
}

void append_export_json(std::string& out, const RawSample& s, std::size_t depth) {
  static thread_local std::vector<std::unique_ptr<ObjectLayout>> cache;
  const ObjectLayout& layout = layout_at(cache, depth, [](std::size_t d) {
    return ObjectLayout({"breathN", "co2Pct", "devTMs", "dpPa", "o2Pct", "phase", "rer", "tMs"}, d);
  });
  append_object(out, layout, s.breath_n, s.co2_pct, s.dev_t_ms, s.dp_pa, s.o2_pct, s.phase, s.rer,
                s.t_ms);
}

namespace {

// A value in the indented layout, written as if it stood alone.
std::string pretty_text(const nlohmann::json& v) {
  json::Writer w(json::Style::pretty);
  write_json_value(w, v);
  return w.take();
}

// Appends `text`, a value laid out at depth 0, as a value nested `depth` levels
// deep: every line after its first gains depth * 2 blanks. (Line feeds inside
// strings are escaped, so each one in the text is a line break of the layout.)
void append_nested(std::string& out, std::string_view text, std::size_t depth) {
  const std::string pad(depth * 2, ' ');
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
    out.append(text.substr(start, nl + 1 - start));
    out += pad;
    start = nl + 1;
  }
  out.append(text.substr(start));
}

// A member of the document: the array of one record kind, elements at depth 2.
template <class T>
void append_records(std::string& out, const std::vector<T>& records) {
  if (records.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  bool first = true;
  for (const T& r : records) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    append_export_json(out, r, 2);
  }
  out += "\n  ]";
}

}  // namespace

std::string session_json(const SessionExportData& data, std::string_view exported_at) {
  // Written straight into one buffer sized for the bulk (raw samples take about
  // 185 bytes each, readings about 1,000, a seventh more once the text is
  // escaped as a JSON string in place for the reply): a large export is tens
  // of megabytes, and growing the text step by step would copy it over and over.
  std::string out;
  out.reserve(64 * 1024 + data.raw_samples.size() * 240 + data.readings.size() * 1250);

  nlohmann::json events = nlohmann::json::array();
  for (const AnalyzerEventRow& e : data.analyzer_events) events.push_back(json_value(e));

  out += "{\n  \"analyzer_events\": ";
  append_nested(out, pretty_text(events), 1);
  out += ",\n  \"app\": ";
  json::append_string(out, kExportAppName);
  out += ",\n  \"exported_at\": ";
  json::append_string(out, exported_at);
  out += ",\n  \"person\": ";
  if (data.person) {
    append_nested(out, pretty_text(json_value(*data.person)), 1);
  } else {
    out += "null";
  }
  out += ",\n  \"raw_samples\": ";
  append_records(out, data.raw_samples);
  out += ",\n  \"readings\": ";
  append_records(out, data.readings);
  out += ",\n  \"session\": ";
  append_nested(out, pretty_text(session_export_value(data.session)), 1);
  out += ",\n  \"version\": ";
  json::append_string(out, kExportAppVersion);
  out += "\n}";
  return out;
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
