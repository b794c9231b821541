// Any status value gives a battery charge from the discharge curve or none,
// never a crash.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ble/calibre/calibre_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto percent = ventalora::ble::calibre::battery_percent(std::span<const std::uint8_t>(data, size));
  if (size < 2 && percent) std::abort();
  if (percent && !(*percent == 5 || (*percent % 10 == 0 && *percent >= 10 && *percent <= 100))) std::abort();
  return 0;
}
