// The readings of a three-hour session (10,800 readings, one a second, every
// value with all its digits) as the report asks for them, against SQLite and
// nlohmann::json doing the same work in their best ordinary use: one
// connection opened once with the store's settings, the SELECT prepared once
// and per iteration bound, stepped through every row and every column read
// (sqlite3_column_type, then the value), each row an nlohmann::ordered_json
// object with the answer's 30 keys in its order, the list dumped compact.
// Pairs, each ours / bare:
//   session_readings          the command get_session_readings through the
//                             dispatcher, as the window calls it: the list's
//                             text delivered as a JSON string (the bare side
//                             writes the list alone, no string around it);
//   session_readings_read     the same command against the bare read alone
//                             (every row stepped, every column read, no
//                             text written): what writing the text adds;
//   session_readings_records  the form the command had before, for
//                             comparison: every reading read into a
//                             SessionReading, the list written by the JSON
//                             writer, the text escaped as a string.
// Ends with "ratio NAME MEDIAN" lines.
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "app/app_state.h"
#include "app/invoke_handler.h"
#include "db/reading.h"
#include "db/store.h"
#include "json/writer.h"
#include "support/bare_sqlite.h"
#include "support/pairs.h"
#include "support/scratch_db.h"

namespace {

using namespace ventalora;

constexpr int kReadings = 3 * 60 * 60;

struct Scratch {
  bench_support::ScratchDb folder{"ventalora-readings-bench-"};
  std::string session_id = bench_support::add_session(folder.path());

  Scratch() {
    const db::Store store{folder.path()};
    // Values with all their digits, as recorded breaths have them.
    unsigned s = 12345;
    auto noise = [&] { return (s = s * 1664525u + 1013904223u) / 4294967296.0; };
    for (int i = 0; i < kReadings; ++i) {
      const double load = 0.2 + 0.8 * i / kReadings;
      const double vo2 = 800 + 3000 * load + 200 * noise();
      const double vco2 = vo2 * (0.8 + 0.25 * load) + 100 * noise();
      if (!store.insert_reading(
              {.session_id = session_id, .second = i, .breath_count = i,
               .breath_duration_s = 2 + noise(), .oxygen_pct = 16.5 + noise(), .carbon_dioxide_pct = 4 + noise(),
               .breath_volume_ml = 1800 + 400 * noise(), .temperature_c = 31 + noise(),
               .ambient_temperature_c = 21 + noise(), .ambient_pressure_hpa = 1012 + noise(),
               .ve_stpd = 30 + 90 * load + noise(), .vo2_ml_min = vo2, .vco2_ml_min = vco2, .rer = vco2 / vo2,
               .fat_pct = 30 * noise(), .cho_pct = 70 + 30 * noise(), .calories_per_min = 12 + noise(),
               .respiratory_rate = 20 + 20 * load + noise(), .heart_rate_bpm = 100 + i % 80,
               .power_watts = i % 7 ? std::optional(100 + i % 250) : std::nullopt, .cadence_rpm = 90,
               .rer_raw = vco2 / vo2 + 0.01 * noise(), .fat_pct_raw = 30 * noise(), .cho_pct_raw = 70 * noise(),
               .vo2_ml_min_raw = vo2 + noise(), .vco2_ml_min_raw = vco2 + noise(),
               .calories_per_min_raw = 12 + noise(), .respiratory_rate_raw = 30 + noise(),
               .ve_stpd_raw = 40 + noise(), .end_tidal_o2_pct = 15 + noise(), .end_tidal_co2_pct = 5 + noise(),
               .device_rer = vco2 / vo2 + 0.01 * noise()}))
        std::abort();
    }
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

// ---- the bare side ----

constexpr const char* kKeys[] = {
    "second", "vo2MlMin", "vco2MlMin", "rer", "caloriesPerMin", "fatPct", "choPct", "respiratoryRate",
    "breathDurationS", "oxygenPct", "carbonDioxidePct", "temperatureC", "ambientTemperatureC",
    "ambientPressureHpa", "heartRateBpm", "powerWatts", "cadenceRpm", "veStpd", "breathVolumeMl", "rerRaw",
    "fatPctRaw", "choPctRaw", "vo2MlMinRaw", "vco2MlMinRaw", "caloriesPerMinRaw", "respiratoryRateRaw",
    "veStpdRaw", "endTidalO2Pct", "endTidalCo2Pct", "deviceRer"};

void BM_BareReadingsJson(benchmark::State& state) {
  bench_support::BareSqlite bare(scratch().folder.path());
  sqlite3_stmt* q = bare.query(db::kSelectReadingsSql);
  const std::string& id = scratch().session_id;
  const int columns = sqlite3_column_count(q);
  std::size_t bytes = 0;
  for (auto _ : state) {
    sqlite3_bind_text(q, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    while (sqlite3_step(q) == SQLITE_ROW) {
      nlohmann::ordered_json row = nlohmann::ordered_json::object();
      for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(q, i)) {
          case SQLITE_INTEGER: row[kKeys[i]] = sqlite3_column_int64(q, i); break;
          case SQLITE_FLOAT: row[kKeys[i]] = sqlite3_column_double(q, i); break;
          default: row[kKeys[i]] = nullptr; break;
        }
      }
      list.push_back(std::move(row));
    }
    sqlite3_reset(q);
    std::string text = list.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// The bare read alone: the rows and columns as above, nothing written.
void BM_BareReadingsRead(benchmark::State& state) {
  bench_support::BareSqlite bare(scratch().folder.path());
  sqlite3_stmt* q = bare.query(db::kSelectReadingsSql);
  const std::string& id = scratch().session_id;
  const int columns = sqlite3_column_count(q);
  for (auto _ : state) {
    sqlite3_bind_text(q, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    double sum = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(q, i)) {
          case SQLITE_INTEGER: sum += static_cast<double>(sqlite3_column_int64(q, i)); break;
          case SQLITE_FLOAT: sum += sqlite3_column_double(q, i); break;
          default: break;
        }
      }
    }
    sqlite3_reset(q);
    benchmark::DoNotOptimize(sum);
  }
}

// ---- ours ----

void BM_ReadingsCommand(benchmark::State& state) {
  app::AppContext ctx;
  ctx.state = std::make_shared<app::AppState>();
  ctx.state->db_path = scratch().folder.path();
  const std::string args = "{\"sessionId\":\"" + scratch().session_id + "\"}";
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string answer;
    bool ok = false;
    app::invoke_handler(ctx, "get_session_readings", args, [&](bool good, std::string text) {
      ok = good;
      answer = std::move(text);
    });
    if (!ok) {
      state.SkipWithError(answer.c_str());
      break;
    }
    bytes = answer.size();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ReadingsRecords(benchmark::State& state) {
  const db::Store store{scratch().folder.path()};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto readings = store.get_readings(scratch().session_id);
    if (!readings) {
      state.SkipWithError(readings.error().c_str());
      break;
    }
    std::string answer = json::string_literal_in_place(json::to_text(*readings));
    bytes = answer.size();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(BM_BareReadingsJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareReadingsRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadingsCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadingsRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return ventalora::bench_support::run_pairs(argc, argv,
                                             {{"session_readings", "BM_ReadingsCommand", "BM_BareReadingsJson"},
                                              {"session_readings_read", "BM_ReadingsCommand", "BM_BareReadingsRead"},
                                              {"session_readings_records", "BM_ReadingsRecords", "BM_BareReadingsJson"}},
                                             7);
}
