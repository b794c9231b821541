/*
 * Bundles parts of AppState into the structs that the pipeline and the demo sources take. Both
 * larger bundles build on recording_target, so live and demo recordings name the same database
 * path and session cells.
 */
#include "app/live/live_bridge.h"

#include <memory>

#include "app/live/device_managers.h"

namespace ventalora::app {

pipeline::RecordingTarget recording_target(const AppState& state) {
  return {state.db_path, state.recording, state.current_session_id, state.live_clock, state.clock, state.store_failures};
}

pipeline::LiveState live_state(const AppState& state) {
  // Each call makes a new DeviceManagers over the state's Bluetooth manager and hub.
  return {recording_target(state),
          std::make_shared<DeviceManagers>(state.ble_manager, &demo::devices(), state.sensors),
          state.metabolic_model,
          state.live_tasks,
          state.preview_turn,
          state.sensors};
}

demo::DemoEnv demo_env(const AppState& state, const json::EventSinkPtr& sink) {
  demo::DemoEnv env;
  env.events = sink;
  env.target = recording_target(state);
  env.sensors = state.sensors;
  return env;
}

}  // namespace ventalora::app
