#pragma once
// The main of a benchmark program that compares our code with the bare library
// doing the same work. It runs the benchmarks with their repetitions
// interleaved in random order (so a slow spell of the machine falls on both
// sides of a pair alike) and ends the output with one line per pair:
//
//   ratio NAME MEDIAN
//
// MEDIAN is the median over the repetitions of ours / bare, each the real time
// per iteration: the k-th repetition of ours over the k-th repetition of bare.
// Unless the command line says otherwise the program runs with
// --benchmark_enable_random_interleaving=true and
// --benchmark_repetitions=<the program's default>, and without colours when
// the output is not a terminal (so the lines stay plain for a script). A pair
// whose two sides did not both run (filtered out, failed) prints no line.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace ventalora::bench_support {

struct Pair {
  std::string name;  // printed after "ratio"
  std::string ours;  // a benchmark's full name, or its function name when that is unique
  std::string bare;
};

// The console output, plus the real time per iteration of every repetition.
class RepetitionTimes : public benchmark::ConsoleReporter {
 public:
  explicit RepetitionTimes(bool color) : ConsoleReporter(color ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      times_[name].push_back(run.GetAdjustedRealTime());
      auto& full = full_names_[run.run_name.function_name];
      if (std::find(full.begin(), full.end(), name) == full.end()) full.push_back(name);
    }
  }

  // The times of one benchmark in the order its repetitions ran; empty when
  // it did not run or `name` is a function name shared by several benchmarks.
  std::vector<double> times(std::string_view name) const {
    if (auto t = times_.find(name); t != times_.end()) return t->second;
    auto f = full_names_.find(name);
    if (f == full_names_.end() || f->second.size() != 1) return {};
    return times_.at(f->second.front());
  }

  std::optional<double> median_ratio(std::string_view ours, std::string_view bare) const {
    const auto o = times(ours);
    const auto b = times(bare);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(o.size(), b.size()); ++i) {
      if (b[i] > 0) ratios.push_back(o[i] / b[i]);
    }
    if (ratios.empty()) return std::nullopt;
    std::sort(ratios.begin(), ratios.end());
    const std::size_t mid = ratios.size() / 2;
    return ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
  }

 private:
  std::map<std::string, std::vector<double>, std::less<>> times_;
  std::map<std::string, std::vector<std::string>, std::less<>> full_names_;
};

// "ratio NAME 1.234" (three decimals, independent of the locale).
inline std::string ratio_line(std::string_view name, double median) {
  char digits[64];
  auto end = std::to_chars(digits, digits + sizeof digits, median, std::chars_format::fixed, 3).ptr;
  return "ratio " + std::string(name) + " " + std::string(digits, end) + "\n";
}

// Parses the benchmark flags (adding the interleaving and repetition defaults),
// runs the benchmarks and prints the ratio lines. Returns main's exit status.
inline int run_pairs(int argc, char** argv, const std::vector<Pair>& pairs, int default_repetitions) {
  std::vector<std::string> added;
  auto given = [&](std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
      if (std::string_view(argv[i]).starts_with(flag)) return true;
    }
    return false;
  };
  if (!given("--benchmark_enable_random_interleaving")) added.push_back("--benchmark_enable_random_interleaving=true");
  if (!given("--benchmark_repetitions")) added.push_back("--benchmark_repetitions=" + std::to_string(default_repetitions));
  std::vector<char*> args(argv, argv + argc);
  for (auto& flag : added) args.push_back(flag.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  // A reporter of our own does not follow --benchmark_color: decide here.
  bool color = isatty(STDOUT_FILENO) != 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with("--benchmark_color=")) {
      const auto value = arg.substr(arg.find('=') + 1);
      color = value == "true" || value == "yes" || value == "1" || value == "on" || (value == "auto" && color);
    }
  }
  RepetitionTimes reporter(color);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  for (const auto& pair : pairs) {
    if (auto median = reporter.median_ratio(pair.ours, pair.bare)) std::fputs(ratio_line(pair.name, *median).c_str(), stdout);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace ventalora::bench_support
