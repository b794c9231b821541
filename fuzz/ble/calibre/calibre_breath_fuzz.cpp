// Any Calibre breath value decodes to a frame or a rejection, never a crash:
// a frame exactly for 34 bytes or more, with no optional field set and every
// value finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/calibre/calibre_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto frame = ventalora::ble::calibre::parse_breath(std::span<const std::uint8_t>(data, size));
  if (frame.has_value() != (size >= 34)) std::abort();
  if (!frame) return 0;
  const auto& f = *frame;
  if (f.device_vo2_ml_min || f.device_vco2_ml_min || f.device_ve_l_min || f.inspired_volume_ml || f.device_rer ||
      f.end_tidal_o2_pct || f.end_tidal_co2_pct) {
    std::abort();
  }
  for (double v : {f.breath_duration_s, f.oxygen_pct, f.carbon_dioxide_pct, f.breath_volume_ml, f.humidity_pct,
                   f.ie_ratio, f.ambient_humidity_pct, f.ambient_pressure_hpa}) {
    if (!std::isfinite(v)) std::abort();
  }
  return 0;
}
