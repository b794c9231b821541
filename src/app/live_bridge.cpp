/*
 * Connects the application's state to the pipeline and the demo sources: plain structs are filled
 * from the members of AppState at the moment of the call, and events go back through a small
 * adapter around the window's sink.
 */
#include "app/live_bridge.h"

#include "app/event_emit.h"

namespace ventalora::app {

namespace {

// Shares ownership of the sink, so the sink lives as long as whoever holds the adapter.
class SinkOut final : public pipeline::EventOut {
 public:
  explicit SinkOut(std::shared_ptr<EventSink> sink) : sink_(std::move(sink)) {}
  void emit(std::string_view event, std::string payload_json) override {
    emit_json(sink_.get(), event, std::move(payload_json));
  }

 private:
  std::shared_ptr<EventSink> sink_;
};

}  // namespace

pipeline::LiveState live_state(const AppState& state) {
  // Filled by position, so the order here must follow the field order of LiveState.
  return {state.db_path,   state.ble_manager, state.current_session_id, state.live_clock,
          state.recording, state.metabolic_model, state.clock,          state.live_tasks};
}

pipeline::EventOutPtr event_out(const std::shared_ptr<EventSink>& sink) {
  if (!sink) return nullptr;
  return std::make_shared<SinkOut>(sink);
}

demo::DemoEnv demo_env(const AppState& state, const std::shared_ptr<EventSink>& sink) {
  demo::DemoEnv env;
  env.events = event_out(sink);
  env.clock = state.clock;
  env.db_path = state.db_path;
  env.recording = state.recording;
  env.current_session_id = state.current_session_id;
  env.live_clock = state.live_clock;
  return env;
}

pipeline::DemoFlags demo_flags() {
  const demo::DemoDevices& d = demo::devices();
  // Also by position: analyser, heart rate, power.
  return {d.running(demo::DemoDevice::analyser), d.running(demo::DemoDevice::heart_rate),
          d.running(demo::DemoDevice::power)};
}

}  // namespace ventalora::app
