#pragma once
// The text of an exported Bluetooth log: the power-device diagnostic (or the
// reason there is none), then every line of the event log.
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ble/manager/manager.h"

namespace ventalora::ble {

// Called with the manager's lock held. Layout, each line ended by "\n":
//   the diagnostic text and one more "\n", or "(no power-device diagnostic: {error})" and a blank line
//   "--- BLE event log ---"
//   every event-log line, oldest first, or "(empty)"
boost::asio::awaitable<std::string> ble_log_export_text(BleManager& manager);

}  // namespace ventalora::ble
