// Any data on the common pages: only pages 80 to 82 are taken, a battery
// voltage stays below 16 V and every status is one of the six texts.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "ant/pages/common_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ventalora::ant::AntCommonPages pages;
  const std::span<const std::uint8_t> page(data, size);
  const bool taken = ventalora::ant::decode_common_page(page, pages);
  if (taken != (size > 0 && data[0] >= 80 && data[0] <= 82)) std::abort();
  if (pages.battery_voltage && !(*pages.battery_voltage >= 0.0 && *pages.battery_voltage < 16.0)) std::abort();
  if (pages.battery_status) {
    const std::string_view s = *pages.battery_status;
    if (s != "New" && s != "Good" && s != "Ok" && s != "Low" && s != "Critical" && s != "Unknown") std::abort();
  }
  if (pages.manufacturer_name && pages.manufacturer_name->empty()) std::abort();
  return 0;
}
