// The store's writes during a recording against bare SQLite doing the same
// work (bench/support/bare_sqlite.h: one connection opened once, statements
// prepared once, the same settings and file system):
//   reading_insert    one reading (a breath), committed on its own;
//   raw_sample_batch  one second of raw samples (30) in one transaction.
// Each side writes its own database in the same folder; the tables grow over
// the repetitions as a recording's do. Ends with "ratio NAME MEDIAN" lines.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "db/store.h"
#include "support/bare_sqlite.h"
#include "support/pairs.h"
#include "support/scratch_db.h"

namespace {

using namespace ventalora;
using db::NewReading;
using db::RawSample;

constexpr int kReadings = 300;  // per repetition
constexpr int kBatches = 300;   // per repetition
constexpr int kBatchSize = 30;  // one second of raw samples at 30 Hz

struct Files {
  bench_support::ScratchDb folder{"ventalora-store-bench-"};
  std::string ours_path = folder.path();
  std::string bare_path = folder.add_database("bare.db");
  std::string ours_session = bench_support::add_session(ours_path);
  std::string bare_session = bench_support::add_session(bare_path);
  bench_support::BareSqlite bare{bare_path};
};

Files& files() {
  static Files f;
  return f;
}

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

// The rows are made before the timed loop; both sides write the same values.
std::vector<NewReading> readings(const std::string& session_id, int first) {
  std::vector<NewReading> out;
  for (int i = 0; i < kReadings; ++i) out.push_back(reading(session_id, first + i));
  return out;
}

std::vector<std::vector<RawSample>> batches(int first) {
  std::vector<std::vector<RawSample>> out;
  for (int i = 0; i < kBatches; ++i) out.push_back(raw_batch(first + i));
  return out;
}

void BM_StoreReadingInsert(benchmark::State& state) {
  static int next = 0;
  const db::Store store{files().ours_path};
  const auto rows = readings(files().ours_session, next);
  next += kReadings;
  // Untimed: whatever the store sets up on its first call.
  if (!store.count_readings(files().ours_session)) state.SkipWithError("count_readings failed");
  std::size_t i = 0;
  for (auto _ : state) {
    if (auto done = store.insert_reading(rows[i++]); !done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
  }
}

void BM_BareReadingInsert(benchmark::State& state) {
  static int next = 0;
  const auto rows = readings(files().bare_session, next);
  next += kReadings;
  std::size_t i = 0;
  for (auto _ : state) files().bare.insert_reading(rows[i++]);
}

void BM_StoreRawSampleBatch(benchmark::State& state) {
  static int next = 0;
  const db::Store store{files().ours_path};
  const auto all = batches(next);
  next += kBatches;
  if (!store.count_readings(files().ours_session)) state.SkipWithError("count_readings failed");
  std::size_t i = 0;
  for (auto _ : state) {
    if (auto done = store.insert_raw_samples(files().ours_session, all[i++]); !done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
  }
}

void BM_BareRawSampleBatch(benchmark::State& state) {
  static int next = 0;
  const auto all = batches(next);
  next += kBatches;
  std::size_t i = 0;
  for (auto _ : state) files().bare.insert_raw_samples(files().bare_session, all[i++]);
}

BENCHMARK(BM_StoreReadingInsert)->Iterations(kReadings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareReadingInsert)->Iterations(kReadings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreRawSampleBatch)->Iterations(kBatches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRawSampleBatch)->Iterations(kBatches)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::run_pairs(argc, argv,
                                  {{"reading_insert", "BM_StoreReadingInsert", "BM_BareReadingInsert"},
                                   {"raw_sample_batch", "BM_StoreRawSampleBatch", "BM_BareRawSampleBatch"}},
                                  10);
}
