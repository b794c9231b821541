// Bodies of the demo device commands.
#include "app/app_state.h"
#include "app/command_bodies.h"
#include "app/live_bridge.h"
#include "demo/demo_control.h"
#include "runtime/runtime.h"

namespace ventalora::app {

namespace {

// Starts, stops and reports the demo devices and starts the demo preview. The bodies hold no
// state: stopping and status work on the shared demo::devices(), while both starts get an
// environment built from the call's state and events, and the runtime's executor.
boost::asio::awaitable<CommandResult> start_demo_device(CommandCall call) {
  // A device that does not start is answered with false, not with an error.
  const bool started = demo::start_device(demo_env(*call.state, call.events), call.runtime->executor(),
                                          call.args.text("deviceType"));
  co_return reply::boolean(started);
}

boost::asio::awaitable<CommandResult> stop_demo_device(CommandCall call) {
  demo::stop_device(demo::devices(), call.args.text("deviceType"));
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
  // The call is taken by value, so it lives in the coroutine's frame and its members stay valid
  // while this await is suspended.
  co_await demo::start_demo_preview(demo_env(*call.state, call.events), call.runtime->executor(),
                                    call.state->metabolic_model);
  co_return reply::nothing();
}

}  // namespace

// These rows declare no arguments; the bodies read deviceType from the call themselves.
void register_demo_commands(CommandRegistry& registry) {
  registry.add_async("start_demo_device", start_demo_device);
  registry.add_async("stop_demo_device", stop_demo_device);
  registry.add_async("stop_demo_all", stop_demo_all);
  registry.add_async("get_demo_status", get_demo_status);
  registry.add_async("start_demo_preview", start_demo_preview);
}

}  // namespace ventalora::app
