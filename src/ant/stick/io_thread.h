#pragma once
// The ANT I/O thread: every USB transfer with the stick happens here, so frames
// reach the stick in the order they were queued.
//
// Each turn: stop once a stop is requested; write every queued frame (a failed
// write is logged and dropped); read up to 64 bytes with a 100 ms time-out and
// deliver every complete message (frame_assembler.h) to its channel's queue. A
// read failure other than a time-out with no bytes ends the thread for good.
//
// Channel responses and events (0x40) go to the queue of the channel they
// name (payload byte 0), so a stream learns that the stick closed its channel.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <vector>

#include "ant/stick/channel_senders.h"
#include "ant/stick/usb.h"
#include "runtime/channel.h"
#include "runtime/stop.h"

namespace ventalora::ant {

// A command for the I/O thread. There is one kind, a write: one complete frame
// for the OUT endpoint.
struct AntIoCommand {
  std::vector<std::uint8_t> write;
};

// Set by the thread as its very last step, so its owner can wait for it.
class IoThreadEnd {
 public:
  void mark() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }
  // True when the thread ended within `timeout`.
  bool wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return ended_; });
  }
  bool ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

// The command queue: unbounded, so queueing a frame never waits. The thread
// polls it between its reads (try_recv), so a plain thread serves it.
using AntIoCommandSender = runtime::Sender<AntIoCommand>;
using AntIoCommandReceiver = runtime::Receiver<AntIoCommand>;

struct AntIoThreadArgs {
  AntIoCommandReceiver commands;
  std::unique_ptr<UsbHandle> handle;  // interface 0 claimed
  std::uint8_t out_endpoint = 0x01;
  std::uint8_t in_endpoint = 0x81;
  std::shared_ptr<ChannelSenders> channel_senders;
  runtime::StopToken stop;  // checked once per turn
  std::shared_ptr<IoThreadEnd> end;  // may be null
};

// Runs until stopped or a read fails, then releases interface 0, drops the
// command queue (so send() fails from then on), drops every channel's queue
// sender (so their receivers end), closes the device, logs "ANT+ IO thread
// stopped" and marks `end`.
void ant_io_thread(AntIoThreadArgs args);

}  // namespace ventalora::ant
