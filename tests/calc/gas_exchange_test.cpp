/*
 * Tests the calculation that turns one breath frame into a standardised volume, O2 uptake, CO2
 * output, their ratio, fuel shares and energy. The two Haldane models work out uptake from the gas
 * fractions, while the device-trusted model takes uptake from the frame and gives no result
 * without it. Ratio, shares and energy then follow from VO2 and VCO2 in the same way for all
 * three. Worked breaths fix the numbers, and the remaining tests fix what happens at zero,
 * negative, NaN and infinite input.
 */
#include "calc/gas_exchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "calc/support/breath_fixtures.h"

namespace ventalora::calc {
namespace {

using testing::typical_frame;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The numbers are chosen so that sources can be told apart: 2000 ml at 60 / 2.5 = 24 breaths gives
// 48 L/min, while the device reports 50. The device gases give a ratio of 0.9.
BreathFrame device_frame() {
  BreathFrame f = typical_frame();
  f.ambient_pressure_hpa = 1000.0;
  f.breath_volume_ml = 2000.0;
  f.breath_duration_s = 2.5;
  f.device_vo2_ml_min = 2500.0;
  f.device_vco2_ml_min = 2250.0;
  f.device_ve_l_min = 50.0;
  return f;
}

// A calculation leaves the raw fields unset; BreathSmoother fills them when it replaces the values
// with smoothed ones. The chain fails if any of them is set.
void expect_no_raw_values(const GasExchange& g) {
  EXPECT_FALSE(g.rer_raw || g.fat_pct_raw || g.cho_pct_raw || g.vo2_ml_min_raw ||
               g.vco2_ml_min_raw || g.calories_per_min_raw || g.respiratory_rate_raw ||
               g.ve_stpd_raw);
}

// Collects the computed numbers for the finiteness test. A new computed field has to be added here
// to be covered by it.
std::vector<double> derived(const GasExchange& g) {
  return {g.stpd_factor, g.volume_stpd_ml, g.ve_stpd, g.vo2_ml_min, g.vco2_ml_min, g.rer,
          g.nrer,        g.fat_pct,        g.cho_pct, g.calories_per_min, g.respiratory_rate};
}

// Worked breath, computed step by step from the Haldane formulas in double
// precision: O2 16 %, CO2 4.5 %, T 34 °C, P 1013 hPa, V 1500 ml, D 3 s.
//   rate = 60 / 3 = 20
//   PH2O = 6.1 exp(17.27 * 34 / 271.3) = 53.12293267869229
//   factor = (1013 - PH2O) / 307.15 * 0.2695 = 0.8422167333325491
//   Vstpd = 1500 * factor = 1263.3250999988236
//   VI = (1 - 0.16 - 0.045) * Vstpd / 0.7901 = 1271.159922160568
//   VO2 = (0.2095 VI - 0.16 Vstpd) * 20 = 1283.519753856544
//   VCO2 = (0.045 Vstpd - 0.0004 VI) * 20 = 1126.8233106216567
//   VE = 20 * Vstpd / 1000 = 25.26650199997647
//   RER = VCO2 / VO2 = 0.8779166095698432
//   fat = (1 - RER) / 0.29 * 100 = 42.09772083798511, CHO = 57.90227916201489
//   kcal = (3.941 VO2 + 1.106 VCO2) / 1000 = 6.304617931496192
TEST(GasExchange, HaldaneWorkedBreathForBothHaldaneModels) {
  // Both models must give identical figures for the same breath. The inspired volume VI comes from
  // the nitrogen balance: nitrogen is neither taken up nor given off, so its share of the expired
  // volume, divided by the inspired share 0.7901, gives VI.
  for (auto model : {MetabolicModel::Calibre, MetabolicModel::Kvx1}) {
    SCOPED_TRACE(model_id(model));
    const auto g = gas_exchange(model, typical_frame());
    // Ends the test before the result is dereferenced when there is none.
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->frame, typical_frame());
    // EXPECT_DOUBLE_EQ allows a difference of four units in the last place. A reordered formula
    // may pass, while a constant changed in its fifth digit will not.
    EXPECT_DOUBLE_EQ(g->respiratory_rate, 20.0);
    EXPECT_DOUBLE_EQ(g->stpd_factor, 0.8422167333325491);
    EXPECT_DOUBLE_EQ(g->volume_stpd_ml, 1263.3250999988236);
    EXPECT_DOUBLE_EQ(g->vo2_ml_min, 1283.519753856544);
    EXPECT_DOUBLE_EQ(g->vco2_ml_min, 1126.8233106216567);
    EXPECT_DOUBLE_EQ(g->ve_stpd, 25.26650199997647);
    EXPECT_DOUBLE_EQ(g->rer, 0.8779166095698432);
    // Compared exactly because nrer must be the same number, not a second calculation with its own
    // rounding.
    EXPECT_EQ(g->nrer, g->rer);
    EXPECT_DOUBLE_EQ(g->fat_pct, 42.09772083798511);
    EXPECT_DOUBLE_EQ(g->cho_pct, 57.90227916201489);
    EXPECT_DOUBLE_EQ(g->calories_per_min, 6.304617931496192);
    // The rounded figures quoted with the model.
    EXPECT_NEAR(g->vo2_ml_min, 1283.52, 0.01);
    EXPECT_NEAR(g->vco2_ml_min, 1126.82, 0.01);
    EXPECT_NEAR(g->rer, 0.87792, 1e-5);
    expect_no_raw_values(*g);
  }
}

// Device-trusted breath: P 1000 hPa, V 2000 ml, D 2.5 s, device VO2 2500,
// VCO2 2250, VE 50 L/min.
//   factor = (1000 - 62.66134) * 0.8811290322580645 / 1013.25 = 0.8151160191303932
//   Vstpd = 2000 * factor = 1630.2320382607863
//   VE stpd = 50 * factor = 40.755800956519664
//   rate = 24; without device VE: 2000 / 1000 * 24 * factor = 39.12556891825888
//   RER = 0.9, fat = 0.1 / 0.29 * 100 = 34.48275862068965
//   kcal = (3.941 * 2500 + 1.106 * 2250) / 1000 = 12.341
TEST(GasExchange, DeviceTrustedWorkedBreath) {
  const auto g = gas_exchange(MetabolicModel::DeviceTrusted, device_frame());
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->frame, device_frame());
  EXPECT_DOUBLE_EQ(g->respiratory_rate, 24.0);
  EXPECT_DOUBLE_EQ(g->stpd_factor, 0.8151160191303932);
  EXPECT_DOUBLE_EQ(g->volume_stpd_ml, 1630.2320382607863);
  // The device's own ventilation is scaled by the factor when present; volume times rate is only
  // the fallback. The two differ here, 40.76 against 39.13, so a mix-up shows.
  EXPECT_DOUBLE_EQ(g->ve_stpd, 40.755800956519664);
  EXPECT_EQ(g->vo2_ml_min, 2500.0);  // not converted
  EXPECT_EQ(g->vco2_ml_min, 2250.0);
  EXPECT_DOUBLE_EQ(g->rer, 0.9);
  EXPECT_DOUBLE_EQ(g->fat_pct, 34.48275862068965);
  // Carbohydrate is the remainder of the fat share, so the two add up to 100.
  EXPECT_DOUBLE_EQ(g->cho_pct, 100.0 - 34.48275862068965);
  EXPECT_DOUBLE_EQ(g->calories_per_min, 12.341);
  expect_no_raw_values(*g);

  // Drops the ventilation but keeps VO2 and VCO2, so the model still gives a result and must build
  // VE from the breath.
  BreathFrame no_ve = device_frame();
  no_ve.device_ve_l_min.reset();
  EXPECT_DOUBLE_EQ(gas_exchange(MetabolicModel::DeviceTrusted, no_ve)->ve_stpd, 39.12556891825888);
  no_ve.device_ve_l_min = kNaN;  // not a number counts as absent
  EXPECT_DOUBLE_EQ(gas_exchange(MetabolicModel::DeviceTrusted, no_ve)->ve_stpd, 39.12556891825888);
}

TEST(GasExchange, DeviceTrustedNeedsBothFiniteDeviceValues) {
  struct Case {
    const char* name;
    std::optional<double> vo2, vco2;
  };
  // Absent, NaN and infinite are treated alike. One unusable value of the pair is enough to lose
  // the result.
  const Case cases[] = {
      {"no VO2", std::nullopt, 2250.0}, {"no VCO2", 2500.0, std::nullopt},
      {"neither", std::nullopt, std::nullopt}, {"VO2 NaN", kNaN, 2250.0},
      {"VCO2 inf", 2500.0, kInf},
  };
  for (const auto& c : cases) {
    BreathFrame f = device_frame();
    f.device_vo2_ml_min = c.vo2;
    f.device_vco2_ml_min = c.vco2;
    // There is no fallback to the Haldane calculation, even though the frame holds usable gas
    // fractions.
    EXPECT_FALSE(gas_exchange(MetabolicModel::DeviceTrusted, f).has_value()) << c.name;
    // The Haldane models never look at the device values.
    EXPECT_TRUE(gas_exchange(MetabolicModel::Calibre, f).has_value()) << c.name;
  }
}

TEST(GasExchange, ZeroDurationGivesNoRateAndNoUptake) {
  BreathFrame f = typical_frame();
  // 60 / 0 would be infinite, so the rate is set to 0 instead. What is multiplied by the rate then
  // becomes 0, and with VO2 at 0 the ratio is 0 as well.
  f.breath_duration_s = 0.0;
  const auto g = gas_exchange(MetabolicModel::Calibre, f);
  EXPECT_EQ(g->respiratory_rate, 0.0);
  EXPECT_EQ(g->vo2_ml_min, 0.0);
  EXPECT_EQ(g->vco2_ml_min, 0.0);
  EXPECT_EQ(g->ve_stpd, 0.0);
  EXPECT_EQ(g->calories_per_min, 0.0);
  EXPECT_EQ(g->rer, 0.0);
  // Ratio 0 is raised to 0.71 for the shares, which means all fat. A tolerance is needed because
  // (1 - 0.71) / 0.29 * 100 need not be exactly 100 in binary.
  EXPECT_NEAR(g->fat_pct, 100.0, 1e-12);
  EXPECT_NEAR(g->cho_pct, 0.0, 1e-12);
  EXPECT_GT(g->volume_stpd_ml, 0.0);  // the breath itself is still converted
}

TEST(GasExchange, PressureBelowWaterVapourGivesZeroFactor) {
  BreathFrame f = typical_frame();
  // The dry pressure would be about -3.1 hPa and make every volume negative. The factor stops at 0
  // instead, and the Haldane uptake follows it because it is built on the standardised volume.
  f.ambient_pressure_hpa = 50.0;  // below PH2O at 34 °C (53.1 hPa)
  const auto h = gas_exchange(MetabolicModel::Kvx1, f);
  for (double v : {h->stpd_factor, h->volume_stpd_ml, h->ve_stpd, h->vo2_ml_min, h->vco2_ml_min,
                   h->calories_per_min}) {
    EXPECT_EQ(v, 0.0);
  }

  // The factor falls to 0 here too, but the device gases do not pass through it and keep their
  // values.
  BreathFrame d = device_frame();
  d.ambient_pressure_hpa = 60.0;  // below 62.66134 hPa
  const auto g = gas_exchange(MetabolicModel::DeviceTrusted, d);
  EXPECT_EQ(g->stpd_factor, 0.0);
  EXPECT_EQ(g->volume_stpd_ml, 0.0);
  EXPECT_EQ(g->ve_stpd, 0.0);
  EXPECT_EQ(g->vo2_ml_min, 2500.0);
  EXPECT_EQ(g->vco2_ml_min, 2250.0);
}

TEST(GasExchange, SubstrateSharesClampTheRatio) {
  struct Case {
    double vco2;
    double rer, fat;
  };
  // VO2 1000: ratio = VCO2 / 1000; shares from the ratio clamped to [0.71, 1].
  const Case cases[] = {
      {600.0, 0.6, (1.0 - 0.71) / 0.29 * 100.0},
      {710.0, 0.71, (1.0 - 0.71) / 0.29 * 100.0},
      {850.0, 0.85, (1.0 - 0.85) / 0.29 * 100.0},
      {1000.0, 1.0, 0.0},
      {1200.0, 1.2, 0.0},
  };
  for (const auto& c : cases) {
    BreathFrame f = device_frame();
    f.device_vo2_ml_min = 1000.0;
    f.device_vco2_ml_min = c.vco2;
    const auto g = gas_exchange(MetabolicModel::DeviceTrusted, f);
    EXPECT_DOUBLE_EQ(g->rer, c.rer);
    EXPECT_DOUBLE_EQ(g->fat_pct, c.fat);
    EXPECT_DOUBLE_EQ(g->cho_pct, 100.0 - c.fat);
  }
  // Confirms that the lower clamp is the point where the fat share reaches the full 100 %.
  EXPECT_NEAR((1.0 - 0.71) / 0.29 * 100.0, 100.0, 1e-12);
}

TEST(GasExchange, DeviceVo2OfZeroGivesRatioZero) {
  BreathFrame f = device_frame();
  // Zero is finite, so the result exists, but it cannot be a divisor and the ratio becomes 0.
  f.device_vo2_ml_min = 0.0;
  const auto g = gas_exchange(MetabolicModel::DeviceTrusted, f);
  EXPECT_EQ(g->rer, 0.0);
  EXPECT_EQ(g->nrer, 0.0);
  EXPECT_NEAR(g->fat_pct, 100.0, 1e-12);
  // The CO2 term still counts without O2 uptake: 1.106 * 2250 / 1000 = 2.4885.
  EXPECT_DOUBLE_EQ(g->calories_per_min, 1.106 * 2250.0 / 1000.0);
}

TEST(GasExchange, NegativePerBreathUptakeIsClampedToZero) {
  // O2 above the inspired fraction: 0.2095 VI < FEO2 Vstpd. CO2 0 with 0.0004 VI
  // inspired makes the CO2 output negative too.
  BreathFrame f = typical_frame();
  // VI = 0.785 / 0.7901 = 0.9935 Vstpd, so the O2 balance is 0.2081 - 0.215 = -0.0069 Vstpd per
  // breath.
  f.oxygen_pct = 21.5;
  f.carbon_dioxide_pct = 0.0;
  const auto g = gas_exchange(MetabolicModel::Calibre, f);
  EXPECT_EQ(g->vo2_ml_min, 0.0);
  EXPECT_EQ(g->vco2_ml_min, 0.0);
  EXPECT_EQ(g->rer, 0.0);
  // Ventilation depends on volume and rate, not on the gas fractions. Its being positive shows
  // that the zeros above come from the clamp and not from a zero factor or rate.
  EXPECT_GT(g->ve_stpd, 0.0);
}

TEST(GasExchange, NotANumberDurationGivesRateZero) {
  BreathFrame f = typical_frame();
  // A test such as duration <= 0 is false for NaN, so the guard has to treat NaN as having no
  // usable duration.
  f.breath_duration_s = kNaN;
  EXPECT_EQ(gas_exchange(MetabolicModel::Calibre, f)->respiratory_rate, 0.0);
}

// Absurd input never gives a non-finite derived value (or a crash).
TEST(GasExchange, BadInputGivesFiniteValues) {
  // 60 divided by the smallest subnormal overflows to infinity, and the largest double overflows
  // when it is scaled up further. Both reach infinity from finite input.
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double huge = std::numeric_limits<double>::max();
  struct Case {
    const char* name;
    // A std::function is needed because some of the edits capture tiny or huge and so cannot
    // convert to a plain function pointer.
    std::function<void(BreathFrame&)> edit;
  };
  // Each edit spoils one field. Some aim at a divisor: -273.15 °C makes the absolute temperature
  // 0, and -237.3 °C does the same to the denominator of the vapour pressure exponent (34 + 237.3
  // = 271.3 in the worked breath).
  const std::vector<Case> cases = {
      {"duration NaN", [](BreathFrame& f) { f.breath_duration_s = kNaN; }},
      {"duration inf", [](BreathFrame& f) { f.breath_duration_s = kInf; }},
      {"duration negative", [](BreathFrame& f) { f.breath_duration_s = -3.0; }},
      {"duration subnormal", [&](BreathFrame& f) { f.breath_duration_s = tiny; }},
      {"O2 NaN", [](BreathFrame& f) { f.oxygen_pct = kNaN; }},
      {"O2 inf", [](BreathFrame& f) { f.oxygen_pct = kInf; }},
      {"O2 150", [](BreathFrame& f) { f.oxygen_pct = 150.0; }},
      {"O2 -20", [](BreathFrame& f) { f.oxygen_pct = -20.0; }},
      {"CO2 -inf", [](BreathFrame& f) { f.carbon_dioxide_pct = -kInf; }},
      {"volume 0", [](BreathFrame& f) { f.breath_volume_ml = 0.0; }},
      {"volume negative", [](BreathFrame& f) { f.breath_volume_ml = -1500.0; }},
      {"volume inf", [](BreathFrame& f) { f.breath_volume_ml = kInf; }},
      {"volume NaN", [](BreathFrame& f) { f.breath_volume_ml = kNaN; }},
      {"volume huge", [&](BreathFrame& f) { f.breath_volume_ml = huge; }},
      {"temperature NaN", [](BreathFrame& f) { f.temperature_c = kNaN; }},
      {"temperature inf", [](BreathFrame& f) { f.temperature_c = kInf; }},
      {"temperature -inf", [](BreathFrame& f) { f.temperature_c = -kInf; }},
      {"temperature absolute zero", [](BreathFrame& f) { f.temperature_c = -273.15; }},
      {"temperature below absolute zero", [](BreathFrame& f) { f.temperature_c = -300.0; }},
      {"temperature at Magnus pole", [](BreathFrame& f) { f.temperature_c = -237.3; }},
      {"pressure NaN", [](BreathFrame& f) { f.ambient_pressure_hpa = kNaN; }},
      {"pressure inf", [](BreathFrame& f) { f.ambient_pressure_hpa = kInf; }},
      {"pressure huge", [&](BreathFrame& f) { f.ambient_pressure_hpa = huge; }},
      {"device VE inf", [](BreathFrame& f) { f.device_ve_l_min = kInf; }},
      {"device VO2 huge", [&](BreathFrame& f) { f.device_vo2_ml_min = huge; }},
      {"device VO2 tiny", [&](BreathFrame& f) { f.device_vo2_ml_min = tiny; }},
      {"device VO2 negative", [](BreathFrame& f) { f.device_vo2_ml_min = -100.0; }},
  };
  for (auto model : {MetabolicModel::Calibre, MetabolicModel::Kvx1, MetabolicModel::DeviceTrusted}) {
    for (const auto& c : cases) {
      // Starting from the device frame lets one case list serve all three models, since the
      // device-trusted one needs its gases present.
      BreathFrame f = device_frame();
      c.edit(f);
      const auto g = gas_exchange(model, f);
      // Huge, tiny and negative device values are still finite, so they count as present and must
      // give a result.
      ASSERT_TRUE(g.has_value()) << c.name;
      for (double v : derived(*g)) {
        EXPECT_TRUE(std::isfinite(v)) << model_id(model) << ", " << c.name;
      }
      EXPECT_GE(g->stpd_factor, 0.0) << c.name;
      EXPECT_GE(g->respiratory_rate, 0.0) << c.name;
      // Also fails if both are NaN, as NaN never equals itself.
      EXPECT_EQ(g->rer, g->nrer) << c.name;
    }
  }
}

// At or below absolute zero the volume conversion means nothing. With an
// absurd pressure the plain quotient would turn negative (-1e6 °C, 1e12 hPa)
// or 0/0 (-273.15 °C); the factor is 0 instead.
TEST(GasExchange, TemperatureAtOrBelowAbsoluteZeroGivesZeroFactor) {
  struct Case {
    double t, p;
  };
  // At -1e6 °C the vapour pressure is about 1.9e8 hPa, below the given 1e12, so a positive
  // pressure is divided by a negative temperature. At -300 °C both are negative and the quotient
  // would be positive, so clamping negative results alone would not be enough: the temperature
  // itself has to be tested.
  for (const auto& c : {Case{-273.15, 1013.0}, Case{-1e6, 1e12}, Case{-300.0, 1013.0}}) {
    BreathFrame f = typical_frame();
    f.temperature_c = c.t;
    f.ambient_pressure_hpa = c.p;
    const auto g = gas_exchange(MetabolicModel::Calibre, f);
    EXPECT_EQ(g->stpd_factor, 0.0) << c.t;
    // -0.0 compares equal to 0.0, so the sign needs a test of its own.
    EXPECT_FALSE(std::signbit(g->stpd_factor)) << c.t;
    EXPECT_EQ(g->volume_stpd_ml, 0.0) << c.t;
    EXPECT_EQ(g->ve_stpd, 0.0) << c.t;
  }
}

}  // namespace
}  // namespace ventalora::calc
