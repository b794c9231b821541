// Any RAW value decodes without a crash: a sample exactly for 15 bytes or
// more, read from the first 15 only.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/kvx1/kvx1_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> value(data, size);
  const auto sample = ventalora::ble::kvx1::parse_raw(value);
  if (sample.has_value() != (size >= 15)) std::abort();
  if (!sample) return 0;
  const auto head = ventalora::ble::kvx1::parse_raw(value.first(15));
  if (!head || head->dev_t_ms != sample->dev_t_ms || head->breath_n != sample->breath_n) std::abort();
  if (sample->rer && *sample->rer == 0) std::abort();
  return 0;
}
