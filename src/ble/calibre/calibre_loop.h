#pragma once
// The Calibre's notification loop: one task per start of live mode. Breaths
// go to the breath channel with an awaited send (a failed send ends the
// loop); battery readings to the battery channel (a failed send is ignored).
// It ends when the stream ends, a breath can no longer be delivered, or the
// start that spawned it is superseded.
#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "ble/driver/analyser_io.h"
#include "ble/link/link.h"
#include "calc/breath_frame.h"
#include "runtime/channel.h"
#include "runtime/stop.h"

namespace ventalora::ble {

struct CalibreLoopParts {
  runtime::Receiver<Notification> stream;
  runtime::Sender<calc::BreathFrame> breath_tx;
  runtime::Sender<std::uint8_t> battery_tx;
  runtime::StopToken stop;  // a later start, stop or disconnect ends the loop
};

boost::asio::awaitable<void> calibre_notification_loop(CalibreLoopParts parts);

}  // namespace ventalora::ble
