/*
 * Derives the phase from the cells that the preview and recording commands write, changing none of
 * them: the flag first, then id and clock start under both locks, then the model.
 */
#include "pipeline/live_snapshot.h"

namespace ventalora::pipeline {

boost::asio::awaitable<LiveSnapshot> live_snapshot(LiveState state) {
  const RecordingTarget& target = state.target;
  LiveSnapshot snapshot;
  // Read before the locks because begin_recording sets the flag last, so true here means its id
  // and clock are already in place. A stop may still clear the id in between, hence the second
  // check below.
  const bool recording = target.recording->load();
  std::optional<runtime::Clock::SteadyTime> started;
  {
    // Lock order: the session id before the live clock.
    auto session = co_await target.current_session_id->lock();
    auto clock = co_await target.live_clock->lock();
    if (recording) snapshot.session_id = *session;
    started = *clock;
  }
  snapshot.model = *co_await state.metabolic_model->lock();
  if (recording && snapshot.session_id) {
    snapshot.phase = LivePhase::recording;
  } else if (started && snapshot.model) {
    snapshot.phase = LivePhase::preview;
  }
  if (snapshot.phase != LivePhase::idle) snapshot.elapsed_ms = millis_since(started, target.clock->now());
  if (snapshot.phase != LivePhase::recording) snapshot.session_id.reset();
  co_return snapshot;
}

std::string_view phase_name(LivePhase phase) {
  switch (phase) {
    case LivePhase::idle:
      return "idle";
    case LivePhase::preview:
      return "preview";
    case LivePhase::recording:
      return "recording";
  }
  return "idle";
}

}  // namespace ventalora::pipeline
