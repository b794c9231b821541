#include "app/live/live_bridge.h"

namespace ventalora::app {

pipeline::LiveState live_state(const AppState& state) {
  return {state.db_path,   state.ble_manager, state.current_session_id, state.live_clock,
          state.recording, state.metabolic_model, state.clock,          state.live_tasks};
}

demo::DemoEnv demo_env(const AppState& state, const json::EventSinkPtr& sink) {
  demo::DemoEnv env;
  env.events = sink;
  env.clock = state.clock;
  env.db_path = state.db_path;
  env.recording = state.recording;
  env.current_session_id = state.current_session_id;
  env.live_clock = state.live_clock;
  return env;
}

pipeline::DemoFlags demo_flags() {
  const demo::DemoDevices& d = demo::devices();
  return {d.running(demo::DemoDevice::analyser), d.running(demo::DemoDevice::heart_rate),
          d.running(demo::DemoDevice::power)};
}

}  // namespace ventalora::app
