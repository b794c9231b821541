#pragma once
// Our Bluetooth interface (ble/link.h) on Qt Bluetooth: BlueZ over D-Bus on
// Linux (the system bus, or the one DBUS_SYSTEM_BUS_ADDRESS names). Every Qt
// object lives on the Bluetooth thread (ble_thread.h), started at the first
// call; results are posted back to the awaiting task.
#include <memory>

#include "ble/link/link.h"

namespace ventalora::ble::qt {

std::shared_ptr<Central> make_qt_central();

}  // namespace ventalora::ble::qt
