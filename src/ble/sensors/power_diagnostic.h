#pragma once
// The words of the power-device diagnostic (BleManager::power_diagnostic):
// the property words of a characteristic and the names of the standard
// services and characteristics a power device may offer.
#include <cstdint>
#include <string>
#include <string_view>

#include "ble/link/uuid.h"

namespace ventalora::ble {

// "READ WRITE WRITE_NR NOTIFY INDICATE", those of the five that are set, in
// this order; "—" when none is (the other bits are not shown).
std::string characteristic_property_names(std::uint8_t properties);

// The name of a standard service or characteristic of the power path
// ("Cycling Power Service", "Indoor Bike Data", ...); empty for any other.
std::string_view standard_uuid_name(const Uuid& uuid);

}  // namespace ventalora::ble
