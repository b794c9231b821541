/*
 * Checks the made-up breaths and preview values against the ranges they must keep. The generator
 * is seeded from the system, so the bounds have to hold for any draw and not just for one known
 * sequence.
 */
#include "demo/synthesize.h"

#include <gtest/gtest.h>

#include "calc/frame_validation.h"

namespace ventalora::demo {
namespace {

TEST(DemoBreaths, IntensityRestsForAMinuteThenRampsOverFourMinutes) {
  double at_rest = 0.0;
  for (int i = 0; i < 30; ++i) at_rest = next_intensity(at_rest, 30);
  EXPECT_EQ(at_rest, 0.0);
  // At 180 s the ramp stands at (180 - 60) / 240 = 0.5, and one step covers 0.15 of the gap from
  // 0, giving 0.075.
  EXPECT_DOUBLE_EQ(next_intensity(0.0, 180), 0.15 * 0.5);  // half way up the ramp
  double full = 0.0;
  // From 300 s on the target is 1; 40 steps leave 0.85^40 of the gap, about 0.0015.
  for (int i = 0; i < 40; ++i) full = next_intensity(full, 300);
  EXPECT_GT(full, 0.99);
  EXPECT_LE(full, 1.0);
}

TEST(DemoBreaths, BreathsAtRestAndFullIntensityArePlausible) {
  Xoshiro256pp rng(os_seed());
  for (int i = 0; i < 500; ++i) {
    const auto rest = synthesize_breath(rng, 7, 0.0);
    EXPECT_EQ(rest.breath_count, 7u);
    // 60 / duration is breaths per minute: 12 means about 5 s a breath.
    EXPECT_NEAR(60.0 / rest.breath_duration_s, 12.0, 0.8);
    EXPECT_NEAR(rest.breath_volume_ml, 700.0, 40.0);
    EXPECT_NEAR(rest.oxygen_pct, 17.1, 0.05);
    EXPECT_TRUE(calc::validate_frame(rest).empty());
    EXPECT_FALSE(rest.device_vo2_ml_min || rest.device_rer || rest.inspired_volume_ml);
    ASSERT_TRUE(rest.end_tidal_o2_pct && rest.end_tidal_co2_pct);

    const auto full = synthesize_breath(rng, 8, 1.7);  // clamped to 1
    EXPECT_NEAR(60.0 / full.breath_duration_s, 32.0, 0.8);
    EXPECT_NEAR(full.breath_volume_ml, 2500.0, 40.0);
    EXPECT_NEAR(full.carbon_dioxide_pct, 4.55, 0.04);
    EXPECT_TRUE(calc::validate_frame(full).empty());
  }
}

TEST(DemoPreview, SensorStableFromTheEleventhTick) {
  Xoshiro256pp rng(os_seed());
  for (std::uint32_t n = 1; n <= 14; ++n) {
    const auto p = synthesize_preview(rng, n);
    EXPECT_EQ(p.breath_count, n);
    EXPECT_EQ(p.sensor_stable, n >= 11) << n;
  }
  EXPECT_EQ(synthesize_preview(rng, 40).temperature_c, 35.0);
}

}  // namespace
}  // namespace ventalora::demo
