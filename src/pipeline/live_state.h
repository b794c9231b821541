#pragma once
// The session state that the live commands and tasks share (the program
// keeps it in its AppState), with the time seam and the task registry.
#include <memory>
#include <optional>
#include <string>

#include "ble/manager.h"
#include "calc/metabolic_model.h"
#include "pipeline/live_cells.h"
#include "pipeline/live_tasks.h"
#include "runtime/clock.h"

namespace ventalora::pipeline {

// Lock order where two are held at once: ble_manager before
// metabolic_model, current_session_id before live_clock. The recording flag
// is set last when a recording begins and cleared first when it ends.
struct LiveState {
  std::string db_path;
  Shared<ble::BleManager> ble_manager;
  SessionIdCell current_session_id;
  LiveClockCell live_clock;
  RecordingFlag recording;
  Shared<std::optional<calc::MetabolicModel>> metabolic_model;
  std::shared_ptr<runtime::Clock> clock;
  std::shared_ptr<LiveTasks> tasks;
};

// Which demo devices run, as begin_recording marks them in the session row.
struct DemoFlags {
  bool analyser = false;
  bool heart_rate = false;
  bool power = false;
};

}  // namespace ventalora::pipeline
