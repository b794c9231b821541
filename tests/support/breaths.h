#pragma once
// Breaths for the tests that run a live session.
#include <cstdint>

#include "calc/breath_frame.h"

namespace ventalora::testing {

// A plausible resting breath (passes validation, RER about 0.8).
inline calc::BreathFrame resting_breath(std::uint32_t n) {
  calc::BreathFrame f;
  f.breath_count = n;
  f.breath_duration_s = 5.0;
  f.oxygen_pct = 16.8;
  f.carbon_dioxide_pct = 3.6;
  f.breath_volume_ml = 800.0;
  f.temperature_c = 32.0;
  f.humidity_pct = 95.0;
  f.ie_ratio = 1.0;
  f.ambient_temperature_c = 22.0;
  f.ambient_humidity_pct = 50.0;
  f.ambient_pressure_hpa = 1013.0;
  return f;
}

}  // namespace ventalora::testing
