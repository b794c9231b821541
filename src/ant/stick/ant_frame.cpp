/*
 * Builds outgoing frames and finds the first frame in a block of received bytes. decode checks
 * that the frame is complete and leaves the split of channel and data to message_of. No bytes are
 * kept between calls, so a frame cannot continue in the next block.
 */
#include "ant/stick/ant_frame.h"

#include <algorithm>
#include <cassert>

namespace ventalora::ant::ant_frame {

namespace {
constexpr std::uint8_t kSync = 0xA4;
constexpr std::size_t kOverhead = 4;  // sync, length, id, checksum
}  // namespace

std::vector<std::uint8_t> encode(std::uint8_t msg_id, std::span<const std::uint8_t> payload) {
  assert(payload.size() <= 0xFF);
  std::vector<std::uint8_t> frame;
  frame.reserve(payload.size() + kOverhead);
  frame.push_back(kSync);
  frame.push_back(static_cast<std::uint8_t>(payload.size()));
  frame.push_back(msg_id);
  frame.insert(frame.end(), payload.begin(), payload.end());
  // Must come last: the sum is taken over the frame so far. For A4 01 4A 00 it is EF.
  frame.push_back(checksum(frame));
  return frame;
}

std::uint8_t checksum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum ^= b;
  return sum;
}

AntMessage message_of(std::uint8_t msg_id, std::span<const std::uint8_t> payload) {
  AntMessage msg;
  msg.msg_id = msg_id;
  // An empty payload has no channel byte to split off, so channel stays 0.
  if ((msg_id == kMsgBroadcastData || msg_id == kMsgChannelId) && !payload.empty()) {
    msg.channel = payload[0];
    payload = payload.subspan(1);
  }
  msg.data.assign(payload.begin(), payload.end());
  return msg;
}

std::optional<AntMessage> decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kOverhead) return std::nullopt;
  auto sync = std::find(bytes.begin(), bytes.end(), kSync);
  if (sync == bytes.end()) return std::nullopt;
  auto frame = bytes.subspan(static_cast<std::size_t>(sync - bytes.begin()));
  // Checked again because bytes before the sync no longer count; it makes frame[1] and frame[2]
  // valid.
  if (frame.size() < kOverhead) return std::nullopt;
  const std::size_t n = frame[1];
  // A length byte of 9 needs 13 bytes from the sync on.
  if (frame.size() < n + kOverhead) return std::nullopt;
  return message_of(frame[2], frame.subspan(3, n));
}

}  // namespace ventalora::ant::ant_frame
