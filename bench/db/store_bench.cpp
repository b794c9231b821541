// Storing a three-hour recording: one reading per breath at about 30 breaths a
// minute (5,400 readings) and raw samples at 30 Hz in batches of 30 (10,800
// batches), through the store and through a bare SQLite loop doing the same
// work with the same connection settings (a connection per reading insert and
// per batch, as the store opens one per call). Prints the store/bare ratio.
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include "db/store.h"
#include "support/scratch_db.h"
#include "support/times_reporter.h"

namespace {

using ventalora::db::NewReading;
using ventalora::db::RawSample;
using ventalora::db::Store;

constexpr int kReadings = 3 * 60 * 30;           // three hours at 30 breaths/min
constexpr int kBatchSize = 30;                   // one second of raw samples
constexpr int kBatches = 3 * 60 * 60 * 30 / 30;  // three hours at 30 Hz

// A migrated database with one person and one session, removed afterwards.
struct Scratch {
  ventalora::bench_support::ScratchDb folder{"ventalora-db-bench-"};
  const std::string& path = folder.path();
  std::string session_id;

  Scratch() {
    Store store{path};
    auto person = store.create_person({.name = "Bench", .avatar_color = "#3B82F6"});
    auto session =
        store.create_session({.person_id = person->id, .name = "3 h", .activity_type = "cycling"});
    if (!person || !session) std::abort();
    session_id = session->id;
  }
};

NewReading reading(const std::string& session_id, int i) {
  double v = i * 0.001;
  return {.session_id = session_id, .second = i * 2, .breath_count = i,
          .breath_duration_s = 2.0 + v, .oxygen_pct = 16.5 + v, .carbon_dioxide_pct = 4.2 + v,
          .breath_volume_ml = 1800 + v, .temperature_c = 31.2, .humidity_pct = 92.0,
          .ie_ratio = 0.8, .ambient_temperature_c = 21.0, .ambient_humidity_pct = 45.0,
          .ambient_pressure_hpa = 1012.5, .stpd_factor = 0.88, .volume_stpd_ml = 1580 + v,
          .ve_stpd = 40 + v, .vo2_ml_min = 2500 + v, .vco2_ml_min = 2300 + v, .rer = 0.92,
          .nrer = 0.93, .fat_pct = 27.0, .cho_pct = 73.0, .calories_per_min = 12.4,
          .respiratory_rate = 30.0, .heart_rate_bpm = 150, .power_watts = 220, .cadence_rpm = 90,
          .rer_raw = 0.93, .fat_pct_raw = 26.0, .cho_pct_raw = 74.0, .vo2_ml_min_raw = 2510 + v,
          .vco2_ml_min_raw = 2320 + v, .calories_per_min_raw = 12.5, .respiratory_rate_raw = 31.0,
          .ve_stpd_raw = 41 + v, .end_tidal_o2_pct = 15.1, .end_tidal_co2_pct = 5.3,
          .device_rer = 0.94};
}

std::vector<RawSample> raw_batch(int batch) {
  std::vector<RawSample> out;
  out.reserve(kBatchSize);
  for (int i = 0; i < kBatchSize; ++i) {
    std::int64_t t = (static_cast<std::int64_t>(batch) * kBatchSize + i) * 33;
    out.push_back({.t_ms = t, .dev_t_ms = t + 5, .o2_pct = 20.1, .co2_pct = 0.9,
                   .rer = i % 2 ? std::optional<double>(0.9) : std::nullopt, .dp_pa = -3.5 + i,
                   .phase = i % 3, .breath_n = batch});
  }
  return out;
}

// ---- the bare SQLite side: sqlite3 C API, same flags and pragmas ----

sqlite3* bare_open(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                          SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    std::abort();
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  if (sqlite3_exec(db, "PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr) != SQLITE_OK)
    std::abort();
  return db;
}

void bind_opt(sqlite3_stmt* s, int i, const std::optional<double>& v) {
  if (v) sqlite3_bind_double(s, i, *v);
  else sqlite3_bind_null(s, i);
}
void bind_opt(sqlite3_stmt* s, int i, const std::optional<std::int32_t>& v) {
  if (v) sqlite3_bind_int(s, i, *v);
  else sqlite3_bind_null(s, i);
}

constexpr const char* kInsertReading =
    "INSERT INTO session_readings (session_id, second, breath_count, breath_duration_s, "
    "oxygen_pct, carbon_dioxide_pct, breath_volume_ml, temperature_c, humidity_pct, ie_ratio, "
    "ambient_temperature_c, ambient_humidity_pct, ambient_pressure_hpa, stpd_factor, "
    "volume_stpd_ml, ve_stpd, vo2_ml_min, vco2_ml_min, rer, nrer, fat_pct, cho_pct, "
    "calories_per_min, respiratory_rate, heart_rate_bpm, power_watts, cadence_rpm, rer_raw, "
    "fat_pct_raw, cho_pct_raw, vo2_ml_min_raw, vco2_ml_min_raw, calories_per_min_raw, "
    "respiratory_rate_raw, ve_stpd_raw, end_tidal_o2_pct, end_tidal_co2_pct, device_rer) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
    "?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35, ?36, "
    "?37, ?38)";

void bare_insert_reading(const std::string& path, const NewReading& r) {
  sqlite3* db = bare_open(path);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, kInsertReading, -1, &s, nullptr) != SQLITE_OK) std::abort();
  sqlite3_bind_text(s, 1, r.session_id.data(), static_cast<int>(r.session_id.size()),
                    SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 2, r.second);
  bind_opt(s, 3, r.breath_count);
  int i = 4;
  for (const auto* v : {&r.breath_duration_s, &r.oxygen_pct, &r.carbon_dioxide_pct,
                        &r.breath_volume_ml, &r.temperature_c, &r.humidity_pct, &r.ie_ratio,
                        &r.ambient_temperature_c, &r.ambient_humidity_pct,
                        &r.ambient_pressure_hpa, &r.stpd_factor, &r.volume_stpd_ml, &r.ve_stpd,
                        &r.vo2_ml_min, &r.vco2_ml_min, &r.rer, &r.nrer, &r.fat_pct, &r.cho_pct,
                        &r.calories_per_min, &r.respiratory_rate})
    bind_opt(s, i++, *v);
  bind_opt(s, i++, r.heart_rate_bpm);
  bind_opt(s, i++, r.power_watts);
  bind_opt(s, i++, r.cadence_rpm);
  for (const auto* v : {&r.rer_raw, &r.fat_pct_raw, &r.cho_pct_raw, &r.vo2_ml_min_raw,
                        &r.vco2_ml_min_raw, &r.calories_per_min_raw, &r.respiratory_rate_raw,
                        &r.ve_stpd_raw, &r.end_tidal_o2_pct, &r.end_tidal_co2_pct,
                        &r.device_rer})
    bind_opt(s, i++, *v);
  if (sqlite3_step(s) != SQLITE_DONE) std::abort();
  sqlite3_finalize(s);
  sqlite3_close(db);
}

void bare_insert_batch(const std::string& path, const std::string& session_id,
                       const std::vector<RawSample>& samples) {
  sqlite3* db = bare_open(path);
  if (sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO session_raw_samples (session_id, t_ms, dev_t_ms, o2_pct, "
                         "co2_pct, rer, dp_pa, phase, breath_n) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                         -1, &s, nullptr) != SQLITE_OK)
    std::abort();
  for (const auto& x : samples) {
    sqlite3_bind_text(s, 1, session_id.data(), static_cast<int>(session_id.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, x.t_ms);
    sqlite3_bind_int64(s, 3, x.dev_t_ms);
    sqlite3_bind_double(s, 4, x.o2_pct);
    sqlite3_bind_double(s, 5, x.co2_pct);
    bind_opt(s, 6, x.rer);
    sqlite3_bind_double(s, 7, x.dp_pa);
    sqlite3_bind_int64(s, 8, x.phase);
    sqlite3_bind_int64(s, 9, x.breath_n);
    if (sqlite3_step(s) != SQLITE_DONE) std::abort();
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_close(db);
}

// ---- benchmarks ----

void BM_StoreReadingInsert(benchmark::State& state) {
  Scratch scratch;
  Store store{scratch.path};
  int i = 0;
  for (auto _ : state) {
    if (!store.insert_reading(reading(scratch.session_id, i++))) {
      state.SkipWithError("insert_reading failed");
      break;
    }
  }
}

void BM_BareReadingInsert(benchmark::State& state) {
  Scratch scratch;
  int i = 0;
  for (auto _ : state) bare_insert_reading(scratch.path, reading(scratch.session_id, i++));
}

void BM_StoreRawSampleBatch(benchmark::State& state) {
  Scratch scratch;
  Store store{scratch.path};
  int batch = 0;
  for (auto _ : state) {
    if (!store.insert_raw_samples(scratch.session_id, raw_batch(batch++))) {
      state.SkipWithError("insert_raw_samples failed");
      break;
    }
  }
}

void BM_BareRawSampleBatch(benchmark::State& state) {
  Scratch scratch;
  int batch = 0;
  for (auto _ : state) bare_insert_batch(scratch.path, scratch.session_id, raw_batch(batch++));
}

BENCHMARK(BM_StoreReadingInsert)->Iterations(kReadings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareReadingInsert)->Iterations(kReadings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreRawSampleBatch)->Iterations(kBatches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRawSampleBatch)->Iterations(kBatches)->Unit(benchmark::kMicrosecond);

// The console output, plus the real time per operation of each benchmark.
void print_ratio(const ventalora::bench_support::TimesReporter& r, const char* what, const char* store,
                 const char* bare) {
  if (auto c = r.compare(store, bare))
    fmt::print("{:<18} store {:>9.1f} us   bare sqlite3 {:>9.1f} us   ratio {:.2f}\n", what, c->ours,
               c->bare, c->ratio());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ventalora::bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fmt::print("\nPer operation over a three-hour session ({} readings, {} batches of {}):\n",
             kReadings, kBatches, kBatchSize);
  print_ratio(reporter, "reading insert", "BM_StoreReadingInsert", "BM_BareReadingInsert");
  print_ratio(reporter, "raw-sample batch", "BM_StoreRawSampleBatch", "BM_BareRawSampleBatch");
  benchmark::Shutdown();
  return 0;
}
