// A VO2 Master environment record of any length and content decodes to a
// value inside its accepted ranges or to a stated reason; only 10 bytes
// can give a value.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/vo2master/vo2master_records.h"

using namespace ventalora::ble;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = decode_environment(std::span<const std::uint8_t>(data, size));
  if (!decoded) {
    const bool length = decoded.error() == Vo2MasterRecordError::environment_length;
    if (length != (size != 10)) std::abort();
    if (!length && decoded.error() != Vo2MasterRecordError::environment_range) std::abort();
    return 0;
  }
  if (size != 10) std::abort();
  const Vo2MasterEnvironment& e = *decoded;
  if (!(e.pressure_hpa > 0 && e.pressure_hpa < 1200)) std::abort();
  if (!(e.temperature_c > -25 && e.temperature_c < 85 && e.humidity_pct <= 100)) std::abort();
  return 0;
}
