#pragma once
// Frames of the scripted stick: what it answers and what we expect written.
#include <chrono>
#include <cstdint>
#include <thread>
#include <initializer_list>
#include <vector>

#include "ant/stick/ant_frame.h"
#include "ant/support/fake_usb.h"

namespace ventalora::ant::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes frame(std::uint8_t id, std::initializer_list<std::uint8_t> payload) {
  const Bytes bytes(payload);
  return ant_frame::encode(id, bytes);
}
// Broadcast Data: one page on a channel.
inline Bytes page_frame(std::uint8_t channel, const Bytes& page) {
  Bytes payload{channel};
  payload.insert(payload.end(), page.begin(), page.end());
  return ant_frame::encode(kMsgBroadcastData, payload);
}
// The stick's answer to Open Channel, and its event when it closed a channel.
inline Bytes open_confirmed(std::uint8_t channel) { return frame(kMsgChannelEvent, {channel, kMsgOpenChannel, 0x00}); }
inline Bytes channel_closed(std::uint8_t channel) { return frame(kMsgChannelEvent, {channel, 0x01, 0x07}); }
// Channel ID response: device number, device type, transmission type.
inline Bytes channel_id(std::uint8_t channel, std::uint16_t number, std::uint8_t type, std::uint8_t transmission) {
  return frame(kMsgChannelId, {channel, static_cast<std::uint8_t>(number & 0xFF), static_cast<std::uint8_t>(number >> 8),
                               type, transmission});
}

// True when `bytes` is the frame of message `id` whose payload starts with `channel`.
inline bool is_frame(const std::vector<std::uint8_t>& bytes, std::uint8_t id) {
  return bytes.size() >= 4 && bytes[0] == 0xA4 && bytes[2] == id;
}

// The frames of message `id` written so far.
inline std::vector<Bytes> frames_with_id(FakeDevice& stick, std::uint8_t id) {
  std::vector<Bytes> frames;
  for (const auto& w : stick.writes()) {
    if (is_frame(w.bytes, id)) frames.push_back(w.bytes);
  }
  return frames;
}

// The frames of message `id` once at least `count` of them have been written
// (the I/O thread writes what was queued a moment later), or within `timeout`.
inline std::vector<Bytes> wait_frames(FakeDevice& stick, std::uint8_t id, std::size_t count,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto frames = frames_with_id(stick, id);
  while (frames.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    frames = frames_with_id(stick, id);
  }
  return frames;
}

}  // namespace ventalora::ant::testing
