#pragma once
// ANT serial message frames, both directions over the stick's bulk endpoints:
//
//   offset 0      sync 0xA4
//   offset 1      N, the payload length (id and checksum not counted)
//   offset 2      message id
//   offset 3      N payload bytes, multi-byte numbers little-endian
//   offset 3 + N  checksum: XOR of every preceding byte, sync included
//
// Example: Reset System is A4 01 4A 00 EF.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ventalora::ant {

// Message ids this program sends or reads.
inline constexpr std::uint8_t kMsgResetSystem = 0x4A;
inline constexpr std::uint8_t kMsgSetNetworkKey = 0x46;
inline constexpr std::uint8_t kMsgAssignChannel = 0x42;
inline constexpr std::uint8_t kMsgChannelId = 0x51;
inline constexpr std::uint8_t kMsgChannelPeriod = 0x43;
inline constexpr std::uint8_t kMsgChannelRfFrequency = 0x45;
inline constexpr std::uint8_t kMsgChannelSearchTimeout = 0x44;
inline constexpr std::uint8_t kMsgOpenChannel = 0x4B;
inline constexpr std::uint8_t kMsgCloseChannel = 0x4C;
inline constexpr std::uint8_t kMsgRequestMessage = 0x4D;
inline constexpr std::uint8_t kMsgBroadcastData = 0x4E;
// Channel responses and events: channel, the id answered (1 for an event), code.
inline constexpr std::uint8_t kMsgChannelEvent = 0x40;

// One decoded message. For Broadcast Data (0x4E) and Channel ID (0x51)
// `channel` is payload byte 0 and `data` the rest of the payload; for every
// other id `channel` is 0 and `data` the whole payload.
struct AntMessage {
  std::uint8_t msg_id = 0;
  std::uint8_t channel = 0;
  std::vector<std::uint8_t> data;

  bool operator==(const AntMessage&) const = default;
};

namespace ant_frame {

// The largest frame (sync to checksum) the stick sends in one USB read.
inline constexpr std::size_t kMaxFrameSize = 64;

// The complete frame for a message id and its payload. The length byte holds
// the payload length, so a payload must not exceed 255 bytes (ours are 1 to 9).
std::vector<std::uint8_t> encode(std::uint8_t msg_id, std::span<const std::uint8_t> payload);

// The message of the first frame in one USB read, or none. The first 0xA4 is
// taken as the frame start; a frame cut short there yields none (a later 0xA4 is
// not tried). The checksum is not verified; bytes after the first frame are ignored.
std::optional<AntMessage> decode(std::span<const std::uint8_t> bytes);

// The message of a frame's id and payload, the channel split off as above.
AntMessage message_of(std::uint8_t msg_id, std::span<const std::uint8_t> payload);

// XOR of every byte.
std::uint8_t checksum(std::span<const std::uint8_t> bytes);

}  // namespace ant_frame
}  // namespace ventalora::ant
