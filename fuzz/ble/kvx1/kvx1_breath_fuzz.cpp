// Any BREATH value decodes to a frame or a rejection, never a crash: a frame
// exactly for 28 bytes or more without the sensor-error flag, its end-tidal
// pair set together or not at all, never the device's own VO2, VCO2 or VE.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/kvx1/kvx1_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> value(data, size);
  const auto frame = ventalora::ble::kvx1::parse_breath(value);
  const bool expect_frame = size >= 28 && (data[24] & 0x04) == 0;
  if (frame.has_value() != expect_frame) std::abort();
  if (!frame) {
    if (frame.error().empty()) std::abort();
    return 0;
  }
  if (frame->end_tidal_o2_pct.has_value() != frame->end_tidal_co2_pct.has_value()) std::abort();
  if (frame->device_vo2_ml_min || frame->device_vco2_ml_min || frame->device_ve_l_min) std::abort();
  if (!frame->inspired_volume_ml) std::abort();
  if (frame->device_rer && size < 30) std::abort();
  if (frame->end_tidal_o2_pct && size < 38) std::abort();
  return 0;
}
