#pragma once
// The forwarders a Bluetooth heart-rate strap or power device gets when it is
// connected: each starts one stream of its sensor (the one with the id given,
// else the first of its kind), holding the manager only for that start,
// emits every record to the page as "hr-data" or "power-data", and ends
// quietly when the stream closes (the link is lost, the sensor is removed or
// connected anew). No such sensor: it ends at once, without a log line or an
// event. Giving the id keeps it one forwarder per sensor: a second strap, or
// the same strap connected again, never doubles the events of another.
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ble/manager.h"
#include "json/event_sink.h"
#include "runtime/async_mutex.h"

namespace ventalora::app {

boost::asio::awaitable<void> ble_hr_forwarder(json::EventSinkPtr events, runtime::Shared<ble::BleManager> manager,
                                              std::optional<std::string> device_id = std::nullopt);
boost::asio::awaitable<void> ble_power_forwarder(json::EventSinkPtr events, runtime::Shared<ble::BleManager> manager,
                                                 std::optional<std::string> device_id = std::nullopt);

}  // namespace ventalora::app
