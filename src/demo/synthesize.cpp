/*
 * Makes up plausible breaths and preview values from a random source and a breath or tick number.
 * next_intensity moves the effort level one step per call, and its result is meant to be passed on
 * as synthesize_breath's x. The functions keep no state, so the caller holds the intensity and the
 * generator; each uniform call advances that generator, so reordering the draws changes the values
 * a given seed yields.
 */
#include "demo/synthesize.h"

#include <algorithm>

namespace ventalora::demo {

double next_intensity(double intensity, std::int32_t seconds) {
  // At 180 seconds the target is (180 - 60) / 240 = 0.5; from intensity 0 the next value is 0.15 *
  // 0.5 = 0.075.
  const double target = seconds < 60 ? 0.0 : std::min((seconds - 60) / 240.0, 1.0);
  return std::clamp(intensity + 0.15 * (target - intensity), 0.0, 1.0);
}

calc::BreathFrame synthesize_breath(Xoshiro256pp& rng, std::uint32_t n, double x) {
  x = std::clamp(x, 0.0, 1.0);
  calc::BreathFrame f;
  // The divisor is breaths per minute and stays at 11.2 or more, so the division cannot meet zero.
  f.breath_duration_s = 60.0 / (12.0 + 20.0 * x + rng.uniform(-0.8, 0.8));
  f.oxygen_pct = 17.1 - 0.7 * x + rng.uniform(-0.05, 0.05);
  f.carbon_dioxide_pct = 3.3 + 1.25 * x + rng.uniform(-0.04, 0.04);
  f.breath_volume_ml = 700.0 + 1800.0 * x + rng.uniform(-40.0, 40.0);
  f.temperature_c = 32.0 + 3.0 * x + rng.uniform(-0.3, 0.3);
  f.humidity_pct = 95.0;
  f.ie_ratio = 1.0;
  f.ambient_temperature_c = 22.0 + rng.uniform(-0.5, 0.5);
  f.ambient_humidity_pct = 50.0;
  f.ambient_pressure_hpa = 1013.0 + rng.uniform(-2.0, 2.0);
  f.end_tidal_o2_pct = 15.9 - 1.1 * x + rng.uniform(-0.05, 0.05);
  f.end_tidal_co2_pct = 4.6 + x + rng.uniform(-0.04, 0.04);
  f.breath_count = n;
  return f;
}

json::PreviewData synthesize_preview(Xoshiro256pp& rng, std::uint32_t n) {
  json::PreviewData p;
  p.breath_count = n;
  p.oxygen_pct = 20.5 + rng.uniform(-0.2, 0.2);
  p.carbon_dioxide_pct = 0.4 + rng.uniform(-0.05, 0.05);
  p.breath_volume_ml = 600.0 + rng.uniform(-50.0, 50.0);
  p.breath_duration_s = 3.5 + rng.uniform(-0.5, 0.5);
  p.temperature_c = 30.0 + std::min(0.3 * n, 5.0);
  p.humidity_pct = 85.0 + rng.uniform(-3.0, 3.0);
  p.ambient_temperature_c = 22.0;
  p.ambient_pressure_hpa = 1013.0;
  p.rer = 0.85 + rng.uniform(-0.03, 0.03);
  p.vo2_ml_min = 300.0 + rng.uniform(-20.0, 20.0);
  // The temperature decides: 0.3 * n first exceeds 3 at n = 11.
  p.sensor_stable = p.temperature_c > 33.0 && n >= 8;
  return p;
}

}  // namespace ventalora::demo
