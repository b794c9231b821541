// The demo device commands.
#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/dispatch/row_builder.h"
#include "app/live/live_bridge.h"
#include "app/live/sensor_sources.h"
#include "demo/demo_control.h"
#include "runtime/runtime.h"

namespace ventalora::app {

namespace {

boost::asio::awaitable<CommandResult> start_demo_device(CommandCall call, std::string device_type) {
  // One device per kind: a Bluetooth or ANT+ source of the kind goes first.
  const auto device = demo::parse_demo_device(device_type);
  if (device && *device != demo::DemoDevice::analyser) {
    const auto kind = *device == demo::DemoDevice::power ? pipeline::SensorKind::power : pipeline::SensorKind::heart_rate;
    // Built apart from the co_await (a g++ 12 fault destroys its temporaries twice).
    const pipeline::SensorSource demo_source{pipeline::SensorOrigin::demo};
    const auto blocking = call.runtime->blocking_executor();
    co_await make_way_for_sensor(*call.state, blocking, kind, demo_source);
  }
  const bool started = demo::start_device(demo_env(*call.state, call.events), call.runtime->executor(),
                                          device_type);
  co_return reply::boolean(started);
}

boost::asio::awaitable<CommandResult> stop_demo_device(CommandCall, std::string device_type) {
  demo::stop_device(demo::devices(), device_type);
  co_return reply::nothing();
}

boost::asio::awaitable<CommandResult> stop_demo_all(CommandCall) {
  demo::stop_all(demo::devices());
  co_return reply::nothing();
}

boost::asio::awaitable<CommandResult> get_demo_status(CommandCall) {
  co_return reply::text(demo::status_json(demo::devices()));
}

boost::asio::awaitable<CommandResult> start_demo_preview(CommandCall call) {
  co_await demo::start_demo_preview(demo_env(*call.state, call.events), call.runtime->executor(),
                                    call.state->metabolic_model);
  co_return reply::nothing();
}

}  // namespace

std::vector<CommandRow> demo_commands() {
  return {
      // Uses the state: the demo analyser's source stores its readings under
      // the session cells.
      command<Async>("start_demo_device", Uses::state_and_events)
          .args(arg<Text>("deviceType"))
          .body(start_demo_device),
      command<Async>("stop_demo_device", Uses::nothing).args(arg<Text>("deviceType")).body(stop_demo_device),
      command<Async>("stop_demo_all", Uses::nothing).body(stop_demo_all),
      command<Async>("get_demo_status", Uses::nothing).body(get_demo_status),
      command<Async>("start_demo_preview", Uses::state_and_events).body(start_demo_preview),
  };
}

}  // namespace ventalora::app
