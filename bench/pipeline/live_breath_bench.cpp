// The back end's cost of one breath while recording: from the breath channel
// through validation, gas exchange, smoothing, the "breath-data" event and the
// stored row, against bare SQLite inserting the same rows on one open
// connection with the statement prepared once (bench/support/bare_sqlite.h).
//   breath  per breath, the loop / the bare insert.
// Each side writes its own database in the same folder. Ends with a
// "ratio NAME MEDIAN" line.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "calc/gas_exchange.h"
#include "calc/smoothing.h"
#include "db/store.h"
#include "pipeline/breath_loop.h"
#include "pipeline/breath_records.h"
#include "pipeline/live_tasks.h"
#include "runtime/runtime.h"
#include "support/bare_sqlite.h"
#include "support/pairs.h"
#include "support/scratch_db.h"

namespace {

using namespace ventalora;

constexpr int kBreaths = 250;  // per repetition

// Counts events; the payload text is built all the same.
class CountingOut final : public json::EventSink {
 public:
  void emit(std::string_view, std::string payload) override { bytes += payload.size(); }
  std::atomic<std::size_t> bytes{0};
};

calc::BreathFrame breath(std::uint32_t n) {
  calc::BreathFrame f;
  f.breath_count = n;
  f.breath_duration_s = 4.0 + 0.01 * (n % 7);
  f.oxygen_pct = 16.6 + 0.01 * (n % 5);
  f.carbon_dioxide_pct = 3.9;
  f.breath_volume_ml = 1200.0 + n % 11;
  f.temperature_c = 32.0;
  f.humidity_pct = 95.0;
  f.ie_ratio = 1.0;
  f.ambient_temperature_c = 22.0;
  f.ambient_humidity_pct = 50.0;
  f.ambient_pressure_hpa = 1013.0;
  return f;
}

struct Bench {
  bench_support::ScratchDb folder{"ventalora-breath-bench-"};
  std::string ours_path = folder.path();
  std::string bare_path = folder.add_database("bare.db");
  std::string ours_session = bench_support::add_session(ours_path);
  std::string bare_session = bench_support::add_session(bare_path);
  bench_support::BareSqlite bare{bare_path};
  runtime::Runtime rt{2, 1};
};

Bench& bench() {
  static Bench b;
  return b;
}

// Sends `breaths` breaths through a fresh breath loop and waits until it ends.
bool run_loop(const pipeline::BreathLoopContext& ctx, pipeline::LiveTasks& tasks, std::uint32_t first, int breaths) {
  auto [tx, rx] = runtime::channel<calc::BreathFrame>(100);
  tasks.spawn(bench().rt.executor(), [ctx, rx = std::move(rx)](pipeline::TaskProbe* probe) mutable {
    return pipeline::breath_data_loop(ctx, std::move(rx), probe);
  });
  for (int i = 0; i < breaths; ++i) tx.send_blocking(breath(first + static_cast<std::uint32_t>(i)));
  { auto gone = std::move(tx); }
  return tasks.wait_until_none(std::chrono::minutes(5));
}

void BM_BreathThroughLoop(benchmark::State& state) {
  static std::uint32_t next = 1;
  Bench& b = bench();
  auto clock = runtime::system_clock();
  auto out = std::make_shared<CountingOut>();
  pipeline::LiveTasks tasks;
  pipeline::RecordingTarget target{b.ours_path, std::make_shared<std::atomic<bool>>(true),
                                   runtime::make_shared_cell<std::optional<std::string>>(b.ours_session),
                                   runtime::make_shared_cell<std::optional<runtime::Clock::SteadyTime>>(clock->now()),
                                   clock};
  pipeline::BreathLoopContext ctx{out, target, calc::MetabolicModel::Calibre, pipeline::make_latest_values()};
  // Untimed: a few breaths, so whatever the store sets up on the pool's threads is done.
  if (!run_loop(ctx, tasks, next, 8)) state.SkipWithError("the loop did not end");
  next += 8;
  for (auto _ : state) {
    if (!run_loop(ctx, tasks, next, kBreaths)) state.SkipWithError("the loop did not end");
    next += kBreaths;
  }
  benchmark::DoNotOptimize(out->bytes.load());
  state.SetItemsProcessed(state.iterations() * kBreaths);
}

void BM_BareInsert(benchmark::State& state) {
  static std::uint32_t next = 1;
  Bench& b = bench();
  // The rows the loop stores for the same breaths, made before the timed loop.
  calc::BreathSmoother smoother;
  std::vector<db::NewReading> rows;
  for (int i = 0; i < kBreaths; ++i) {
    auto g = smoother.apply(*calc::gas_exchange(calc::MetabolicModel::Calibre, breath(next + i)));
    if (g) rows.push_back(pipeline::new_reading(b.bare_session, *g, static_cast<std::int32_t>(next + i) * 2, {}));
  }
  next += kBreaths;
  for (auto _ : state) {
    for (const auto& row : rows) b.bare.insert_reading(row);
  }
  state.SetItemsProcessed(state.iterations() * kBreaths);
}

BENCHMARK(BM_BreathThroughLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareInsert)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench_support::run_pairs(argc, argv, {{"breath", "BM_BreathThroughLoop", "BM_BareInsert"}}, 10);
}
