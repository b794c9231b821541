#pragma once
// The owner of the ANT USB stick for the whole run. It finds and opens the
// stick, resets it and hands the device to its I/O thread (io_thread.h), which
// writes queued frames and delivers each message the stick reports to the queue
// registered for its ANT channel. Callers never touch the device: they queue
// frames with send() and register per-channel queues in channel_senders().
//
// Dropping the manager sets the stop flag and returns at once; the I/O thread
// ends at its next turn and is not joined. Log target: ventalora_lib::ant::manager.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ant/channel_senders.h"
#include "ant/io_thread.h"
#include "ant/unbounded_queue.h"
#include "ant/usb.h"

namespace ventalora::ant {

inline constexpr std::size_t kAntChannelCount = 8;

// The pause seam: the real one sleeps the calling thread.
using SleepFn = std::function<void(std::chrono::milliseconds)>;
void real_sleep(std::chrono::milliseconds duration);

class AntManager {
 public:
  // Opens the stick through libusb and starts the I/O thread. Blocks (USB I/O
  // and two 500 ms pauses). Errors: "No ANT+ USB dongle found", or a text that
  // begins "USB init failed: ", "Failed to enumerate USB: ", "Failed to open ANT+
  // dongle: ", "Failed to re-open: ", "Failed to claim: ", "ANT+ system reset failed: ".
  static std::expected<std::unique_ptr<AntManager>, std::string> create();
  // The same on a given USB backend and pause seam.
  static std::expected<std::unique_ptr<AntManager>, std::string> create(UsbBackend& usb,
                                                                         SleepFn sleep = real_sleep);

  ~AntManager();
  AntManager(const AntManager&) = delete;
  AntManager& operator=(const AntManager&) = delete;

  // Queues one complete frame for the I/O thread; never waits. Success means
  // queued, not written. Fails with "ANT+ IO thread dead" once the thread ended.
  std::expected<void, std::string> send(std::span<const std::uint8_t> frame);

  // True while a channel is taken by a search or a stream; all false at first.
  // Not locked: the manager is only reached under its owner's lock.
  std::array<bool, kAntChannelCount>& channels_in_use() { return channels_in_use_; }
  const std::array<bool, kAntChannelCount>& channels_in_use() const { return channels_in_use_; }

  // Shared with the I/O thread.
  ChannelSenders& channel_senders() { return *channel_senders_; }

  // The manager's pause seam, for the pauses of channel set-up.
  void sleep(std::chrono::milliseconds duration) const { sleep_(duration); }

 private:
  AntManager(UnboundedSender<AntIoCommand> cmd_tx, std::shared_ptr<ChannelSenders> channel_senders,
             std::shared_ptr<std::atomic<bool>> stop, SleepFn sleep);

  UnboundedSender<AntIoCommand> cmd_tx_;
  std::array<bool, kAntChannelCount> channels_in_use_{};
  std::shared_ptr<ChannelSenders> channel_senders_;
  std::shared_ptr<std::atomic<bool>> stop_;
  SleepFn sleep_;
};

}  // namespace ventalora::ant
