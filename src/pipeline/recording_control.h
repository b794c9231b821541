#pragma once
// Turning a running preview into a recording and ending it.
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "json/event_sink.h"
#include "pipeline/live_state.h"

namespace ventalora::pipeline {

struct RecordingArgs {
  std::optional<std::string> activity_type;    // "general" when absent
  std::optional<std::string> protocol_config;  // JSON text, stored as received
};

// Creates the session row of the active person with the connected devices
// and their demo flags (read in one piece) and the model, stores a connected
// VO2 Master's snapshot event, then sets the session id, restarts the live
// clock and sets the recording flag last. Returns the id.
// Errors: "DB error: {e}", "No active person. Create a person first.",
// "Failed to create session: {e}".
boost::asio::awaitable<std::expected<std::string, std::string>> begin_recording(LiveState state,
                                                                                RecordingArgs args);

// Clears the recording flag and the model (emitting "metabolic-mode" null),
// stops the analyser, then finishes the session being recorded, if any. A
// stop that fails because the analyser's link is gone is logged and the
// session is finished all the same.
// Errors: the texts of LiveDevices::stop_streams when the analyser is still
// linked and refuses (nothing finished then),
// "Failed to update session: {e}" (the session stays attached: a later stop
// finishes it).
boost::asio::awaitable<std::expected<void, std::string>> stop_live(LiveState state, json::EventSinkPtr events);

// The session part of stop_live: marks the session completed with its end
// time, duration and the count of its readings, then clears the session id
// and the live clock. Nothing when no id is set. On a failure both stay, so
// the session can still be finished. The recording flag must be clear.
boost::asio::awaitable<std::expected<void, std::string>> finish_recorded_session(LiveState state);

}  // namespace ventalora::pipeline
