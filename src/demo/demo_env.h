#pragma once
// What the demo sources are given: where events go, the time seam, the
// random seed, the demo device flags, and the session cells the demo
// analyser stores its readings under.
#include <functional>
#include <memory>
#include <string>

#include "demo/demo_devices.h"
#include "demo/xoshiro.h"
#include "json/event_sink.h"
#include "pipeline/live_cells.h"
#include "runtime/clock.h"

namespace ventalora::demo {

struct DemoEnv {
  json::EventSinkPtr events;
  std::shared_ptr<runtime::Clock> clock;
  std::function<Seed()> seed = os_seed;  // called once per source
  DemoDevices* devices = &demo::devices();
  std::string db_path;
  pipeline::RecordingFlag recording;
  pipeline::SessionIdCell current_session_id;
  pipeline::LiveClockCell live_clock;
};

}  // namespace ventalora::demo
