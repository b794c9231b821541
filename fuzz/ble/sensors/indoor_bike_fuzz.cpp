// Any notification value decodes to a power that is really there (never the
// not-available mark) or to a stated failure; nothing but power and cadence
// is filled.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "ble/sensors/indoor_bike.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto m = ventalora::ble::parse_indoor_bike_data(std::span<const std::uint8_t>(data, size));
  if (!m) {
    const std::string_view e = m.error();
    if (!e.starts_with("Indoor Bike Data too short: ") && !e.starts_with("Indoor Bike Data truncated: ") &&
        !e.starts_with("Indoor Bike Data carries no usable power value")) {
      std::abort();
    }
    return 0;
  }
  if (m->instantaneous_power_w == 0x7FFF) std::abort();
  if (m->cadence_rpm && (*m->cadence_rpm < 0 || *m->cadence_rpm > 32767.0)) std::abort();
  if (m->pedal_balance_pct || m->accumulated_torque_nm || m->crank_revolutions || m->last_crank_event_s ||
      m->accumulated_energy_kj) {
    std::abort();
  }
  return 0;
}
