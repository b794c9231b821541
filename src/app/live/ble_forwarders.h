#pragma once
// The forwarders a Bluetooth heart-rate strap or power device gets when it is
// connected: each starts one stream of the first sensor of its kind (holding
// the manager only for that start), emits every record to the page as
// "hr-data" or "power-data", and ends quietly when the stream closes (the
// link is lost, the sensor is removed). Nothing connected of the kind: it
// ends at once, without a log line or an event.
#include <boost/asio/awaitable.hpp>

#include "ble/manager.h"
#include "json/event_sink.h"
#include "runtime/async_mutex.h"

namespace ventalora::app {

boost::asio::awaitable<void> ble_hr_forwarder(json::EventSinkPtr events, runtime::Shared<ble::BleManager> manager);
boost::asio::awaitable<void> ble_power_forwarder(json::EventSinkPtr events, runtime::Shared<ble::BleManager> manager);

}  // namespace ventalora::app
