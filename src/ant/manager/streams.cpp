// The heart-rate and power streams: a channel per stream, kept until the stick
// closes it, and a page decoder task per stream.
#include <utility>

#include <boost/asio/co_spawn.hpp>

#include "ant/manager/manager.h"
#include "ant/manager/stream_tasks.h"
#include "ant/stick/ant_frame.h"
#include "log/log.h"
#include "runtime/runtime.h"

namespace ventalora::ant {

namespace {

// While 64 updates wait unread, the decoder is suspended in send and its raw messages pile up in
// their own queue, which has no bound.
constexpr std::size_t kUpdateQueueSize = 64;
constexpr std::uint8_t kEvent = 0x01;               // a channel event, not a response
constexpr std::uint8_t kEventChannelClosed = 0x07;  // the stick closed the channel
constexpr std::uint8_t kResponseNoError = 0x00;

// Channel responses and events: data = channel, id answered (1: event), code.
bool is_open_confirmed(const AntMessage& m) {
  // In these messages data[0] is still the channel number, because message_of splits it off only
  // for Broadcast Data and Channel ID. The size check comes first, so a shorter message is neither
  // a confirmation nor a close.
  return m.data.size() >= 3 && m.data[1] == kMsgOpenChannel && m.data[2] == kResponseNoError;
}
bool is_channel_closed(const AntMessage& m) {
  return m.data.size() >= 3 && m.data[1] == kEvent && m.data[2] == kEventChannelClosed;
}

// Shared body of both decoder tasks. Everything comes in by value, because the coroutine runs on
// after its caller has returned. The page decoder lives in the coroutine frame, so each stream
// starts with no remembered pages.
template <class Decoder, class Update>
boost::asio::awaitable<void> decode_stream(AntMessageReceiver messages, runtime::Sender<Update> updates,
                                           StreamChannelClaim claim) {
  Decoder decoder;
  bool opened = false;
  while (auto message = co_await messages.recv()) {
    if (message->msg_id == kMsgChannelEvent) {
      // On channel 3, data {3, 0x4B, 0} sets opened, and a later {3, 1, 7} ends the stream. The
      // same {3, 1, 7} arriving first is skipped.
      if (is_open_confirmed(*message)) opened = true;
      if (opened && is_channel_closed(*message)) {
        log::get(log::kAntManager)->info("ANT+ channel {} closed by the stick", claim.channel);
        claim.release();
        co_return;
      }
      continue;
    }
    if (message->msg_id != kMsgBroadcastData) continue;
    // The channel byte is already gone from data, so byte 0 is the page number the decoder
    // expects. Pages that only change decoder state give no update. A failed send is ignored on
    // purpose: the loop must keep reading to notice the close and free the channel.
    if (auto update = decoder.decode(message->data)) (void)co_await updates.send(std::move(*update));
  }
}

}  // namespace

void StreamChannelClaim::release() const {
  // The lock fails once the map is gone, and then there is nothing left to release.
  auto map = senders.lock();
  // The order matters: the slot is freed only if this very registration was removed. Freeing it on
  // a token mismatch would hand out a channel number that a newer stream is using.
  if (map && map->remove_if(channel, token) && slots) slots->free(channel);
}

boost::asio::awaitable<void> ant_hr_decoder(AntMessageReceiver messages, runtime::Sender<AntHrUpdate> updates,
                                            StreamChannelClaim claim) {
  // A plain function, not a coroutine: it moves its arguments straight into the frame of
  // decode_stream and returns that awaitable.
  return decode_stream<HrPageDecoder>(std::move(messages), std::move(updates), std::move(claim));
}

boost::asio::awaitable<void> ant_power_decoder(AntMessageReceiver messages,
                                               runtime::Sender<AntPowerUpdate> updates, StreamChannelClaim claim) {
  return decode_stream<PowerPageDecoder>(std::move(messages), std::move(updates), std::move(claim));
}

// Takes a slot, registers the queue and opens the channel, in that order. A failure can come only
// from the first step, so there is no registration to undo on the error path.
std::expected<std::pair<AntManager::StreamChannel, AntMessageReceiver>, std::string>
AntManager::open_stream_channel(std::uint16_t device_number, ChannelProfile profile, std::string_view kind) {
  auto channel = check_key_and_take_channel();
  if (!channel) return std::unexpected(channel.error());
  // The queue is registered before the channel is opened, so the stream sees
  // the stick's answers to its own set-up.
  auto [tx, rx] = runtime::unbounded_channel<AntMessage>();
  // The token tells this registration from a later one on the same channel number; both release
  // and still_streaming compare it.
  const std::uint64_t token = channel_senders_->insert(*channel, std::move(tx));
  open_channel(*channel, device_number, profile);
  log::get(log::kAntManager)->info("ANT+ {} stream on channel {} (device_id={})", kind, *channel, device_number);
  return std::pair{StreamChannel{*channel, token, device_number}, std::move(rx)};
}

template <class Update, class Decoder>
std::expected<runtime::Receiver<Update>, std::string> AntManager::start_stream(
    std::uint16_t device_number, ChannelProfile profile, std::string_view kind, Decoder decoder,
    const boost::asio::any_io_executor& executor, std::optional<StreamChannel>& stream) {
  auto opened = open_stream_channel(device_number, profile, kind);
  if (!opened) return std::unexpected(opened.error());
  // These names refer into opened, so the move below empties the queue held there.
  auto& [channel, messages] = *opened;
  auto [tx, rx] = runtime::channel<Update>(kUpdateQueueSize);
  // The claim takes the sender map as a weak pointer and the slots as a shared one, so the task
  // can return its slot without keeping its own message queue alive.
  runtime::spawn(executor, decoder(std::move(messages), std::move(tx),
                                   StreamChannelClaim{channel_senders_, slots_, channel.channel, channel.token}));
  // Recorded only after the channel was opened; a failed start leaves the previous record as it
  // was.
  stream = channel;
  return std::move(rx);
}

std::expected<runtime::Receiver<AntHrUpdate>, std::string> AntManager::start_hr_stream(
    std::uint16_t device_number, const boost::asio::any_io_executor& executor) {
  return start_stream<AntHrUpdate>(device_number, kHeartRateProfile, "HR", ant_hr_decoder, executor, hr_stream_);
}

std::expected<runtime::Receiver<AntPowerUpdate>, std::string> AntManager::start_power_stream(
    std::uint16_t device_number, const boost::asio::any_io_executor& executor) {
  return start_stream<AntPowerUpdate>(device_number, kBikePowerProfile, "power", ant_power_decoder, executor,
                                      power_stream_);
}

// False before the first start, after the stick's close has been handled by release, and once the
// channel number is registered under another token.
bool AntManager::still_streaming(const std::optional<StreamChannel>& stream) const {
  return stream && channel_senders_->holds(stream->channel, stream->token);
}

}  // namespace ventalora::ant
