// The ANT+ device search: one channel per profile with device number 0 (any
// device of the type), a request for the identity of the device each channel
// locks on to, and after the search time both channels closed again. A stick
// that is gone fails the search.
#include <map>
#include <utility>

#include "ant/manager/manager.h"
#include "ant/pages/le_bytes.h"
#include "ant/stick/ant_frame.h"
#include "log/log.h"

namespace ventalora::ant {

namespace {

constexpr std::chrono::milliseconds kPollPause{50};

struct SearchChannel {
  std::uint8_t channel = 0;
  std::string_view type_name;  // "Power Meter" or "Heart Rate"
  AntMessageReceiver messages;
  bool identity_requested = false;
};

using Found = std::map<std::pair<std::uint8_t, std::uint16_t>, AntDeviceInfo>;  // (type, number)

}  // namespace

std::expected<std::vector<AntDeviceInfo>, std::string> AntManager::scan(std::uint64_t seconds) {
  auto log = log::get(log::kAntManager);
  if (!io_thread_running()) return std::unexpected(std::string(kIoThreadDeadError));
  auto power_channel = check_key_and_take_channel();
  if (!power_channel) return std::unexpected(power_channel.error());
  auto hr_channel = slots_->take();
  if (!hr_channel) {
    close_channel(*power_channel);
    return std::unexpected(std::string("No free channel"));
  }

  // The queues come first, so nothing the stick reports once a channel is
  // open is lost while the other channel is still being set up.
  auto [power_tx, power_rx] = runtime::unbounded_channel<AntMessage>();
  auto [hr_tx, hr_rx] = runtime::unbounded_channel<AntMessage>();
  channel_senders_->insert(*power_channel, std::move(power_tx));
  channel_senders_->insert(*hr_channel, std::move(hr_tx));

  open_channel(*power_channel, 0, kBikePowerProfile);
  log->info("ANT+ power scan on channel {}", *power_channel);
  open_channel(*hr_channel, 0, kHeartRateProfile);
  log->info("ANT+ HR scan on channel {}", *hr_channel);
  SearchChannel searches[] = {
      {*power_channel, ant_device_type_name(kAntBikePowerType), std::move(power_rx)},
      {*hr_channel, ant_device_type_name(kAntHeartRateType), std::move(hr_rx)},
  };

  log->info("ANT+ scanning for {} seconds...", seconds);
  const auto start = options_.now();
  Found found;
  auto elapsed_seconds = [&] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(options_.now() - start).count());
  };
  // A stick pulled out meanwhile ends the search at once: what it found is
  // no longer there.
  while (elapsed_seconds() < seconds && io_thread_running()) {
    for (auto& search : searches) {
      while (auto message = search.messages.try_recv()) {
        if (message->msg_id == kMsgBroadcastData && !search.identity_requested) {
          const std::uint8_t request[] = {search.channel, kMsgChannelId};
          (void)send(ant_frame::encode(kMsgRequestMessage, request));
          search.identity_requested = true;
        } else if (message->msg_id == kMsgChannelId && message->data.size() >= 4) {
          const auto& d = message->data;
          const std::uint16_t number = le16(d, 0);
          if (number == 0) continue;  // the stick has not found a device yet
          log->info("ANT+ scan found: {} (ID={})", search.type_name, number);
          found.insert_or_assign({d[2], number},
                                 AntDeviceInfo{number, d[2], std::string(search.type_name), d[3], std::nullopt});
        }
      }
    }
    sleep(kPollPause);
  }

  close_channel(*power_channel);
  close_channel(*hr_channel);
  if (!io_thread_running()) return std::unexpected(std::string(kIoThreadDeadError));

  std::vector<AntDeviceInfo> devices;
  devices.reserve(found.size());
  for (auto& [key, device] : found) devices.push_back(std::move(device));
  log->info("ANT+ scan complete: {} device(s) found", devices.size());
  return devices;
}

}  // namespace ventalora::ant
