#include "app/live/vo2master_forwarder.h"

#include "app/live/live_bridge.h"
#include "pipeline/status_forwarder.h"

namespace ventalora::app {

void spawn_vo2master_status_forwarder(const boost::asio::any_io_executor& executor,
                                      const json::EventSinkPtr& events, const AppState& state,
                                      runtime::Receiver<ble::Vo2MasterStatusUpdate> status_rx) {
  pipeline::StatusForwarderContext ctx{events, state.db_path,   state.recording,
                                       state.current_session_id, state.live_clock, state.clock};
  state.live_tasks->spawn(executor, [ctx, rx = std::move(status_rx)](pipeline::TaskProbe* probe) mutable {
    return pipeline::vo2master_status_forwarder(ctx, std::move(rx), probe);
  });
}

}  // namespace ventalora::app
