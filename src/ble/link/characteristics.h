#pragma once
// Looking up a connected peripheral's discovered characteristics.
#include <expected>
#include <string>
#include <vector>

#include "ble/link/link.h"

namespace ventalora::ble {

// The first discovered characteristic with this UUID, whatever its service;
// "Characteristic {uuid} not found" when none (also before discovery).
std::expected<Characteristic, std::string> find_characteristic(const Peripheral& peripheral, const Uuid& uuid);

// Every discovered characteristic, service by service in the library's order.
std::vector<Characteristic> list_characteristics(const Peripheral& peripheral);

}  // namespace ventalora::ble
