// A VO2 Master gas exchange record of any length and content decodes to a
// value inside its accepted ranges or to a stated reason; only 16 bytes
// can give a value.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/vo2master/vo2master_records.h"

using namespace ventalora::ble;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = decode_gas_exchange(std::span<const std::uint8_t>(data, size));
  if (!decoded) {
    const bool length = decoded.error() == Vo2MasterRecordError::gas_exchange_length;
    if (length != (size != 16)) std::abort();
    if (!length && decoded.error() != Vo2MasterRecordError::gas_exchange_range) std::abort();
    return 0;
  }
  if (size != 16) std::abort();
  const Vo2MasterGasExchange& g = *decoded;
  if (!(g.feo2_pct > 0 && g.feo2_pct < 21 && g.feco2_pct > 0 && g.feco2_pct < 21)) std::abort();
  if (!(g.vo2_ml_min > 0 && g.vo2_ml_min < 10000 && g.vco2_ml_min > 0 && g.vco2_ml_min < 10000)) std::abort();
  return 0;
}
