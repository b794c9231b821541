#pragma once
// The smart-trainer setup run when a power device connects: whether the
// device is a trainer (the Fitness Machine service and its Control Point
// among what was discovered), and the sequence that makes it controllable
// and puts it in the manager's trainer slot.
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "ble/trainer/ftms.h"
#include "ble/link/link.h"
#include "runtime/clock.h"

namespace ventalora::ble {

class BleManager;

// One of the discovered services is the Fitness Machine service (0x1826).
bool has_ftms_service(const Peripheral& peripheral);

// A new handle for the peripheral's Fitness Machine Control Point (0x2AD9,
// looked for among every discovered characteristic), or none without one.
// Logs "FTMS Control Point found — smart trainer detected" when found.
std::optional<FtmsTrainer> ftms_control_point_found(const PeripheralHandle& peripheral,
                                                    std::shared_ptr<runtime::Clock> clock);

// For a power device just connected and subscribed, with the manager's lock
// held: when it is a trainer, stops the trainer held so far, enables the
// Control Point's indications, reads the features and the supported power
// range, requests control, starts, sets free ride (a flat road) and stores
// the handle in `manager.trainer`. Each step's outcome goes to the event
// log; no step's failure stops the sequence. True when a trainer was
// attached; a device that is no trainer leaves the slot as it was. Never
// fails the connection.
boost::asio::awaitable<bool> ftms_setup(BleManager& manager, PeripheralHandle peripheral);

}  // namespace ventalora::ble
