#pragma once
// The KVX-1's notification loop: one task per start of streaming. It reads
// the peripheral's notification stream and hands on what it decodes: raw
// samples without waiting (dropped when their channel is full or closed;
// counted when full),
// breaths with an awaited send, the sensor status into the shared cell. It
// ends when the stream ends, when a breath can no longer be delivered, or
// when the start that spawned it is superseded (its stop).
#include <boost/asio/awaitable.hpp>

#include "ble/driver/analyser_io.h"
#include "ble/driver/live_records.h"
#include "calc/breath_frame.h"
#include "ble/kvx1/kvx1_debug_log.h"
#include "ble/kvx1/kvx1_status.h"
#include "ble/link/link.h"
#include "runtime/async_mutex.h"
#include "runtime/channel.h"
#include "runtime/stop.h"

namespace ventalora::ble {

// The latest sensor status, written by the loop and read by commands.
using Kvx1StatusCell = runtime::Shared<std::optional<Kvx1SensorStatus>>;

struct Kvx1LoopParts {
  runtime::Receiver<Notification> stream;
  runtime::Sender<calc::BreathFrame> breath_tx;
  runtime::Sender<Kvx1RawSample> raw_tx;
  Kvx1StatusCell status;
  Kvx1DebugLog debug_log;
  runtime::StopToken stop;  // a later start, stop or disconnect ends the loop
  // Counts the raw samples dropped on a full channel (null: not counted).
  std::shared_ptr<RawDropCount> raw_dropped;
};

boost::asio::awaitable<void> kvx1_notification_loop(Kvx1LoopParts parts);

}  // namespace ventalora::ble
