/*
 * Smooths breath values channel by channel and rejects breaths whose exchange ratio is
 * implausible. A breath that passes has its unsmoothed values saved, then four measured values go
 * through their own RollingMedian, and the ratio and energy figures are derived again from the
 * results. Each channel carries its window and last output from breath to breath, so breaths must
 * arrive in order.
 */
#include "calc/smoothing.h"

#include <algorithm>
#include <cmath>

#include "calc/number_text.h"

namespace ventalora::calc {

namespace {

constexpr double kMedianWeight = 0.2;
constexpr double kPreviousWeight = 0.8;

double finite_or_zero(double x) { return std::isfinite(x) ? x : 0.0; }

}  // namespace

double RollingMedian::push(double x) {
  if (!std::isfinite(x)) return has_previous_ ? previous_ : 0.0;

  if (count_ == kWindowSize) {
    // Drops the oldest value by shifting the rest down, which keeps the window oldest first.
    std::copy(window_.begin() + 1, window_.end(), window_.begin());
    --count_;
  }
  window_[count_++] = x;

  // Insertion sort of a copy: at most five values.
  std::array<double, kWindowSize> sorted = window_;
  // Sorts just the filled part; the unused zeros would otherwise pull early medians down.
  for (std::size_t i = 1; i < count_; ++i) {
    const double v = sorted[i];
    std::size_t j = i;
    for (; j > 0 && sorted[j - 1] > v; --j) sorted[j] = sorted[j - 1];
    sorted[j] = v;
  }
  const std::size_t mid = count_ / 2;
  double median = sorted[mid];
  if (count_ % 2 == 0) {
    median = (sorted[mid - 1] + sorted[mid]) / 2.0;
    // Only near the largest double does the sum overflow; halve first there.
    if (!std::isfinite(median)) median = sorted[mid - 1] / 2.0 + sorted[mid] / 2.0;
  }

  // With a previous output of 1000 and a median of 1500 this gives 300 + 800 = 1100.
  const double out =
      has_previous_ ? finite_or_zero(kMedianWeight * median + kPreviousWeight * previous_) : median;
  has_previous_ = true;
  previous_ = out;
  return out;
}

// NaN fails both range comparisons, so the separate finite test is what stops it.
std::expected<GasExchange, std::string> BreathSmoother::apply(const GasExchange& g) {
  // Negative zero compares equal to 0 and passes.
  if (!std::isfinite(g.rer) || g.rer < kMinPlausibleRer || g.rer > kMaxPlausibleRer) {
    return std::unexpected("RER " + fixed_text(g.rer, 3) + " out of range [" +
                           fixed_text(kMinPlausibleRer, 2) + ", " + fixed_text(kMaxPlausibleRer, 2) +
                           "]");
  }

  GasExchange out = g;
  out.rer_raw = g.rer;
  out.fat_pct_raw = g.fat_pct;
  out.cho_pct_raw = g.cho_pct;
  out.vo2_ml_min_raw = g.vo2_ml_min;
  out.vco2_ml_min_raw = g.vco2_ml_min;
  out.calories_per_min_raw = g.calories_per_min;
  out.respiratory_rate_raw = g.respiratory_rate;
  out.ve_stpd_raw = g.ve_stpd;

  out.vo2_ml_min = vo2_.push(g.vo2_ml_min);
  out.vco2_ml_min = vco2_.push(g.vco2_ml_min);
  out.respiratory_rate = respiratory_rate_.push(g.respiratory_rate);
  out.ve_stpd = ve_.push(g.ve_stpd);
  // Must follow the VO2 and VCO2 pushes, because it reads both from out.
  derive_ratio_and_energy(out);
  return out;
}

}  // namespace ventalora::calc
