#pragma once
// One heart-rate and one power device at a time. Before a new source of a
// kind starts (a Bluetooth strap or power device connected, an ANT+ stream
// asked for, a demo device started), every other source of that kind is let
// go: the hub forgets it first (so its stream's end is no loss to report),
// then a Bluetooth device of the kind is disconnected, the ANT+ stream of the
// kind closed, the demo device stopped. Failures are logged and the new
// source goes on.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "app/app_state.h"
#include "pipeline/sensor_hub.h"

namespace ventalora::app {

// `keep` is the source about to start: a Bluetooth device of that id is left
// to its own connect, the ANT+ stream of the kind to the ANT+ connect (which
// keeps or replaces it), a demo device to its own start.
boost::asio::awaitable<void> make_way_for_sensor(AppState& state, boost::asio::any_io_executor blocking,
                                                 pipeline::SensorKind kind, pipeline::SensorSource keep);

// The Bluetooth device type of a sensor kind, and back.
ble::DeviceType device_type_of(pipeline::SensorKind kind);
std::optional<pipeline::SensorKind> sensor_kind_of(ble::DeviceType type);

}  // namespace ventalora::app
