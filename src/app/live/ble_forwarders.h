#pragma once
// The forwarders a Bluetooth heart-rate strap or power device gets when it is
// connected: each starts one stream of its sensor (the one with the id given,
// else the first of its kind), holding the manager only for that start,
// takes over the kind in the sensor hub and runs the pipeline's consumer,
// which feeds the hub and emits every record to the page as "hr-data" or
// "power-data". It is the one road of the sensor's values: previews and
// recordings take them from the hub. No such sensor: it ends at once,
// without a log line or an event.
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ble/manager/manager.h"
#include "json/event_sink.h"
#include "pipeline/sensor_hub.h"
#include "runtime/async_mutex.h"

namespace ventalora::app {

boost::asio::awaitable<void> ble_hr_forwarder(json::EventSinkPtr events, runtime::Shared<ble::BleManager> manager,
                                              std::shared_ptr<pipeline::SensorHub> sensors,
                                              std::optional<std::string> device_id = std::nullopt);
boost::asio::awaitable<void> ble_power_forwarder(json::EventSinkPtr events, runtime::Shared<ble::BleManager> manager,
                                                 std::shared_ptr<pipeline::SensorHub> sensors,
                                                 std::optional<std::string> device_id = std::nullopt);

}  // namespace ventalora::app
