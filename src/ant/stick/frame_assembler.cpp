#include "ant/stick/frame_assembler.h"

#include <algorithm>

#include "log/log.h"

namespace ventalora::ant {

namespace {
constexpr std::uint8_t kSync = 0xA4;
constexpr std::size_t kOverhead = 4;  // sync, length, id, checksum
}  // namespace

std::vector<AntMessage> FrameAssembler::feed(std::span<const std::uint8_t> bytes) {
  std::vector<AntMessage> messages;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());

  std::size_t start = 0;  // everything before `start` is consumed
  for (;;) {
    auto sync = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(start), buffer_.end(), kSync);
    start = static_cast<std::size_t>(sync - buffer_.begin());
    const std::size_t available = buffer_.size() - start;
    if (available < 2) break;  // no sync byte, or its length byte has not come yet
    const std::size_t size = buffer_[start + 1] + kOverhead;
    if (size > ant_frame::kMaxFrameSize) {
      ++start;  // a sync byte that starts no frame we could receive
      continue;
    }
    if (available < size) break;  // the rest comes with a later read
    const auto frame = std::span<const std::uint8_t>(buffer_).subspan(start, size);
    if (ant_frame::checksum(frame.first(size - 1)) != frame.back()) {
      ++bad_checksums_;
      log::get(log::kAntManager)->debug("ANT+ frame with a wrong checksum dropped (id 0x{:02X}, {} bytes)",
                                        frame[2], size);
      ++start;
      continue;
    }
    messages.push_back(ant_frame::message_of(frame[2], frame.subspan(3, size - kOverhead)));
    start += size;
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
  return messages;
}

}  // namespace ventalora::ant
