/*
 * Covers smoothing at two levels. A RollingMedian keeps up to five recent inputs and blends their
 * median with its previous output, so each result depends on the order of all earlier pushes. A
 * BreathSmoother runs such a channel for VO2, VCO2, rate and ventilation, then recomputes ratio,
 * shares and energy from the smoothed values. A breath with an implausible ratio is turned away
 * with a text before it touches any channel.
 */
#include "calc/smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "calc/support/breath_fixtures.h"

namespace ventalora::calc {
namespace {

using testing::typical_frame;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies the window into a vector so that content and order can be compared in one step.
std::vector<double> window_of(const RollingMedian& m) {
  return {m.window().begin(), m.window().end()};
}

// Scripted inputs; each expected output is 0.2 * median(window) + 0.8 * previous:
//   100                      -> median 100 (first value passes)      = 100
//   100 200                  -> median 150: 30 + 80                  = 110
//   100 200 300              -> median 200: 40 + 88                  = 128
//   100 200 300 50           -> sorted 50 100 200 300, median 150: 30 + 102.4   = 132.4
//   100 200 300 50 400       -> median 200: 40 + 105.92              = 145.92
//   200 300 50 400 10        -> (100 dropped) median 200: 40 + 116.736 = 156.736
//   300 50 400 10 10         -> sorted 10 10 50 300 400, median 50: 10 + 125.3888 = 135.3888
TEST(RollingMedian, WindowMedianAndBlendOverAScript) {
  RollingMedian m;
  EXPECT_FALSE(m.has_previous());
  // The last two inputs are equal, which shows that duplicates are kept as separate entries.
  const double inputs[] = {100, 200, 300, 50, 400, 10, 10};
  const double expected[] = {100, 110, 128, 132.4, 145.92, 156.736, 135.3888};
  for (std::size_t i = 0; i < std::size(inputs); ++i) {
    EXPECT_DOUBLE_EQ(m.push(inputs[i]), expected[i]) << "push " << i;
    EXPECT_TRUE(m.has_previous());
    // The stored output is what the next push blends with: 110 after the second value leads to 0.2
    // * 200 + 0.8 * 110 = 128 after the third.
    EXPECT_DOUBLE_EQ(m.previous(), expected[i]);
  }
  EXPECT_EQ(window_of(m), (std::vector<double>{300, 50, 400, 10, 10}));
}

TEST(RollingMedian, WindowKeepsTheLastFiveInputsOldestFirst) {
  RollingMedian m;
  for (double x : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) m.push(x);
  // The sixth input pushes out the first. The window holds the inputs themselves, not the smoothed
  // outputs.
  EXPECT_EQ(window_of(m), (std::vector<double>{2, 3, 4, 5, 6}));
}

TEST(RollingMedian, NonFiniteInputLeavesTheChannelAsItWas) {
  RollingMedian fresh;
  // With no earlier output to repeat, the answer is 0, and that 0 is not remembered as an output.
  EXPECT_EQ(fresh.push(kNaN), 0.0);
  EXPECT_FALSE(fresh.has_previous());
  EXPECT_TRUE(fresh.window().empty());

  RollingMedian m;
  m.push(100.0);
  m.push(200.0);
  for (double bad : {kNaN, kInf, -kInf}) {
    // Repeats the last output without blending again, so a run of bad values does not pull the
    // channel towards its median.
    EXPECT_DOUBLE_EQ(m.push(bad), 110.0);
    EXPECT_EQ(window_of(m), (std::vector<double>{100, 200}));
  }
  EXPECT_DOUBLE_EQ(m.push(300.0), 128.0);  // as if the bad values never came
}

TEST(RollingMedian, HugeValuesStayFinite) {
  const double huge = std::numeric_limits<double>::max();
  RollingMedian m;
  EXPECT_EQ(m.push(huge), huge);
  // Adding two maxima before halving would overflow to infinity, so the mean has to be formed
  // another way.
  EXPECT_TRUE(std::isfinite(m.push(huge)));  // even-count mean of two maxima
  EXPECT_TRUE(std::isfinite(m.push(huge)));
}

// Builds a result directly from chosen channel values, without a gas calculation. The ratio and
// energy step has to come last because it reads VO2 and VCO2.
GasExchange breath(double vo2, double vco2, double rate, double ve) {
  GasExchange g;
  g.frame = typical_frame();
  g.stpd_factor = 0.84;
  g.volume_stpd_ml = 1260.0;
  g.vo2_ml_min = vo2;
  g.vco2_ml_min = vco2;
  g.respiratory_rate = rate;
  g.ve_stpd = ve;
  derive_ratio_and_energy(g);
  return g;
}

TEST(BreathSmoother, SmoothsEachChannelAndRecomputesDependentValues) {
  BreathSmoother s;
  const auto first = s.apply(breath(1000, 800, 20, 25));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->vo2_ml_min, 1000.0);  // the first breath passes unchanged
  EXPECT_DOUBLE_EQ(first->rer, 0.8);

  // Second breath: each channel's median is the mean of the two inputs, blended
  // 0.2 / 0.8 with the first output.
  //   VO2  = 0.2 * 1500 + 0.8 * 1000 = 1100
  //   VCO2 = 0.2 * 1400 + 0.8 * 800  = 920
  //   rate = 0.2 * 25   + 0.8 * 20   = 21
  //   VE   = 0.2 * 35   + 0.8 * 25   = 27
  //   RER  = 920 / 1100; fat = (1 - RER) / 0.29 * 100; kcal = (3.941 * 1100 + 1.106 * 920) / 1000
  const GasExchange raw = breath(2000, 2000, 30, 45);
  const auto second = s.apply(raw);
  ASSERT_TRUE(second.has_value());
  EXPECT_DOUBLE_EQ(second->vo2_ml_min, 1100.0);
  EXPECT_DOUBLE_EQ(second->vco2_ml_min, 920.0);
  EXPECT_DOUBLE_EQ(second->respiratory_rate, 21.0);
  EXPECT_DOUBLE_EQ(second->ve_stpd, 27.0);
  // The ratio is taken from the smoothed channels and not smoothed itself. Blending the ratios 0.8
  // and 1.0 would give 0.2 * 0.9 + 0.8 * 0.8 = 0.82, while 920 / 1100 is 0.836.
  const double rer = 920.0 / 1100.0;
  EXPECT_DOUBLE_EQ(second->rer, rer);
  EXPECT_EQ(second->nrer, second->rer);
  EXPECT_DOUBLE_EQ(second->fat_pct, (1.0 - rer) / 0.29 * 100.0);
  EXPECT_DOUBLE_EQ(second->cho_pct, 100.0 - (1.0 - rer) / 0.29 * 100.0);
  EXPECT_DOUBLE_EQ(second->calories_per_min, (3.941 * 1100.0 + 1.106 * 920.0) / 1000.0);

  // The unsmoothed values ride along; factor, volume and frame are untouched.
  EXPECT_EQ(second->rer_raw, raw.rer);
  EXPECT_EQ(second->fat_pct_raw, raw.fat_pct);
  EXPECT_EQ(second->cho_pct_raw, raw.cho_pct);
  EXPECT_EQ(second->vo2_ml_min_raw, 2000.0);
  EXPECT_EQ(second->vco2_ml_min_raw, 2000.0);
  EXPECT_EQ(second->calories_per_min_raw, raw.calories_per_min);
  EXPECT_EQ(second->respiratory_rate_raw, 30.0);
  EXPECT_EQ(second->ve_stpd_raw, 45.0);
  EXPECT_EQ(second->stpd_factor, 0.84);
  EXPECT_EQ(second->volume_stpd_ml, 1260.0);
  EXPECT_EQ(second->frame, typical_frame());
}

TEST(BreathSmoother, RejectsImplausibleExchangeRatios) {
  struct Case {
    double rer;
    const char* text;  // nullptr: accepted
  };
  // Both ends of 0 to 10 are accepted, and -0.0 counts as 0. The comparison uses the full value,
  // not the printed one, so the next double above 10 is rejected although its text reads 10.000.
  // NaN fails every comparison, so the rule has to be put as "not inside the range".
  const Case cases[] = {
      {10.5, "RER 10.500 out of range [0.00, 10.00]"},
      {12.345, "RER 12.345 out of range [0.00, 10.00]"},
      {std::nextafter(10.0, 11.0), "RER 10.000 out of range [0.00, 10.00]"},
      {-0.01, "RER -0.010 out of range [0.00, 10.00]"},
      {kNaN, "RER NaN out of range [0.00, 10.00]"},
      {kInf, "RER inf out of range [0.00, 10.00]"},
      {-kInf, "RER -inf out of range [0.00, 10.00]"},
      {10.0, nullptr},
      {0.0, nullptr},
      {-0.0, nullptr},
      {0.85, nullptr},
  };
  for (const auto& c : cases) {
    // A new smoother per case lets a window size of 1 prove that this breath entered, and a
    // missing previous value prove that it did not.
    BreathSmoother s;
    GasExchange g = breath(1000, 850, 20, 25);
    // Set after the other values were derived, so it no longer matches 850 / 1000. The outcome
    // shows that the smoother judges the rer field and does not recompute it first.
    g.rer = c.rer;
    const auto result = s.apply(g);
    if (c.text == nullptr) {
      EXPECT_TRUE(result.has_value()) << c.rer;
      EXPECT_EQ(s.vo2().window().size(), 1u);
    } else {
      ASSERT_FALSE(result.has_value()) << c.rer;
      EXPECT_EQ(result.error(), c.text);
      EXPECT_FALSE(s.vo2().has_previous());
    }
  }
}

// Two smoothers see the same accepted breaths, and one also sees a bad breath in between. If that
// breath entered, the last VO2 would be 928: 0.2 * 550 + 800 = 910, then 0.2 * 1000 + 728. Left
// out, it is 0.2 * 1200 + 800 = 1040.
TEST(BreathSmoother, RejectedBreathLeavesEveryChannelUntouched) {
  BreathSmoother with_reject;
  BreathSmoother without;
  const GasExchange a = breath(1000, 800, 20, 25);
  GasExchange bad = breath(100, 1200, 60, 90);  // ratio 12
  const GasExchange b = breath(1400, 1300, 26, 40);

  ASSERT_TRUE(with_reject.apply(a));
  EXPECT_FALSE(with_reject.apply(bad));
  const auto after_reject = with_reject.apply(b);

  ASSERT_TRUE(without.apply(a));
  const auto clean = without.apply(b);

  ASSERT_TRUE(after_reject && clean);
  // Exact equality is fair here because both smoothers do the same arithmetic on the same inputs.
  EXPECT_EQ(after_reject->vo2_ml_min, clean->vo2_ml_min);
  EXPECT_EQ(after_reject->vco2_ml_min, clean->vco2_ml_min);
  EXPECT_EQ(after_reject->respiratory_rate, clean->respiratory_rate);
  EXPECT_EQ(after_reject->ve_stpd, clean->ve_stpd);
  EXPECT_EQ(with_reject.ve().window().size(), 2u);
}

TEST(BreathSmoother, ZeroUptakeIsAcceptedAndGivesRatioZero) {
  BreathSmoother s;
  // No uptake gives ratio 0 instead of 0 / 0, and 0 is still inside the accepted range, so such a
  // breath is smoothed like any other.
  const auto g = s.apply(breath(0, 0, 0, 0));
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->rer, 0.0);
  EXPECT_NEAR(g->fat_pct, 100.0, 1e-12);
  EXPECT_NEAR(g->cho_pct, 0.0, 1e-12);
  EXPECT_EQ(g->calories_per_min, 0.0);
}

TEST(BreathSmoother, WorkedBreathThroughCalculationAndSmoothing) {
  BreathSmoother s;
  // Joins the real calculation to the smoother. A first breath passes its channels unchanged, so
  // the ratio and energy recomputed from them must agree with the calculation, and the raw value
  // equals the smoothed one.
  const auto g = gas_exchange(MetabolicModel::Calibre, typical_frame());
  const auto first = s.apply(*g);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->vo2_ml_min, g->vo2_ml_min);
  EXPECT_EQ(first->vo2_ml_min_raw, g->vo2_ml_min);
  EXPECT_DOUBLE_EQ(first->rer, g->rer);
  EXPECT_DOUBLE_EQ(first->calories_per_min, g->calories_per_min);
}

}  // namespace
}  // namespace ventalora::calc
