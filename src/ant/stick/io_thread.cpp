#include "ant/stick/io_thread.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "ant/stick/ant_frame.h"
#include "ant/stick/frame_assembler.h"
#include "log/log.h"

namespace ventalora::ant {

namespace {

constexpr int kInterface = 0;
constexpr std::chrono::milliseconds kWriteTimeout{2000};
constexpr std::chrono::milliseconds kReadTimeout{100};
constexpr std::size_t kReadSize = 64;

// Writes every queued frame. An empty queue ends the drain, and so does one
// that is closed (a stop request ends the thread, not this).
void drain_commands(AntIoThreadArgs& args, spdlog::logger& log) {
  while (auto command = args.commands.try_recv()) {
    if (auto written = args.handle->bulk_write(args.out_endpoint, command->write, kWriteTimeout); !written) {
      log.error("ANT+ write failed: {}", usb_error_text(written.error()));
    }
  }
}

// Channel responses and events name their channel in payload byte 0.
void route(const ChannelSenders& senders, const AntMessage& message) {
  if (message.msg_id == kMsgChannelEvent && !message.data.empty()) {
    senders.deliver_to(message.data[0], message);
  } else {
    senders.deliver(message);
  }
}

}  // namespace

void ant_io_thread(AntIoThreadArgs args) {
  auto log = log::get(log::kAntManager);
  log->info("ANT+ IO thread started");

  std::array<std::uint8_t, kReadSize> buffer{};
  FrameAssembler assembler;
  while (!args.stop.stop_requested()) {
    drain_commands(args, *log);
    auto read = args.handle->bulk_read(args.in_endpoint, buffer, kReadTimeout);
    if (!read) {
      if (read.error() == UsbError::timeout) continue;
      log->error("ANT+ IO read error: {}", usb_error_text(read.error()));
      break;
    }
    const std::size_t received = std::min(*read, buffer.size());
    for (const auto& message : assembler.feed(std::span(buffer).first(received))) {
      route(*args.channel_senders, message);
    }
  }

  (void)args.handle->release_interface(kInterface);
  // The queue's end goes first, so a send() racing with the end fails rather
  // than queueing a frame nobody will write.
  { auto dropped = std::move(args.commands); }
  // Nothing more will arrive on any channel: every channel's queue ends, so
  // each stream's decoder and forwarder learn that the stick is gone. (By
  // now send() fails, so whoever hears of the end sees the thread ended.)
  args.channel_senders->clear();
  args.channel_senders.reset();
  args.handle.reset();  // closes the device
  log->info("ANT+ IO thread stopped");
  if (args.end) args.end->mark();
}

}  // namespace ventalora::ant
