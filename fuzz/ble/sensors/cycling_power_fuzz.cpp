// Any notification value decodes without reading past its end; the crank
// fields come in pairs and the cadence is left to the stream.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/sensors/cycling_power.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto m = ventalora::ble::parse_cycling_power(std::span<const std::uint8_t>(data, size));
  if (!m) {
    if (size >= 4) std::abort();
    return 0;
  }
  if (m->crank_revolutions.has_value() != m->last_crank_event_s.has_value()) std::abort();
  if (m->last_crank_event_s && (*m->last_crank_event_s < 0 || *m->last_crank_event_s >= 64.0)) std::abort();
  if (m->pedal_balance_pct && *m->pedal_balance_pct > 127.5) std::abort();
  if (m->cadence_rpm) std::abort();
  return 0;
}
