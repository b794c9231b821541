#pragma once
// The ANT USB stick of the fake-devices program, chosen by the environment
// variable VENTALORA_FAKE_ANT: a comma-separated list of scenario names, like
// VENTALORA_FAKE_BLE for Bluetooth. An empty list means no stick: opening it
// answers "No ANT+ USB dongle found", as the real opener does without one.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ant/manager/manager.h"

namespace ventalora::fake_devices {

using AntOpener = std::function<std::expected<std::unique_ptr<ant::AntManager>, std::string>()>;

// The opener setup calls for these scenarios; an error text for a name this
// build does not know.
std::expected<AntOpener, std::string> fake_ant_opener(std::string_view scenarios);

}  // namespace ventalora::fake_devices
