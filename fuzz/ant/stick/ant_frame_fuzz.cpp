// Any USB read gives a message or nothing; a message never carries more
// bytes than the read held.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ant/stick/ant_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = ventalora::ant::ant_frame::decode(std::span<const std::uint8_t>(data, size));
  if (message && message->data.size() + 4 > size) std::abort();
  return 0;
}
