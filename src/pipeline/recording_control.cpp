/*
 * Turns a preview into a recording and closes it again. Beginning writes the session row first and
 * only then publishes the id, the clock and the flag, so the tasks already streaming start to
 * store. Stopping goes the other way: flag first, then the analyser, then the row, and the id and
 * clock are released only once the row is finished. A failed stop can therefore be repeated.
 */
#include "pipeline/recording_control.h"

#include <ctime>
#include <utility>

#include "calc/metabolic_model.h"
#include "db/store.h"
#include "json/event_payloads.h"
#include "json/time_text.h"
#include "log/log.h"
#include "pipeline/metabolic_mode.h"
#include "pipeline/session_row.h"

namespace ventalora::pipeline {

namespace {

// Uses local time, so the default name matches the user's wall clock, while the end time is stored
// in UTC.
std::string session_title(std::string_view activity_type, runtime::Clock::UtcTime now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  return calc::default_session_name(activity_type, local);
}

}  // namespace

boost::asio::awaitable<std::expected<std::string, std::string>> begin_recording(LiveState state,
                                                                                RecordingArgs args) {
  const RecordingTarget& target = state.target;
  const db::Store store{target.db_path};
  // Two layers: the outer one fails on a database error, the inner one is empty when no person is
  // active.
  auto person = store.get_active_person();
  if (!person) co_return std::unexpected("DB error: " + person.error());
  if (!*person) co_return std::unexpected(std::string("No active person. Create a person first."));

  const DeviceRecords devices = co_await state.devices->recording_devices();
  const std::optional<calc::MetabolicModel> model = *co_await state.metabolic_model->lock();

  NewRecording recording;
  recording.person_id = (*person)->id;
  recording.activity_type = args.activity_type.value_or("general");
  recording.protocol_config = std::move(args.protocol_config);
  recording.name = session_title(recording.activity_type, target.clock->utc_now());

  // The row is created before any shared cell changes, so a failure up to here leaves the preview
  // running as it was.
  auto session = store.create_session(new_session_row(recording, devices, model));
  if (!session) co_return std::unexpected("Failed to create session: " + session.error());
  const std::string id = session->id;

  if (devices.vo2master) {
    const ble::AnalyserEvent& event = devices.vo2master->event;
    db::AnalyserEventRow row{0, "vo2master", "snapshot", std::nullopt, event.message};
    // A lost snapshot is only logged; the session row exists by now and the recording goes on.
    if (auto stored = store.insert_analyser_event(id, row); !stored) {
      log::get(log::kApp)->error("Failed to save VO2 Master snapshot: {}", stored.error());
    }
  }

  *co_await target.current_session_id->lock() = id;
  // Taken after the database work, so the time that took is not counted in the recording.
  const auto started_at = target.clock->now();
  *co_await target.live_clock->lock() = started_at;
  target.recording->store(true);  // last: whoever sees it also sees the id and the clock

  log::get(log::kApp)->info("Recording started, session ID: {}", id);
  co_return id;
}

// Holds the session id's lock to the end, so a second stop arriving meanwhile waits, then finds no
// id and succeeds without finishing the row twice.
boost::asio::awaitable<std::expected<void, std::string>> finish_recorded_session(LiveState state) {
  const RecordingTarget& target = state.target;
  // The session stays attached (id and clock) until its row is finished, so
  // a stop that failed on the database can be tried again.
  auto session_id = co_await target.current_session_id->lock();
  if (!*session_id) co_return std::expected<void, std::string>{};
  const std::string id = **session_id;
  // Taking the clock's lock while holding the id's keeps the agreed lock order; the reverse could
  // deadlock with live_snapshot.
  const std::optional<runtime::Clock::SteadyTime> started_at = *co_await target.live_clock->lock();
  // The duration comes from the steady clock, so a change of the system time during the recording
  // does not distort it.
  const std::int32_t duration = whole_seconds_since(started_at, target.clock->now());
  const std::string ended_at = json::rfc3339_utc(target.clock->utc_now());

  const db::Store store{target.db_path};
  // Counted from the stored rows, so breaths that were shown but never saved are left out.
  auto total = store.count_readings(id);
  if (!total) co_return std::unexpected("Failed to update session: " + total.error());
  auto finished = store.finish_session(id, "completed", ended_at, duration, *total);
  if (!finished) co_return std::unexpected("Failed to update session: " + finished.error());
  *session_id = std::nullopt;
  *co_await target.live_clock->lock() = std::nullopt;
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::expected<void, std::string>> stop_live(LiveState state, json::EventSinkPtr events) {
  // Cleared before anything is awaited, as finish_recorded_session needs it clear. A repeated stop
  // runs these first steps again with the same outcome.
  state.target.recording->store(false);
  *co_await state.metabolic_model->lock() = std::nullopt;
  json::emit(events, json::events::kMetabolicMode, metabolic_mode_payload(std::nullopt));
  if (auto stopped = co_await state.devices->stop_streams(); !stopped) {
    // An analyser that refuses the stop keeps the recording attached, so the
    // stop can be tried again. One whose link is gone has stopped streaming
    // anyway: the recording is finished with what it stored.
    const bool link_lost = co_await state.devices->analyser_link_lost();
    if (!link_lost) co_return stopped;
    log::get(log::kApp)->warn("The analyser's link is gone; its stop failed: {}", stopped.error());
  }
  // After a plain preview no id is set, and this succeeds without touching the database.
  co_return co_await finish_recorded_session(state);
}

}  // namespace ventalora::pipeline
