// Receive channels on the stick: taking a slot, configuring and opening a
// channel, closing it again.
#include <array>

#include "ant/manager/manager.h"
#include "ant/stick/ant_frame.h"
#include "log/log.h"

namespace ventalora::ant {

namespace {

constexpr std::uint8_t kNetworkNumber = 0;
constexpr std::uint8_t kReceiveChannel = 0x00;
constexpr std::uint8_t kAnyTransmissionType = 0;
constexpr std::uint8_t kRfFrequency = 57;   // 2457 MHz
constexpr std::uint8_t kSearchTimeout = 4;  // in 2.5 s units: 10 s
constexpr std::chrono::milliseconds kPauseAfterConfig{30};
constexpr std::chrono::milliseconds kPauseAfterClose{50};

// Two-byte values go to the stick low byte first: the period 8070 is 0x1F86, so low() gives 0x86
// and high() gives 0x1F.
std::uint8_t low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
std::uint8_t high(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }

}  // namespace

std::expected<std::uint8_t, std::string> AntManager::take_channel() {
  if (auto channel = slots_->take()) return *channel;
  return std::unexpected(std::string("No free ANT+ channels"));
}

std::expected<std::uint8_t, std::string> AntManager::check_key_and_take_channel() {
  // The key is checked before a slot is taken, so a missing key cannot leave a slot occupied.
  if (!options_.network_key) return std::unexpected(std::string(kNoNetworkKeyError));
  return take_channel();
}

void AntManager::open_channel(std::uint8_t channel, std::uint16_t device_number, ChannelProfile profile) {
  if (!options_.network_key) return;
  const NetworkKey& key = *options_.network_key;
  // Byte 0 is the network number and the key follows from byte 1, so there is room for a key of at
  // most 8 bytes.
  std::array<std::uint8_t, 9> key_payload{kNetworkNumber};
  std::copy(key.begin(), key.end(), key_payload.begin() + 1);

  const std::uint8_t assign[] = {channel, kReceiveChannel, kNetworkNumber};
  const std::uint8_t id[] = {channel, low(device_number), high(device_number), profile.device_type,
                             kAnyTransmissionType};
  const std::uint8_t period[] = {channel, low(profile.period), high(profile.period)};
  const std::uint8_t frequency[] = {channel, kRfFrequency};
  const std::uint8_t timeout[] = {channel, kSearchTimeout};
  const std::uint8_t open[] = {channel};
  // The order matters: a channel has to be assigned before its id, period, frequency and time-out
  // can be set, and it is opened last. The spans point into the local arrays above, which stay
  // alive until the loop ends.
  const std::pair<std::uint8_t, std::span<const std::uint8_t>> steps[] = {
      {kMsgSetNetworkKey, key_payload},   {kMsgAssignChannel, assign},
      {kMsgChannelId, id},                {kMsgChannelPeriod, period},
      {kMsgChannelRfFrequency, frequency}, {kMsgChannelSearchTimeout, timeout},
      {kMsgOpenChannel, open},
  };
  for (const auto& [msg_id, payload] : steps) {
    (void)send(ant_frame::encode(msg_id, payload));  // a dead thread: the channel receives nothing
    // The pause also follows the last frame, so the whole call blocks its thread for about 7 x 30
    // = 210 ms.
    sleep(kPauseAfterConfig);
  }
}

void AntManager::close_channel(std::uint8_t channel) {
  slots_->free(channel);
  const std::uint8_t payload[] = {channel};
  (void)send(ant_frame::encode(kMsgCloseChannel, payload));
  sleep(kPauseAfterClose);
  // The sender stays registered during the pause, so messages that arrive while the channel closes
  // still reach its queue.
  channel_senders_->remove(channel);
}

}  // namespace ventalora::ant
