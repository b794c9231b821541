#pragma once
// The demo sources: each emits what its real device would, checks its
// ticket at the top of every tick and ends, logging its end, once the
// ticket is no longer current (the device was stopped, or restarted with a
// new source).
#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "demo/demo_devices.h"
#include "demo/demo_env.h"

namespace ventalora::demo {

// "hr-data" every second: heart rate from 72 by a random walk within 50..200.
boost::asio::awaitable<void> hr_stream(DemoEnv env, SourceTicket ticket);

// "power-data" every 250 ms: power from 150 W within 50..500, cadence from
// 85 rpm within 40..130, pedal balance around 50 %.
boost::asio::awaitable<void> power_stream(DemoEnv env, SourceTicket ticket);

// "breath-data" every 3 to 4 s, the first at once, computed with the Calibre
// model; each breath is stored while a recording with a session id runs.
boost::asio::awaitable<void> breath_stream(DemoEnv env, SourceTicket ticket);

// "preview-data" every 3 to 4 s while the analyser runs and this is the
// latest preview.
boost::asio::awaitable<void> preview_stream(DemoEnv env, SourceTicket analyser, std::uint64_t preview);

}  // namespace ventalora::demo
