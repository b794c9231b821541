#include "pipeline/status_forwarder.h"

#include <optional>

#include "db/store.h"
#include "json/event_payloads.h"
#include "log/log.h"
#include "pipeline/next_item.h"

namespace ventalora::pipeline {

boost::asio::awaitable<void> vo2master_status_forwarder(StatusForwarderContext ctx,
                                                        runtime::Receiver<ble::Vo2MasterStatusUpdate> status_rx,
                                                        TaskProbe* probe) {
  auto logger = log::get(log::kApp);
  while (auto update = co_await next_item(status_rx, probe)) {
    emit(ctx.events, json::events::kVo2MasterStatus, update->status);
    if (!update->event || !ctx.recording->load()) continue;

    std::optional<std::string> session_id = *co_await ctx.current_session_id->lock();
    if (!session_id) continue;
    std::int64_t t_ms = 0;
    {
      auto clock_start = co_await ctx.live_clock->lock();
      t_ms = millis_since(*clock_start, ctx.clock->now());
    }
    const ble::AnalyzerEvent& event = *update->event;
    db::AnalyzerEventRow row{t_ms, "vo2master", event.kind, event.code, event.message};
    if (auto stored = db::Store{ctx.db_path}.insert_analyzer_event(*session_id, row); !stored) {
      logger->error("Failed to save VO2 Master event: {}", stored.error());
    }
  }
  logger->info("VO2 Master status forwarder ended");
  emit(ctx.events, json::events::kVo2MasterStatus, std::optional<ble::Vo2MasterStatus>{});
}

}  // namespace ventalora::pipeline
