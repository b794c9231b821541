#pragma once
// What the demo sources are given: where events go, the random seed, the
// demo device flags, and the recording the demo analyser stores its readings
// under (with the time seam).
#include <functional>

#include "demo/demo_devices.h"
#include "demo/xoshiro.h"
#include "json/event_sink.h"
#include "pipeline/live_cells.h"

namespace ventalora::demo {

struct DemoEnv {
  json::EventSinkPtr events;
  pipeline::RecordingTarget target;
  std::function<Seed()> seed = os_seed;  // called once per source
  DemoDevices* devices = &demo::devices();
};

}  // namespace ventalora::demo
