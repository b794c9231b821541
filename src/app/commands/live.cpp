// The live session commands: preview, recording, stop, model.
#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/dispatch/row_builder.h"
#include "app/live/live_bridge.h"
#include "app/live/live_state_answer.h"
#include "pipeline/metabolic_mode.h"
#include "pipeline/preview_control.h"
#include "pipeline/recording_control.h"
#include "runtime/runtime.h"

namespace ventalora::app {

namespace {

// An absent recordRaw counts as false. The pipeline call gets the runtime's executor along with
// the state and the events.
boost::asio::awaitable<CommandResult> start_preview_session(CommandCall call, std::optional<bool> record_raw) {
  co_return reply::nothing(co_await pipeline::start_preview_session(live_state(*call.state), call.events,
                                                                    call.runtime->executor(),
                                                                    record_raw.value_or(false)));
}

// Both texts may be absent and are handed on that way; no default is filled in here. Success
// answers the new recording's id, and a failure passes on the pipeline's own error text.
boost::asio::awaitable<CommandResult> begin_recording(CommandCall call, std::optional<std::string> activity_type,
                                                      std::optional<std::string> protocol_config) {
  // Filled by position, and both members are given the same type, so a swapped pair would still
  // compile.
  pipeline::RecordingArgs args{std::move(activity_type), std::move(protocol_config)};
  auto id = co_await pipeline::begin_recording(live_state(*call.state), std::move(args));
  if (!id) co_return std::unexpected(std::move(id.error()));
  co_return reply::text(*id);
}

boost::asio::awaitable<CommandResult> stop_preview(CommandCall call) {
  co_return reply::nothing(co_await pipeline::stop_preview(live_state(*call.state), call.events));
}

// Takes the same state and events as stop_preview but ends in a different pipeline call, so the
// interface chooses which stop it means by the command's name.
boost::asio::awaitable<CommandResult> stop_live(CommandCall call) {
  co_return reply::nothing(co_await pipeline::stop_live(live_state(*call.state), call.events));
}

// The model is fetched first and then turned into its payload, which is what the interface
// receives.
boost::asio::awaitable<CommandResult> get_metabolic_mode(CommandCall call) {
  auto model = co_await pipeline::get_metabolic_mode(live_state(*call.state));
  co_return reply::record(pipeline::metabolic_mode_payload(model));
}

// For a page that loads while a preview or recording runs.
boost::asio::awaitable<CommandResult> get_live_state(CommandCall call) {
  // Reads from the whole AppState, where the other bodies here go through live_state.
  co_return reply::record(co_await read_live_state(*call.state));
}

}  // namespace

// The args of a row stand in the order of its body's parameters after the CommandCall. For
// begin_recording both are optional texts, so the order of the two names alone decides which value
// lands where. Bodies that use call.events are listed with Uses::state_and_events.
std::vector<CommandRow> live_commands() {
  return {
      command<Async>("start_preview_session", Uses::state_and_events)
          .args(arg<OptionalBoolean>("recordRaw"))
          .body(start_preview_session),
      command<Async>("begin_recording", Uses::state)
          .args(arg<OptionalText>("activityType"), arg<OptionalText>("protocolConfig"))
          .body(begin_recording),
      command<Async>("stop_preview", Uses::state_and_events).body(stop_preview),
      command<Async>("stop_live", Uses::state_and_events).body(stop_live),
      command<Async>("get_metabolic_mode", Uses::state).body(get_metabolic_mode),
      command<Async>("get_live_state", Uses::state).body(get_live_state),
  };
}

}  // namespace ventalora::app
