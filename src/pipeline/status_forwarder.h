#pragma once
// Forwards a connected VO2 Master's status to the interface
// ("vo2master-status") and, while recording, stores each change the driver
// reports as an analyser event of the session. One per VO2 Master
// connection; it ends when the status channel closes, after a last
// "vo2master-status" with null.
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ble/vo2master/vo2master_status.h"
#include "json/event_sink.h"
#include "pipeline/live_cells.h"
#include "pipeline/task_probe.h"
#include "runtime/channel.h"
#include "runtime/clock.h"

namespace ventalora::pipeline {

boost::asio::awaitable<void> vo2master_status_forwarder(json::EventSinkPtr events, RecordingTarget target,
                                                        runtime::Receiver<ble::Vo2MasterStatusUpdate> status_rx,
                                                        TaskProbe* probe = nullptr);

}  // namespace ventalora::pipeline
