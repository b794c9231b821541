#pragma once
// The demo analyser's breaths and the demo preview's values.
#include <cstdint>

#include "calc/breath_frame.h"
#include "demo/xoshiro.h"
#include "json/event_payloads.h"

namespace ventalora::demo {

// The exercise intensity after one more breath: at rest for the first
// minute of the live clock, then a ramp to full intensity over four
// minutes, followed with a lag (15 % of the gap per breath); 0 to 1.
double next_intensity(double intensity, std::int32_t seconds);

// One breath of number `n` at intensity `x` (clamped to 0..1); about 12
// breaths per minute of 700 ml at rest, 32 of 2500 ml at full intensity.
calc::BreathFrame synthesize_breath(Xoshiro256pp& rng, std::uint32_t n, double x);

// The preview values of tick `n` (counted from 1).
json::PreviewData synthesize_preview(Xoshiro256pp& rng, std::uint32_t n);

}  // namespace ventalora::demo
