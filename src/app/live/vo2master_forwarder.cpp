/*
 * Starts the pipeline's status forwarder as a task in the state's live task set, with the
 * recording target worked out once, before the task starts.
 */
#include "app/live/vo2master_forwarder.h"

#include "app/live/live_bridge.h"
#include "pipeline/status_forwarder.h"

namespace ventalora::app {

void spawn_vo2master_status_forwarder(const boost::asio::any_io_executor& executor,
                                      const json::EventSinkPtr& events, const AppState& state,
                                      runtime::Receiver<ble::Vo2MasterStatusUpdate> status_rx) {
  // Mutable because the receiver is moved out of the closure, which leaves no channel for a second
  // run.
  state.live_tasks->spawn(executor, [events, target = recording_target(state),
                                     rx = std::move(status_rx)](pipeline::TaskProbe* probe) mutable {
    return pipeline::vo2master_status_forwarder(events, target, std::move(rx), probe);
  });
}

}  // namespace ventalora::app
