#pragma once
// The session state that the live commands and tasks share (the program
// keeps it in its AppState), with the devices, the time seam and the task
// registry.
#include <memory>
#include <optional>

#include "calc/metabolic_model.h"
#include "pipeline/breath_loop.h"
#include "pipeline/live_cells.h"
#include "pipeline/live_devices.h"
#include "pipeline/live_tasks.h"
#include "pipeline/sensor_hub.h"

namespace ventalora::pipeline {

// Lock order where two are held at once: current_session_id before
// live_clock. The recording flag is set last when a recording begins and
// cleared first when it ends.
struct LiveState {
  RecordingTarget target;
  std::shared_ptr<LiveDevices> devices;
  Shared<std::optional<calc::MetabolicModel>> metabolic_model;
  std::shared_ptr<LiveTasks> tasks;
  // Counts the starts of previews, so the breath loop of a preview that a
  // later one superseded does not report the analyser as gone when its
  // stream ends. Null: every breath loop reports the end of its stream.
  std::shared_ptr<PreviewTurn> preview_turn;
  // The heart rate, power and cadence every breath takes.
  std::shared_ptr<SensorHub> sensors = std::make_shared<SensorHub>();
};

}  // namespace ventalora::pipeline
