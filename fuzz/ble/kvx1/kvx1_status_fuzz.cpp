// Any STATUS value decodes without a crash: a status exactly for 3 bytes or
// more, carrying no breath mode (that comes from BREATH frames).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/kvx1/kvx1_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto status = ventalora::ble::kvx1::parse_status(std::span<const std::uint8_t>(data, size));
  if (status.has_value() != (size >= 3)) std::abort();
  if (status && status->breath_mode) std::abort();
  if (status && status->sec_since_frc && (size < 6 || *status->sec_since_frc == 0xFFFF)) std::abort();
  return 0;
}
