/*
 * Emits the live event of a breath before touching the session lock or the database, so neither a
 * wait for the lock nor a failed insert can hold the reading back.
 */
#include "pipeline/breath_store.h"

#include "db/store.h"
#include "json/event_payloads.h"
#include "log/log.h"

namespace ventalora::pipeline {

boost::asio::awaitable<BreathOutcome> show_and_store(const RecordingTarget& target, const json::EventSinkPtr& events,
                                                     const calc::GasExchange& g, std::int32_t second,
                                                     const SensorValues& sensors, StoreFailureLog failure_log) {
  json::emit(events, json::events::kBreathData, live_reading(g, second, sensors));
  if (!target.recording->load()) co_return BreathOutcome::emitted;

  auto session_id = co_await target.current_session_id->lock();
  // The flag can be up while no id is set; the breath is then only shown.
  if (!*session_id) co_return BreathOutcome::emitted;
  auto inserted = db::Store{target.db_path}.insert_reading(new_reading(**session_id, g, second, sensors));
  if (!inserted) {
    log::get(failure_log.target)->error("Failed to save {}: {}", failure_log.what, inserted.error());
    target.failures->report(events, **session_id, inserted.error());
    co_return BreathOutcome::store_failed;
  }
  // Success is reported as well as failure, to the same shared object and under the id the row was
  // written with.
  target.failures->stored(events, **session_id);
  co_return BreathOutcome::stored;
}

}  // namespace ventalora::pipeline
