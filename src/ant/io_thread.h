#pragma once
// The ANT I/O thread: every USB transfer with the stick happens here, so frames
// reach the stick in the order they were queued.
//
// Each turn: stop when the stop flag is set; write every queued frame (a failed
// write is logged and dropped); read up to 64 bytes with a 100 ms time-out and
// deliver the decoded message to its channel's queue. A read failure other than
// a time-out with no bytes ends the thread for good.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ant/channel_senders.h"
#include "ant/unbounded_queue.h"
#include "ant/usb.h"

namespace ventalora::ant {

// A command for the I/O thread. There is one kind, a write: one complete frame
// for the OUT endpoint.
struct AntIoCommand {
  std::vector<std::uint8_t> write;
};

struct AntIoThreadArgs {
  UnboundedReceiver<AntIoCommand> commands;
  std::unique_ptr<UsbHandle> handle;  // interface 0 claimed
  std::uint8_t out_endpoint = 0x01;
  std::uint8_t in_endpoint = 0x81;
  std::shared_ptr<ChannelSenders> channel_senders;
  std::shared_ptr<std::atomic<bool>> stop;
};

// Runs until stopped or a read fails, then releases interface 0, drops the
// command queue (so send() fails from then on), closes the device and logs
// "ANT+ IO thread stopped".
void ant_io_thread(AntIoThreadArgs args);

}  // namespace ventalora::ant
