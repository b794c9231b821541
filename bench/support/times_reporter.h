#pragma once
// The console output of a benchmark run, plus the real time of each benchmark,
// so a program can print how ours compares with the bare library at the end.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

namespace ventalora::bench_support {

// Real times of our benchmark and of the bare one doing the same work.
struct Comparison {
  double ours;
  double bare;
  double ratio() const { return ours / bare; }
};

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }

  // Looked up by full name ("BM_Channel/100/real_time") or, for a benchmark
  // run with one set of arguments, by its function name alone ("BM_Channel").
  // Empty unless both ran and the bare time is above zero.
  std::optional<Comparison> compare(std::string_view ours, std::string_view bare) const {
    auto o = times_.find(ours);
    auto b = times_.find(bare);
    if (o == times_.end() || b == times_.end() || b->second <= 0) return std::nullopt;
    return Comparison{o->second, b->second};
  }

 private:
  std::map<std::string, double, std::less<>> times_;
};

}  // namespace ventalora::bench_support
