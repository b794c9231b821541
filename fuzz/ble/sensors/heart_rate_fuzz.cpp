// Any notification value decodes to a record or one of the three stated
// failures; the RR intervals never outnumber the bytes that could hold them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/sensors/heart_rate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> value(data, size);
  auto m = ventalora::ble::parse_heart_rate(value);
  if (!m) {
    if (m.error() != "Empty heart rate data" && m.error() != "Data too short for u8 HR value" &&
        m.error() != "Data too short for u16 HR value") {
      std::abort();
    }
    return 0;
  }
  if (m->rr_intervals_ms.size() * 2 + 2 > size) std::abort();
  for (double rr : m->rr_intervals_ms) {
    if (!std::isfinite(rr) || rr < 0 || rr >= 64000.0) std::abort();
  }
  if (m->contact_detected && (value[0] & 0x04) == 0) std::abort();
  return 0;
}
