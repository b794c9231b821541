// Our writer against nlohmann's own dump (the library's ordinary way to write
// a document it holds) on the same document: a JSON export of one hour of raw
// samples (about 108000 small objects), compact and pretty (two blanks):
//   json_compact, json_pretty  ours / nlohmann's dump.
// Ends with "ratio NAME MEDIAN" lines.
#include <string>

#include <benchmark/benchmark.h>

#include "json/writer.h"
#include "support/pairs.h"

namespace {

nlohmann::json make_document() {
  nlohmann::json samples = nlohmann::json::array();
  for (int i = 0; i < 108000; ++i) {
    samples.push_back({{"breathN", i / 100},
                       {"co2Pct", 3.9 + (i % 17) * 0.013},
                       {"devTMs", 33 * i},
                       {"dpPa", -12.5 + (i % 29) * 0.77},
                       {"id", i + 1},
                       {"o2Pct", 16.2 + (i % 13) * 0.011},
                       {"phase", i % 4},
                       {"rer", i % 5 == 0 ? nlohmann::json(nullptr) : nlohmann::json(0.8 + (i % 7) * 0.01)},
                       {"tMs", 33 * i + 5}});
  }
  return {{"raw_samples", samples}, {"app", "Ventalora"}};
}

const nlohmann::json& document() {
  static const nlohmann::json doc = make_document();
  return doc;
}

void BM_OurCompact(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ventalora::json::dump(document(), ventalora::json::Style::compact));
}
void BM_NlohmannCompact(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(document().dump());
}
void BM_OurPretty(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ventalora::json::dump(document(), ventalora::json::Style::pretty));
}
void BM_NlohmannPretty(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(document().dump(2));
}

BENCHMARK(BM_OurCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurPretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannPretty)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  (void)document();  // built once, outside the timed loops
  return ventalora::bench_support::run_pairs(argc, argv,
                                             {{"json_compact", "BM_OurCompact", "BM_NlohmannCompact"},
                                              {"json_pretty", "BM_OurPretty", "BM_NlohmannPretty"}},
                                             10);
}
