#pragma once
// Indoor Bike Data (characteristic 0x2AD2 of the Fitness Machine service
// 0x1826): a smart trainer's power and cadence, decoded into the same record
// as a power meter's.
//
// Little-endian; bytes 0-1 are the flags, of which bits 0-7 are read; the
// fields follow in this order, each present when its condition holds:
//   bit 0 clear  Instantaneous Speed, uint16, skipped        2 bytes
//   bit 1        Average Speed, uint16, skipped              2
//   bit 2        Instantaneous Cadence, uint16 in 1/2 rpm    2
//   bit 3        Average Cadence, uint16 in 1/2 rpm          2
//   bit 4        Total Distance, uint24, skipped             3
//   bit 5        Resistance Level, sint16, skipped           2
//   bit 6        Instantaneous Power, sint16 W               2
//   bit 7        Average Power, sint16 W                     2
// Cadence 0xFFFF and power 0x7FFF mean "not available". Unlike the other
// formats, a flagged field that does not fit fails the whole value.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "ble/sensors/cycling_power.h"

namespace ventalora::ble {

// The instantaneous power (else the average) and the instantaneous cadence
// (else the average); every other field of the record is absent. Errors:
// "Indoor Bike Data too short: {n} bytes (need at least 2 for flags)",
// "Indoor Bike Data truncated: need {size} bytes at offset {at}, frame is {n}
// bytes", "Indoor Bike Data carries no usable power value (field absent or
// marked not-available)".
std::expected<CyclingPowerMeasurement, std::string> parse_indoor_bike_data(std::span<const std::uint8_t> value);

}  // namespace ventalora::ble
