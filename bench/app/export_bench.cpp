// Exporting a three-hour session with raw samples (5,400 readings at 30
// breaths a minute, 324,000 raw samples at 30 Hz) as CSV and as JSON, against
// the sqlite3 command-line tool producing the same rows from the same file:
//   CSV:  sqlite3 -csv, the 27 columns of every reading;
//   JSON: sqlite3 with json_group_array/json_object over the session, person,
//         readings, analyser events and raw samples (compact: the tool has no
//         indented form in this SQLite).
// The tool writes to /dev/null; the exports build their text in memory. The
// command runs go through the dispatcher as the window's calls do, the
// document ending up encoded as a JSON string for the bridge. Pairs, each
// ours / the tool:
//   export_csv, export_json                  the export functions;
//   export_csv_command, export_json_command  the commands.
// Ends with "ratio NAME MEDIAN" lines.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "app/invoke_handler.h"
#include "db/csv_export.h"
#include "db/json_export.h"
#include "db/store.h"
#include "support/scratch_db.h"
#include "support/pairs.h"

namespace {

using namespace ventalora;

// One reading every two seconds, so 5,400 in all; the fill loop steps `second` by 2 to match.
constexpr int kReadings = 3 * 60 * 30;         // three hours at 30 breaths/min
// Sixty raw samples fall to each two-second breath: 324,000 / 5,400 = 60, the divisor that gives
// `breath_n` below.
constexpr int kRawSamples = 3 * 60 * 60 * 30;  // three hours at 30 Hz
// Rows per insert_raw_samples call. It has to divide kRawSamples without remainder, because the
// fill loop stores full batches only: 324,000 / 10,800 = 30 batches with nothing left over.
constexpr int kBatch = 10'800;

// The database that every benchmark here reads, filled once by the constructor and then left as it
// is. `folder` has to stay the first member: `dir` and `path` are references obtained from it, and
// members are initialised in the order they are declared.
struct Scratch {
  bench_support::ScratchDb folder{"ventalora-export-bench-"};
  const std::filesystem::path& dir = folder.dir();
  const std::string& path = folder.path();
  std::string session_id;

  // Any failed insert aborts the program, since a partly filled session would make ours and the
  // tool's times measure less work than the names promise.
  Scratch() {
    const db::Store store{path};
    // The quotes in the name have to be escaped in JSON, so the person object exercises more than
    // plain text.
    auto person = store.create_person({.name = "Bench, \"the\" athlete", .avatar_color = "#3B82F6",
                                       .weight_kg = 72.5});
    if (!person) std::abort();
    // `protocol_config` has to be well-formed JSON: json_query passes it through json(), which
    // nests it as an object and raises an error on malformed text.
    auto session = store.create_session(
        {.person_id = person->id, .name = "3 h ramp", .activity_type = "cycling",
         .protocol = "ramp", .protocol_config = R"({"stages":[{"watts":100,"seconds":600}],"name":"Ramp"})",
         .has_hr = true, .has_power = true, .spiro_device_name = "KVX-1", .metabolic_model = "kvx1"});
    if (!session) std::abort();
    session_id = session->id;
    for (int i = 0; i < kReadings; ++i) {
      // Grows from 0 to 5.399 over the session, so the columns that add it differ from row to row,
      // while the others repeat one value.
      const double v = i * 0.001;
      if (!store.insert_reading(
              {.session_id = session_id, .second = i * 2, .breath_count = i,
               .breath_duration_s = 2.0 + v, .oxygen_pct = 16.5 + v, .carbon_dioxide_pct = 4.2 + v,
               .breath_volume_ml = 1800 + v, .temperature_c = 31.2, .ambient_temperature_c = 21.0,
               .ambient_pressure_hpa = 1012.5, .ve_stpd = 40 + v, .vo2_ml_min = 2500 + v,
               .vco2_ml_min = 2300 + v, .rer = 0.92, .fat_pct = 27.0, .cho_pct = 73.0,
               .calories_per_min = 12.4, .respiratory_rate = 30.0, .heart_rate_bpm = 150,
               .power_watts = 220, .cadence_rpm = 90, .rer_raw = 0.93, .fat_pct_raw = 26.0,
               .cho_pct_raw = 74.0, .vo2_ml_min_raw = 2510 + v, .vco2_ml_min_raw = 2320 + v,
               .calories_per_min_raw = 12.5, .respiratory_rate_raw = 31.0, .ve_stpd_raw = 41 + v,
               .end_tidal_o2_pct = 15.1, .end_tidal_co2_pct = 5.3, .device_rer = 0.94}))
        std::abort();
    }
    std::vector<db::RawSample> batch;
    for (int i = 0; i < kRawSamples; ++i) {
      // 33 ms approximates the 30 Hz period, so the last sample lies at 323,999 * 33 = 10,691,967
      // ms, a little under three hours. `dev_t_ms` runs a constant 5 ms ahead, so sorting by
      // either time gives the same order.
      const std::int64_t t = std::int64_t{i} * 33;
      // The remainders make the values cycle instead of repeating one number. `rer` is empty for
      // even i, so half the rows carry a null. `breath_n` is an integer division: samples 0 to 59
      // belong to breath 0, and the last sample gives 323,999 / 60 = 5,399, the last reading's
      // `breath_count`.
      batch.push_back({.t_ms = t, .dev_t_ms = t + 5, .o2_pct = 20.1 + (i % 97) * 0.01,
                       .co2_pct = 0.9 + (i % 13) * 0.1,
                       .rer = i % 2 ? std::optional<double>(0.9) : std::nullopt,
                       .dp_pa = -3.5 + (i % 30), .phase = i % 3, .breath_n = i / 60});
      if (batch.size() == kBatch) {
        if (!store.insert_raw_samples(session_id, batch)) std::abort();
        batch.clear();
      }
    }
    // Events lie 500 s apart, from 0 to 9,500,000 ms, all inside the three hours.
    for (int i = 0; i < 20; ++i) {
      if (!store.insert_analyser_event(session_id, {.t_ms = i * 500'000, .analyzer = "kvx1",
                                                    .kind = "status", .code = i, .message = "ok"}))
        std::abort();
    }
  }
};

// The static is built on the first call and shared by all later ones, so the session is generated
// once per run.
Scratch& scratch() {
  static Scratch s;
  return s;
}

// Taken once at program start, so every export call is given the same time.
const auto kNow = std::chrono::system_clock::now();

// ---- the bare tool ----

// The queries take the session id as the parameter @id (set by run_tool).
std::string csv_query() {
  return "SELECT second, vo2_ml_min, vco2_ml_min, rer, calories_per_min, fat_pct, cho_pct, "
         "respiratory_rate, breath_volume_ml, ve_stpd, breath_duration_s, oxygen_pct, "
         "carbon_dioxide_pct, temperature_c, ambient_temperature_c, ambient_pressure_hpa, "
         "heart_rate_bpm, power_watts, cadence_rpm, rer_raw, fat_pct_raw, cho_pct_raw, "
         "vo2_ml_min_raw, vco2_ml_min_raw, calories_per_min_raw, respiratory_rate_raw, ve_stpd_raw "
         "FROM session_readings WHERE session_id = @id ORDER BY second;";
}

std::string json_query() {
  // Shared by the three list subqueries; the person and session subqueries match on the session's
  // own id instead.
  const std::string where = " WHERE session_id = @id";
  // Each list is aggregated over an inner SELECT that carries the ORDER BY, which hands the rows
  // to json_group_array in that order. An ORDER BY beside the aggregate would sort only its single
  // result row.
  return "SELECT json_object("
         "'analyzer_events', (SELECT json_group_array(json_object('analyzer', analyzer, 'code', code, "
         "'kind', kind, 'message', message, 't_ms', t_ms)) FROM (SELECT * FROM session_analyzer_events" +
         where + " ORDER BY t_ms, id)), "
         "'app', 'Ventalora', 'exported_at', strftime('%Y-%m-%dT%H:%M:%f+00:00', 'now'), "
         "'person', (SELECT json_object('avatarColor', avatar_color, 'birthYear', birth_year, "
         "'createdAt', p.created_at, 'ftpWatts', ftp_watts, 'gender', gender, 'heightCm', height_cm, "
         "'hrMax', hr_max, 'id', p.id, 'isActive', is_active, 'name', p.name, 'notes', notes, "
         "'primarySport', primary_sport, 'units', units, 'updatedAt', updated_at, 'weightKg', weight_kg) "
         "FROM persons p JOIN sessions s ON s.person_id = p.id WHERE s.id = @id), "
         "'raw_samples', (SELECT json_group_array(json_object('breathN', breath_n, 'co2Pct', co2_pct, "
         "'devTMs', dev_t_ms, 'dpPa', dp_pa, 'o2Pct', o2_pct, 'phase', phase, 'rer', rer, 'tMs', t_ms)) "
         "FROM (SELECT * FROM session_raw_samples" + where + " ORDER BY dev_t_ms, id)), "
         "'readings', (SELECT json_group_array(json_object('ambientPressureHpa', ambient_pressure_hpa, "
         "'ambientTemperatureC', ambient_temperature_c, 'breathDurationS', breath_duration_s, "
         "'breathVolumeMl', breath_volume_ml, 'cadenceRpm', cadence_rpm, 'caloriesPerMin', calories_per_min, "
         "'caloriesPerMinRaw', calories_per_min_raw, 'carbonDioxidePct', carbon_dioxide_pct, "
         "'choPct', cho_pct, 'choPctRaw', cho_pct_raw, 'deviceRer', device_rer, "
         "'endTidalCo2Pct', end_tidal_co2_pct, 'endTidalO2Pct', end_tidal_o2_pct, 'fatPct', fat_pct, "
         "'fatPctRaw', fat_pct_raw, 'heartRateBpm', heart_rate_bpm, 'oxygenPct', oxygen_pct, "
         "'powerWatts', power_watts, 'rer', rer, 'rerRaw', rer_raw, 'respiratoryRate', respiratory_rate, "
         "'respiratoryRateRaw', respiratory_rate_raw, 'second', second, 'temperatureC', temperature_c, "
         "'vco2MlMin', vco2_ml_min, 'vco2MlMinRaw', vco2_ml_min_raw, 'veStpd', ve_stpd, "
         "'veStpdRaw', ve_stpd_raw, 'vo2MlMin', vo2_ml_min, 'vo2MlMinRaw', vo2_ml_min_raw)) "
         "FROM (SELECT * FROM session_readings" + where + " ORDER BY second)), "
         "'session', (SELECT json_object('activityType', activity_type, 'name', name, "
         "'protocolConfig', json(protocol_config), 'rpeData', rpe_data, 'startedAt', started_at) "
         "FROM sessions WHERE id = @id), "
         "'version', '0.1.1-alpha.19');";
}

// Writes the script once, outside the timing, then runs the tool afresh in each iteration. The
// measured time therefore includes starting a shell and the tool and opening the database, besides
// the query itself.
void run_tool(benchmark::State& state, const std::string& args, const std::string& sql) {
  const std::string sql_file = (scratch().dir / "query.sql").string();
  {
    // In the parameter line the double quotes group the argument for the tool, and the single
    // quotes inside make the value an SQL text literal: id abc gives "'abc'".
    std::FILE* f = std::fopen(sql_file.c_str(), "w");
    // The id is a UUID we generated: hex digits and hyphens only.
    std::fputs((".parameter set @id \"'" + scratch().session_id + "'\"\n").c_str(), f);
    // Has to follow the parameter line, since @id is bound when the statement runs; an unset
    // parameter is NULL and would match no row.
    std::fputs(sql.c_str(), f);
    // Closing flushes the script to disk before the shell opens it as the tool's input.
    std::fclose(f);
  }
  const std::string cmd = "sqlite3 " + args + " '" + scratch().path + "' < '" + sql_file + "' > /dev/null";
  for (auto _ : state) {
    // A nonzero status covers both a shell that can't find sqlite3 and a tool that stops on an
    // error.
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("sqlite3 failed (is the sqlite3 tool installed?)");
      break;
    }
  }
}

// ---- benchmarks ----

// The export `exporter` building the session's text in memory.
template <class Exporter>
void run_export(benchmark::State& state, Exporter exporter) {
  const db::Store store{scratch().path};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = exporter(store, scratch().session_id, kNow);
    if (!text) {
      state.SkipWithError(text.error().c_str());
      break;
    }
    // Overwritten each time, so the counter shows the size of the last text, in units of 10^6
    // bytes.
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ExportCsv(benchmark::State& state) { run_export(state, db::export_session_csv); }

void BM_ToolCsv(benchmark::State& state) { run_tool(state, "-csv", csv_query()); }

void BM_ExportJson(benchmark::State& state) { run_export(state, db::export_session_json); }

// One call of `command` through the dispatcher, answered before it returns.
void run_command(benchmark::State& state, const char* command) {
  app::AppContext ctx;
  ctx.state = std::make_shared<app::AppState>();
  ctx.state->db_path = scratch().path;
  // Built by hand without escaping, which holds because the id consists of hex digits and hyphens.
  const std::string args = "{\"sessionId\":\"" + scratch().session_id + "\"}";
  for (auto _ : state) {
    // Both are locals of the iteration captured by reference, so the callback has to run before
    // invoke_handler returns. If it hasn't, `ok` is still false and the run is reported as failed.
    std::string answer;
    bool ok = false;
    app::invoke_handler(ctx, command, args, [&](bool good, std::string text) {
      ok = good;
      answer = std::move(text);
    });
    if (!ok) {
      // On failure the answer carries the error text instead of the document.
      state.SkipWithError(answer.c_str());
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
}

void BM_CommandCsv(benchmark::State& state) { run_command(state, "export_session_csv"); }
void BM_CommandJson(benchmark::State& state) { run_command(state, "export_session_json"); }

// No output flag is needed: the query yields one row of one column, which the default mode prints
// as it stands.
void BM_ToolJson(benchmark::State& state) { run_tool(state, "", json_query()); }

// Iteration counts are fixed, and equal for both sides of a pair, so the library doesn't pick its
// own; the JSON runs, with all raw samples, get one iteration each.
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CommandCsv)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ToolCsv)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportJson)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CommandJson)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ToolJson)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  scratch();  // build the session before timing anything
  // The names repeat the functions registered above, so a rename has to be made in both places.
  // Each tool benchmark is the baseline of two pairs, the direct export and the command.
  return bench_support::run_pairs(argc, argv,
                                  {{"export_csv", "BM_ExportCsv", "BM_ToolCsv"},
                                   {"export_csv_command", "BM_CommandCsv", "BM_ToolCsv"},
                                   {"export_json", "BM_ExportJson", "BM_ToolJson"},
                                   {"export_json_command", "BM_CommandJson", "BM_ToolJson"}},
                                  7);
}
