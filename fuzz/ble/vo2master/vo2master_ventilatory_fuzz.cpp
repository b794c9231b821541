// A VO2 Master ventilatory record of any length and content decodes to a
// value inside its accepted ranges or to a stated reason; only 6 bytes
// can give a value.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/vo2master/vo2master_records.h"

using namespace ventalora::ble;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = decode_ventilatory(std::span<const std::uint8_t>(data, size));
  if (!decoded) {
    const bool length = decoded.error() == Vo2MasterRecordError::ventilatory_length;
    if (length != (size != 6)) std::abort();
    if (!length && decoded.error() != Vo2MasterRecordError::ventilatory_range) std::abort();
    return 0;
  }
  if (size != 6) std::abort();
  const Vo2MasterVentilatory& v = *decoded;
  if (!(v.respiratory_frequency > 0 && v.respiratory_frequency < 100)) std::abort();
  if (!(v.tidal_volume_l > 0 && v.tidal_volume_l < 10)) std::abort();
  if (!(v.minute_ventilation_l_min > 0 && v.minute_ventilation_l_min < 500)) std::abort();
  return 0;
}
