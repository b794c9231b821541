// Bodies of the live session commands: preview, recording, stop, model.
#include "app/app_state.h"
#include "app/command_bodies.h"
#include "app/live_bridge.h"
#include "pipeline/metabolic_mode.h"
#include "pipeline/preview_control.h"
#include "pipeline/recording_control.h"
#include "runtime/runtime.h"

namespace ventalora::app {

namespace {

// Success resolves to null. A failure's text is copied, not moved, because the outcome is only
// borrowed.
CommandResult nothing_or(const std::expected<void, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return reply::nothing();
}

// Takes the call by value, as the other bodies here do: the coroutine frame then owns it, so the
// state and the event sink stay alive while the body is suspended.
boost::asio::awaitable<CommandResult> start_preview_session(CommandCall call) {
  // An absent or null recordRaw counts as false.
  const bool record_raw = call.args.optional_boolean("recordRaw").value_or(false);
  co_return nothing_or(co_await pipeline::start_preview_session(live_state(*call.state), call.events,
                                                                call.runtime->executor(), record_raw));
}

boost::asio::awaitable<CommandResult> begin_recording(CommandCall call) {
  // Both values may be none and are passed on as such; no default is filled in here.
  pipeline::RecordingArgs args{call.args.optional_text("activityType"), call.args.optional_text("protocolConfig")};
  auto id = co_await pipeline::begin_recording(live_state(*call.state), std::move(args));
  if (!id) co_return std::unexpected(std::move(id.error()));
  co_return reply::text(*id);
}

boost::asio::awaitable<CommandResult> stop_preview(CommandCall call) {
  co_return nothing_or(co_await pipeline::stop_preview(live_state(*call.state), call.events));
}

boost::asio::awaitable<CommandResult> stop_live(CommandCall call) {
  co_return nothing_or(co_await pipeline::stop_live(live_state(*call.state), call.events));
}

boost::asio::awaitable<CommandResult> get_metabolic_mode(CommandCall call) {
  // This body has no error branch: whatever model comes back is delivered as a JSON value, not as
  // a text that holds JSON.
  auto model = co_await pipeline::get_metabolic_mode(live_state(*call.state));
  co_return reply::record(pipeline::metabolic_mode_payload(model));
}

}  // namespace

void register_live_commands(CommandRegistry& registry) {
  registry.add_async("start_preview_session", start_preview_session);
  registry.add_async("begin_recording", begin_recording);
  registry.add_async("stop_preview", stop_preview);
  registry.add_async("stop_live", stop_live);
  registry.add_async("get_metabolic_mode", get_metabolic_mode);
}

}  // namespace ventalora::app
