// Any sequence of pages from a heart-rate channel: a rate of 1 to 255 and an
// RR interval only inside its plausible range.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ant/pages/hr_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ventalora::ant::HrPageDecoder decoder;
  std::span<const std::uint8_t> rest(data, size);
  while (!rest.empty()) {
    const std::size_t length = std::min<std::size_t>(rest.size() - 1, rest[0] % 10);  // 0 to 9 bytes
    if (auto update = decoder.decode(rest.subspan(1, length))) {
      if (update->heart_rate_bpm == 0) std::abort();
      if (update->rr_interval_ms && !(*update->rr_interval_ms > 200.0 && *update->rr_interval_ms < 2000.0)) {
        std::abort();
      }
    }
    rest = rest.subspan(1 + length);
  }
  return 0;
}
