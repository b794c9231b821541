#pragma once
// Breaths shared by the calc tests.
#include "calc/breath_frame.h"

namespace ventalora::calc::testing {

// A plausible resting-to-moderate breath: every value inside its range,
// O2 below ambient, O2 + CO2 = 20.5 %.
inline BreathFrame typical_frame() {
  BreathFrame f;
  f.breath_count = 7;
  f.breath_duration_s = 3.0;
  f.oxygen_pct = 16.0;
  f.carbon_dioxide_pct = 4.5;
  f.breath_volume_ml = 1500.0;
  f.temperature_c = 34.0;
  f.humidity_pct = 95.0;
  f.ie_ratio = 1.0;
  f.ambient_temperature_c = 22.0;
  f.ambient_humidity_pct = 45.0;
  f.ambient_pressure_hpa = 1013.0;
  return f;
}

}  // namespace ventalora::calc::testing
