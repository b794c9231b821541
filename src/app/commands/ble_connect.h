#pragma once
// The bodies of connecting and disconnecting a Bluetooth device (listed with
// the other Bluetooth commands in ble.cpp).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "app/dispatch/command_row.h"
#include "ble/driver/device_info.h"

namespace ventalora::app {

// How long a connect may take, from its start to the device's record: the
// slowest ordinary one (a VO2 Master's nine commands with their pauses, a
// trainer's setup exchanges) needs a few seconds.
inline constexpr std::chrono::seconds kConnectTimeLimit{30};

// The kind a `deviceType` text names: "calibre"/"Calibre", "vo2master"/
// "Vo2Master", "kvx1"/"Kvx1"/"KVX1", "HeartRate"/"heart_rate",
// "CyclingPower"/"cycling_power"; exact and case-sensitive.
std::optional<ble::DeviceType> connect_device_kind(std::string_view text);

// Connects the device and starts what its kind needs (the heart-rate or
// power forwarder, a VO2 Master's status forwarder); the device's record as
// JSON text. Errors: "Unknown device type: {}", the manager's connect texts,
// "Connect task failed: {}", "Connecting to {id} timed out after 30 s".
boost::asio::awaitable<CommandResult> connect_device(CommandCall call, std::string device_id,
                                                     std::string device_type);

// Lets go of the device with this id; null. Error: "Failed to disconnect: {}".
boost::asio::awaitable<CommandResult> disconnect_device(CommandCall call, std::string device_id);

}  // namespace ventalora::app
