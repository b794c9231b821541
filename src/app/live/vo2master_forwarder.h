#pragma once
// Starts the status forwarder of a VO2 Master connection. The Bluetooth
// connect calls it once per connection with the status receiver it takes
// out of the device manager; the forwarder runs until that channel closes.
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "app/app_state.h"
#include "json/event_sink.h"
#include "ble/vo2master/vo2master_status.h"
#include "runtime/channel.h"

namespace ventalora::app {

void spawn_vo2master_status_forwarder(const boost::asio::any_io_executor& executor,
                                      const json::EventSinkPtr& events, const AppState& state,
                                      runtime::Receiver<ble::Vo2MasterStatusUpdate> status_rx);

}  // namespace ventalora::app
