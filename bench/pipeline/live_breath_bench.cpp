// The back end's cost of one breath while recording: from the breath
// channel through validation, gas exchange, smoothing, the "breath-data"
// event and the stored row, next to the bare store insert of the same row.
// Prints the ratio of time per breath, loop / bare insert.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "calc/gas_exchange.h"
#include "calc/smoothing.h"
#include "db/store.h"
#include "pipeline/breath_loop.h"
#include "pipeline/breath_records.h"
#include "pipeline/live_tasks.h"
#include "runtime/runtime.h"
#include "support/scratch_db.h"
#include "support/times_reporter.h"

namespace {

using namespace ventalora;

constexpr int kBreaths = 200;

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
  Bench() {
    auto person = db::Store{db_path}.create_person({.name = "Bench", .avatar_color = "#3B82F6"});
    if (!person) throw std::runtime_error(person.error());
    auto session = db::Store{db_path}.create_session(
        {.person_id = person->id, .name = "Bench", .activity_type = "cycling"});
    if (!session) throw std::runtime_error(session.error());
    session_id = session->id;
  }
  bench_support::ScratchDb folder{"ventalora-bench-"};
  const std::string& db_path = folder.path();
  std::string session_id;
  runtime::Runtime rt{2, 1};
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_BreathThroughLoop(benchmark::State& state) {
  Bench& b = bench();
  auto clock = runtime::system_clock();
  auto out = std::make_shared<CountingOut>();
  pipeline::LiveTasks tasks;
  pipeline::RecordingTarget target{b.db_path, std::make_shared<std::atomic<bool>>(true),
                                   runtime::make_shared_cell<std::optional<std::string>>(b.session_id),
                                   runtime::make_shared_cell<std::optional<runtime::Clock::SteadyTime>>(clock->now()),
                                   clock};
  pipeline::BreathLoopContext ctx{out, target, calc::MetabolicModel::Calibre, pipeline::make_latest_values()};
  for (auto _ : state) {
    auto [tx, rx] = runtime::channel<calc::BreathFrame>(100);
    tasks.spawn(b.rt.executor(), [ctx, rx = std::move(rx)](pipeline::TaskProbe* probe) mutable {
      return pipeline::breath_data_loop(ctx, std::move(rx), probe);
    });
    for (int n = 1; n <= kBreaths; ++n) tx.send_blocking(breath(static_cast<std::uint32_t>(n)));
    { auto gone = std::move(tx); }
    if (!tasks.wait_until_none(std::chrono::minutes(5))) state.SkipWithError("the loop did not end");
  }
  benchmark::DoNotOptimize(out->bytes.load());
  state.SetItemsProcessed(state.iterations() * kBreaths);
}

void BM_BareStoreInsert(benchmark::State& state) {
  Bench& b = bench();
  const db::Store store{b.db_path};
  calc::BreathSmoother smoother;
  const auto g = smoother.apply(*calc::gas_exchange(calc::MetabolicModel::Calibre, breath(1)));
  const db::NewReading row = pipeline::new_reading(b.session_id, *g, 12, {});
  for (auto _ : state) {
    for (int n = 0; n < kBreaths; ++n) {
      auto inserted = store.insert_reading(row);
      if (!inserted) state.SkipWithError(inserted.error().c_str());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBreaths);
}

BENCHMARK(BM_BreathThroughLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareStoreInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (auto c = reporter.compare("BM_BreathThroughLoop/real_time", "BM_BareStoreInsert/real_time")) {
    std::printf("per breath: loop %.1f us, bare insert %.1f us; ratio loop / bare insert = %.2f\n",
                c->ours * 1000.0 / kBreaths, c->bare * 1000.0 / kBreaths, c->ratio());
  }
  benchmark::Shutdown();
  return 0;
}
