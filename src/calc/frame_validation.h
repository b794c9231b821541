#pragma once
// Plausibility checks of a breath's measured values. validate_frame only
// reports; the breath loop decides what a failure means (dropped while
// recording, ignored while previewing).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "calc/breath_frame.h"

namespace ventalora::calc {

struct ValidationFailure {
  std::string field;    // a FRAME_LIMITS field name, or "gas_sum"
  std::string message;
  double value = 0.0;
  double min = 0.0;
  double max = 0.0;
};

// One measured field of BreathFrame and its allowed closed range.
struct FrameLimit {
  std::string_view field;
  double BreathFrame::*member;
  double min;
  double max;
};

// The fixed ranges, in the order their failures are reported.
inline constexpr std::array<FrameLimit, 10> FRAME_LIMITS{{
    {"breath_duration_s", &BreathFrame::breath_duration_s, 0.3, 150.0},
    {"oxygen_pct", &BreathFrame::oxygen_pct, 5.0, 22.0},
    {"carbon_dioxide_pct", &BreathFrame::carbon_dioxide_pct, 0.0, 10.0},
    {"breath_volume_ml", &BreathFrame::breath_volume_ml, 100.0, 8000.0},
    {"temperature_c", &BreathFrame::temperature_c, -50.0, 50.0},
    {"humidity_pct", &BreathFrame::humidity_pct, 0.0, 100.0},
    {"ambient_temperature_c", &BreathFrame::ambient_temperature_c, -50.0, 95.0},
    {"ambient_humidity_pct", &BreathFrame::ambient_humidity_pct, 0.0, 100.0},
    {"ambient_pressure_hpa", &BreathFrame::ambient_pressure_hpa, 0.0, 5000.0},
    {"ie_ratio", &BreathFrame::ie_ratio, 0.1, 10.0},
}};

// Highest plausible O2 + CO2 of expired gas, in percent.
inline constexpr double kMaxGasSumPct = 25.0;
// O2 of ambient air, in percent; expired gas cannot hold more.
inline constexpr double kAmbientO2Pct = 20.93;

// Every failed check: the ranges in table order, then the gas sum, then the
// ambient-oxygen rule. A value that is not a number fails no check (every
// comparison with it is false); an infinite one fails its range.
std::vector<ValidationFailure> validate_frame(const BreathFrame& frame);

// "{field}: {message} (value={value}, range=[{min}, {max}])".
std::string format_validation_failure(const ValidationFailure& failure);

}  // namespace ventalora::calc
