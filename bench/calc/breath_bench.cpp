// One breath through validation, gas exchange and smoothing, as the breath
// loop runs it; alone and 10,000 in a row. "time_per_breath" is the figure
// to read (target: well under a microsecond). No library does this work, so
// the program has no pair and prints no ratio: the arithmetic of the Haldane
// formulas alone, without records, checks or smoothing, is measured beside it
// as a floor to read the figure against, not as a bare side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "calc/frame_validation.h"
#include "calc/gas_exchange.h"
#include "calc/smoothing.h"

namespace {

using namespace ventalora::calc;

BreathFrame frame_for(std::uint32_t n) {
  // Small deterministic variation so the median window actually sorts.
  const double wobble = static_cast<double>((n * 7919u) % 101u) / 100.0;
  BreathFrame f;
  f.breath_count = n;
  f.breath_duration_s = 2.5 + wobble;
  f.oxygen_pct = 16.0 + 0.5 * wobble;
  f.carbon_dioxide_pct = 4.2 + 0.3 * wobble;
  f.breath_volume_ml = 1400.0 + 200.0 * wobble;
  f.temperature_c = 33.0 + wobble;
  f.humidity_pct = 95.0;
  f.ie_ratio = 1.0;
  f.ambient_temperature_c = 22.0;
  f.ambient_humidity_pct = 45.0;
  f.ambient_pressure_hpa = 1013.0;
  return f;
}

bool process(BreathSmoother& smoother, const BreathFrame& f, double& sink) {
  if (!validate_frame(f).empty()) return false;
  auto g = gas_exchange(MetabolicModel::Calibre, f);
  if (!g) return false;
  auto s = smoother.apply(*g);
  if (!s) return false;
  sink += s->vo2_ml_min;
  return true;
}

void set_per_breath(benchmark::State& state, std::int64_t breaths_per_iteration) {
  state.SetItemsProcessed(state.iterations() * breaths_per_iteration);
  // Seconds per breath, printed with an SI prefix ("150n" = 150 ns).
  state.counters["time_per_breath"] =
      benchmark::Counter(static_cast<double>(state.iterations() * breaths_per_iteration),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OneBreath(benchmark::State& state) {
  BreathSmoother smoother;
  const BreathFrame f = frame_for(1);
  double sink = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(process(smoother, f, sink));
  }
  benchmark::DoNotOptimize(sink);
  set_per_breath(state, 1);
}
BENCHMARK(BM_OneBreath);

constexpr std::int64_t kRun = 10'000;

void BM_TenThousandBreaths(benchmark::State& state) {
  std::vector<BreathFrame> frames;
  frames.reserve(kRun);
  for (std::int64_t i = 0; i < kRun; ++i) frames.push_back(frame_for(static_cast<std::uint32_t>(i)));
  double sink = 0.0;
  for (auto _ : state) {
    BreathSmoother smoother;
    for (const auto& f : frames) benchmark::DoNotOptimize(process(smoother, f, sink));
  }
  benchmark::DoNotOptimize(sink);
  set_per_breath(state, kRun);
}
BENCHMARK(BM_TenThousandBreaths)->Unit(benchmark::kMicrosecond);

// The floor: the Haldane arithmetic alone on the same frames.
void BM_BareHaldaneArithmetic(benchmark::State& state) {
  std::vector<BreathFrame> frames;
  frames.reserve(kRun);
  for (std::int64_t i = 0; i < kRun; ++i) frames.push_back(frame_for(static_cast<std::uint32_t>(i)));
  for (auto _ : state) {
    double sum = 0.0;
    for (const auto& f : frames) {
      const double rate = 60.0 / f.breath_duration_s;
      const double t = f.temperature_c;
      const double factor =
          (f.ambient_pressure_hpa - 6.1 * std::exp(17.27 * t / (237.3 + t))) / (t + 273.15) * 0.2695;
      const double vs = f.breath_volume_ml * factor;
      const double feo2 = f.oxygen_pct / 100.0;
      const double feco2 = f.carbon_dioxide_pct / 100.0;
      const double vi = (1.0 - feo2 - feco2) * vs / 0.7901;
      sum += (0.2095 * vi - feo2 * vs) * rate + (feco2 * vs - 0.0004 * vi) * rate;
    }
    benchmark::DoNotOptimize(sum);
  }
  set_per_breath(state, kRun);
}
BENCHMARK(BM_BareHaldaneArithmetic)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
