/*
 * Drains a VO2 Master's status channel, sending each status to the page before looking at storage,
 * so the page is served with or without a recording. An event in the update is written only when a
 * session is being recorded, and the outcome goes to the shared failure tracker.
 */
#include "pipeline/status_forwarder.h"

#include <optional>

#include "db/store.h"
#include "json/event_payloads.h"
#include "log/log.h"
#include "pipeline/next_item.h"

namespace ventalora::pipeline {

boost::asio::awaitable<void> vo2master_status_forwarder(json::EventSinkPtr events, RecordingTarget target,
                                                        runtime::Receiver<ble::Vo2MasterStatusUpdate> status_rx,
                                                        TaskProbe* probe) {
  auto logger = log::get(log::kApp);
  while (auto update = co_await next_item(status_rx, probe)) {
    json::emit(events, json::events::kVo2MasterStatus, update->status);
    if (!update->event) continue;

    // Asked again for each event, since a recording can start or stop while the analyser stays
    // connected.
    const std::optional<std::string> session_id = co_await target.recording_session();
    if (!session_id) continue;
    const std::int64_t t_ms = co_await target.live_millis();
    const ble::AnalyserEvent& event = *update->event;
    db::AnalyserEventRow row{t_ms, "vo2master", event.kind, event.code, event.message};
    if (auto stored = db::Store{target.db_path}.insert_analyser_event(*session_id, row); !stored) {
      logger->error("Failed to save VO2 Master event: {}", stored.error());
      target.failures->report(events, *session_id, stored.error(), StoreKind::analyser_events);
    } else {
      // Success is reported too, since this is what ends an outage of this kind.
      target.failures->stored(events, *session_id, StoreKind::analyser_events);
    }
  }
  logger->info("VO2 Master status forwarder ended");
  json::emit(events, json::events::kVo2MasterStatus, std::optional<ble::Vo2MasterStatus>{});
}

}  // namespace ventalora::pipeline
