#pragma once
// What the demo sources are given: where events go, the random seed, the
// demo device flags, the sensor hub, and the recording the demo analyser
// stores its readings under (with the time seam).
#include <functional>

#include "demo/demo_devices.h"
#include "demo/xoshiro.h"
#include "json/event_sink.h"
#include "pipeline/live_cells.h"
#include "pipeline/sensor_hub.h"

namespace ventalora::demo {

struct DemoEnv {
  json::EventSinkPtr events;
  pipeline::RecordingTarget target;
  std::function<Seed()> seed = os_seed;  // called once per source
  DemoDevices* devices = &demo::devices();
  // Where the demo heart rate and power go, and where the demo analyser's
  // breaths take theirs from.
  std::shared_ptr<pipeline::SensorHub> sensors = std::make_shared<pipeline::SensorHub>();
};

}  // namespace ventalora::demo
