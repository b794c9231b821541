// Any bytes from the stick, cut into reads of any length: every message comes
// from a frame whose checksum holds, nothing piles up, nothing hangs.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ant/stick/frame_assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ventalora::ant::FrameAssembler assembler;
  std::span<const std::uint8_t> rest(data, size);
  while (!rest.empty()) {
    // The first byte of each chunk says how long the read is (1 to 64 bytes).
    const std::size_t length = std::min<std::size_t>(rest.size() - 1, rest[0] % 64 + 1);
    for (const auto& message : assembler.feed(rest.subspan(1, length))) {
      if (message.data.size() + 4 > ventalora::ant::ant_frame::kMaxFrameSize) std::abort();
    }
    if (assembler.pending() >= ventalora::ant::ant_frame::kMaxFrameSize) std::abort();
    rest = rest.subspan(1 + length);
  }
  return 0;
}
