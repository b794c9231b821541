#pragma once
// The owner of the ANT USB stick for the whole run. It finds and opens the
// stick, resets it and hands the device to its I/O thread (stick/io_thread.h),
// which writes queued frames and delivers each message the stick reports to the
// queue registered for its ANT channel. Callers never touch the device: they queue
// frames with send() and register per-channel queues in channel_senders().
//
// On top of that: receive channels (channels.cpp), the device search
// (search.cpp) and the heart-rate and power streams (streams.cpp). Every
// operation is called under the lock of the manager's owner, on a thread that
// may block (their pauses are real sleeps).
//
// Dropping the manager asks the I/O thread to stop and waits a bounded time for
// it to end, so the thread is not left using the device or the logger while
// the process tears down. Log target: ventalora_lib::ant::manager.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "ant/manager/device_info.h"
#include "ant/pages/hr_pages.h"
#include "ant/pages/power_pages.h"
#include "ant/stick/channel_senders.h"
#include "ant/stick/channel_slots.h"
#include "ant/stick/io_thread.h"
#include "ant/stick/network_key.h"
#include "ant/stick/usb.h"
#include "runtime/channel.h"
#include "runtime/stop.h"

namespace ventalora::ant {

// The pause and clock seams: the real ones sleep the calling thread and read
// the steady clock.
using SleepFn = std::function<void(std::chrono::milliseconds)>;
using NowFn = std::function<std::chrono::steady_clock::time_point()>;
void real_sleep(std::chrono::milliseconds duration);

struct AntManagerOptions {
  SleepFn sleep = real_sleep;
  NowFn now = [] { return std::chrono::steady_clock::now(); };
  // None: every search and stream start fails with kNoNetworkKeyError.
  std::optional<NetworkKey> network_key = build_network_key();
  // How long dropping the manager waits for the I/O thread to end.
  std::chrono::milliseconds stop_wait{1500};
};

// The channel profiles of the ANT+ devices this program receives.
struct ChannelProfile {
  std::uint8_t device_type = 0;
  std::uint16_t period = 0;  // 1/32768 s
};
inline constexpr ChannelProfile kHeartRateProfile{kAntHeartRateType, 8070};
inline constexpr ChannelProfile kBikePowerProfile{kAntBikePowerType, 8182};

// What a connect asks for: the kinds, the device number of each (0: any
// device of the kind) and the caller's number for the attempt (0: none).
struct AntConnectRequest {
  bool want_power = false;
  bool want_hr = false;
  std::uint16_t power_device = 0;
  std::uint16_t hr_device = 0;
  std::uint64_t attempt = 0;
};

inline constexpr std::string_view kConnectCancelledError = "ANT+ connect cancelled";
// What send(), a search and a connect answer once the I/O thread has ended.
inline constexpr std::string_view kIoThreadDeadError = "ANT+ IO thread dead";

enum class AntStreamKind { power, heart_rate };

// The update queues of the streams a connect started.
struct AntStreams {
  std::optional<runtime::Receiver<AntPowerUpdate>> power;
  std::optional<runtime::Receiver<AntHrUpdate>> heart_rate;
};

class AntManager {
 public:
  // Opens the stick through libusb and starts the I/O thread. Blocks (USB I/O
  // and two 500 ms pauses). Errors: "No ANT+ USB dongle found", or a text that
  // begins "USB init failed: ", "Failed to enumerate USB: ", "Failed to open ANT+
  // dongle: ", "Failed to re-open: ", "Failed to claim: ", "ANT+ system reset failed: ".
  static std::expected<std::unique_ptr<AntManager>, std::string> create();
  // The same on a given USB backend and seams.
  static std::expected<std::unique_ptr<AntManager>, std::string> create(UsbBackend& usb,
                                                                         AntManagerOptions options = {});

  ~AntManager();
  AntManager(const AntManager&) = delete;
  AntManager& operator=(const AntManager&) = delete;

  // Queues one complete frame for the I/O thread; never waits. Success means
  // queued, not written. Fails with "ANT+ IO thread dead" once the thread ended.
  std::expected<void, std::string> send(std::span<const std::uint8_t> frame);

  // False once the I/O thread has ended (the stick was pulled out, a read
  // failed). Every channel's queue has ended with it, and with them the
  // streams; searches and connects fail with kIoThreadDeadError.
  bool io_thread_running() const { return !cmd_tx_.is_closed(); }

  // True while a channel is taken by a search or a stream; all false at first.
  std::array<bool, kAntChannelCount> channels_in_use() const { return slots_->in_use(); }
  // Takes the lowest free channel ("No free ANT+ channels" when none is).
  std::expected<std::uint8_t, std::string> take_channel();

  // Shared with the I/O thread and the streams.
  ChannelSenders& channel_senders() { return *channel_senders_; }

  // Configures and opens channel `channel` as an ANT+ receive channel: seven
  // frames, 30 ms apart. A dead I/O thread or a refusal of the stick is not
  // seen here: the channel then simply receives nothing. Without a network
  // key nothing is sent. The slot must have been taken.
  void open_channel(std::uint8_t channel, std::uint16_t device_number, ChannelProfile profile);
  // Frees the slot, queues Close Channel, waits 50 ms and drops the channel's
  // queue sender.
  void close_channel(std::uint8_t channel);

  // Searches `seconds` whole seconds for heart-rate monitors and power meters.
  std::expected<std::vector<AntDeviceInfo>, std::string> scan(std::uint64_t seconds);

  // Opens a channel for a heart-rate monitor or a power meter (device number 0:
  // any) and starts its page decoder on `executor`; the receiver gets the
  // decoded updates (at most 64 waiting). The stream ends when the stick closes
  // the channel (its slot is freed then) or the manager is gone.
  std::expected<runtime::Receiver<AntHrUpdate>, std::string> start_hr_stream(
      std::uint16_t device_number, const boost::asio::any_io_executor& executor);
  std::expected<runtime::Receiver<AntPowerUpdate>, std::string> start_power_stream(
      std::uint16_t device_number, const boost::asio::any_io_executor& executor);

  // Starts a stream for each kind asked for, bound to the device number of
  // the request, or any device of the kind for 0. A kind that already streams
  // is kept when the request asks for any device (0) or for the number its
  // stream was bound to; otherwise (replaced_by) its stream is closed and a
  // new one started. When the second start fails, the first one is closed
  // again and the error returned. A request with an attempt number (not 0)
  // can be cancelled: it fails with kConnectCancelledError when its cancel
  // came first.
  std::expected<AntStreams, std::string> connect(const AntConnectRequest& request,
                                                 const boost::asio::any_io_executor& executor);
  std::expected<AntStreams, std::string> connect(bool want_power, bool want_hr,
                                                 const boost::asio::any_io_executor& executor) {
    return connect(AntConnectRequest{want_power, want_hr}, executor);
  }
  // Cancels connect attempt `attempt` (not 0): the streams it started are
  // closed again; when it has not run yet, it will start nothing. The last few
  // cancels of attempts not yet seen are kept.
  void cancel_connect(std::uint64_t attempt);

  // The kinds whose running stream `request` would close for a stream bound
  // to another device; asking does not change anything.
  std::vector<AntStreamKind> replaced_by(const AntConnectRequest& request) const;

  // Closes the running stream of the kind (its channel; its updates end);
  // nothing when none runs.
  void close_stream(AntStreamKind kind);

  void sleep(std::chrono::milliseconds duration) const { options_.sleep(duration); }

 private:
  // A stream's claim on its channel: the channel number, the token of its
  // queue's registration and the device number the channel was bound to.
  struct StreamChannel {
    std::uint8_t channel = 0;
    std::uint64_t token = 0;
    std::uint16_t device_number = 0;
  };

  AntManager(AntIoCommandSender cmd_tx, std::shared_ptr<ChannelSenders> channel_senders, runtime::StopSource stop,
             std::shared_ptr<IoThreadEnd> end, AntManagerOptions options);

  std::expected<std::uint8_t, std::string> check_key_and_take_channel();
  // Takes a slot, registers the queue and opens the channel; the caller starts its decoder.
  std::expected<std::pair<StreamChannel, AntMessageReceiver>, std::string> open_stream_channel(
      std::uint16_t device_number, ChannelProfile profile, std::string_view kind);
  // Opens the channel and starts `decoder` on it; `stream` remembers the channel.
  template <class Update, class Decoder>
  std::expected<runtime::Receiver<Update>, std::string> start_stream(std::uint16_t device_number,
                                                                     ChannelProfile profile, std::string_view kind,
                                                                     Decoder decoder,
                                                                     const boost::asio::any_io_executor& executor,
                                                                     std::optional<StreamChannel>& stream);
  bool still_streaming(const std::optional<StreamChannel>& stream) const;

  AntIoCommandSender cmd_tx_;
  std::shared_ptr<ChannelSlots> slots_ = std::make_shared<ChannelSlots>();
  std::shared_ptr<ChannelSenders> channel_senders_;
  runtime::StopSource stop_;  // of the I/O thread
  std::shared_ptr<IoThreadEnd> end_;
  AntManagerOptions options_;
  std::optional<StreamChannel> hr_stream_;
  std::optional<StreamChannel> power_stream_;
  // The streams the last cancellable connect started, and the cancels that
  // came before their attempt ran (oldest first).
  struct AttemptStreams {
    std::uint64_t attempt = 0;
    std::optional<StreamChannel> power, hr;
  };
  std::optional<AttemptStreams> last_attempt_;
  std::deque<std::uint64_t> early_cancels_;
};

}  // namespace ventalora::ant
