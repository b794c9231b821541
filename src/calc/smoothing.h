#pragma once
// Breath-to-breath smoothing of the live values: a rolling median over the
// last five breaths followed by an exponential blend of the outputs
// (20 % of the new median, 80 % of the previous output).
#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>

#include "calc/gas_exchange.h"

namespace ventalora::calc {

class RollingMedian {
 public:
  static constexpr std::size_t kWindowSize = 5;

  // Adds x and returns the smoothed value. The first value passes unchanged.
  // A value that is not finite does not enter the window: the channel
  // returns its previous output (0 before any) and stays as it was.
  double push(double x);

  bool has_previous() const { return has_previous_; }
  double previous() const { return previous_; }
  // The most recent inputs, oldest first.
  std::span<const double> window() const { return {window_.data(), count_}; }

 private:
  bool has_previous_ = false;
  double previous_ = 0.0;
  std::array<double, kWindowSize> window_{};
  std::size_t count_ = 0;
};

// Ratios outside this closed range are implausible and the breath is rejected.
inline constexpr double kMinPlausibleRer = 0.0;
inline constexpr double kMaxPlausibleRer = 10.0;

class BreathSmoother {
 public:
  // Rejects a breath whose exchange ratio is not finite or outside
  // [0, 10] with "RER {rer} out of range [0.00, 10.00]" and leaves every
  // channel untouched. Otherwise smooths VO2, VCO2, breathing rate and
  // ventilation, keeps the unsmoothed values in the *_raw fields and
  // recomputes ratio, substrate shares and energy from the smoothed values.
  std::expected<GasExchange, std::string> apply(const GasExchange& g);

  const RollingMedian& vo2() const { return vo2_; }
  const RollingMedian& vco2() const { return vco2_; }
  const RollingMedian& respiratory_rate() const { return respiratory_rate_; }
  const RollingMedian& ve() const { return ve_; }

 private:
  RollingMedian vo2_;
  RollingMedian vco2_;
  RollingMedian respiratory_rate_;
  RollingMedian ve_;
};

}  // namespace ventalora::calc
