#include "db/json_export.h"

#include <algorithm>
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

// Deepest nesting of arrays and objects in a JSON text (strings skipped).
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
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
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{': deepest = std::max(deepest, ++depth); break;
      case ']':
      case '}': if (depth > 0) --depth; break;
      default: break;
    }
  }
  return deepest;
}

}  // namespace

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
    // Not JSON, or nested so deeply that its indented form would be quadratic
    // in size: keep the stored text as a string.
    if (nesting_depth(text) > kMaxEmbeddedNesting) return v;
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) *member = std::move(parsed);
  }
  return v;
}

void write_export_json(json::Writer& w, const SessionReading& r) {
  w.begin_object()
      .member("ambientPressureHpa", r.ambient_pressure_hpa)
      .member("ambientTemperatureC", r.ambient_temperature_c)
      .member("breathDurationS", r.breath_duration_s)
      .member("breathVolumeMl", r.breath_volume_ml)
      .member("cadenceRpm", r.cadence_rpm)
      .member("caloriesPerMin", r.calories_per_min)
      .member("caloriesPerMinRaw", r.calories_per_min_raw)
      .member("carbonDioxidePct", r.carbon_dioxide_pct)
      .member("choPct", r.cho_pct)
      .member("choPctRaw", r.cho_pct_raw)
      .member("deviceRer", r.device_rer)
      .member("endTidalCo2Pct", r.end_tidal_co2_pct)
      .member("endTidalO2Pct", r.end_tidal_o2_pct)
      .member("fatPct", r.fat_pct)
      .member("fatPctRaw", r.fat_pct_raw)
      .member("heartRateBpm", r.heart_rate_bpm)
      .member("oxygenPct", r.oxygen_pct)
      .member("powerWatts", r.power_watts)
      .member("rer", r.rer)
      .member("rerRaw", r.rer_raw)
      .member("respiratoryRate", r.respiratory_rate)
      .member("respiratoryRateRaw", r.respiratory_rate_raw)
      .member("second", r.second)
      .member("temperatureC", r.temperature_c)
      .member("vco2MlMin", r.vco2_ml_min)
      .member("vco2MlMinRaw", r.vco2_ml_min_raw)
      .member("veStpd", r.ve_stpd)
      .member("veStpdRaw", r.ve_stpd_raw)
      .member("vo2MlMin", r.vo2_ml_min)
      .member("vo2MlMinRaw", r.vo2_ml_min_raw)
      .end_object();
}

void write_export_json(json::Writer& w, const RawSample& s) {
  w.begin_object()
      .member("breathN", s.breath_n)
      .member("co2Pct", s.co2_pct)
      .member("devTMs", s.dev_t_ms)
      .member("dpPa", s.dp_pa)
      .member("o2Pct", s.o2_pct)
      .member("phase", s.phase)
      .member("rer", s.rer)
      .member("tMs", s.t_ms)
      .end_object();
}

std::string session_json(const SessionExportData& data, std::string_view exported_at) {
  json::Writer w(json::Style::pretty);
  w.begin_object();
  w.key("analyzer_events").begin_array();
  for (const AnalyzerEventRow& e : data.analyzer_events) write_json_value(w, json_value(e));
  w.end_array();
  w.member("app", kExportAppName);
  w.member("exported_at", exported_at);
  w.key("person");
  if (data.person) {
    write_json_value(w, json_value(*data.person));
  } else {
    w.null();
  }
  w.key("raw_samples").begin_array();
  for (const RawSample& s : data.raw_samples) write_export_json(w, s);
  w.end_array();
  w.key("readings").begin_array();
  for (const SessionReading& r : data.readings) write_export_json(w, r);
  w.end_array();
  w.key("session");
  write_json_value(w, session_export_value(data.session));
  w.member("version", kExportAppVersion);
  w.end_object();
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
