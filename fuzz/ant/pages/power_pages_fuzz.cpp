// Any sequence of pages from a power channel: updates only from full
// power-only pages, pedal power within 0 to 127.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ant/pages/power_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ventalora::ant::PowerPageDecoder decoder;
  std::span<const std::uint8_t> rest(data, size);
  while (!rest.empty()) {
    const std::size_t length = std::min<std::size_t>(rest.size() - 1, rest[0] % 10);
    const auto page = rest.subspan(1, length);
    if (auto update = decoder.decode(page)) {
      if (page.size() < 8 || page[0] != 0x10) std::abort();
      if (update->pedal_power_pct && *update->pedal_power_pct > 127) std::abort();
    }
    rest = rest.subspan(1 + length);
  }
  return 0;
}
