#pragma once
// One decoded power reading (Cycling Power Measurement 0x2A63 or a trainer's
// Indoor Bike Data 0x2AD2, see indoor_bike.h): the record a power stream
// carries. The stream fills `cadence_rpm` where it can derive one.
//
// Cycling Power Measurement, little-endian:
//   0-1   flags (bits 12-15 not read)
//   2-3   Instantaneous Power, sint16 W (0xFFFF is -1 W)
//   then, each when its flag bit is set, in this order:
//   bit 0  Pedal Power Balance, uint8 in 1/2 %               1 byte
//   bit 2  Accumulated Torque, uint16 in 1/32 N m            2
//   bit 4  Wheel Revolution Data (uint32 + uint16), skipped  6
//   bit 5  Crank Revolution Data: uint16 revolutions,
//          uint16 last event time in 1/1024 s                4
//   bit 6  Extreme Force Magnitudes, skipped                 4
//   bit 7  Extreme Torque Magnitudes, skipped                4
//   bit 8  Extreme Angles, skipped                           3
//   bit 9  Top Dead Spot Angle, skipped                      2
//   bit 10 Bottom Dead Spot Angle, skipped                   2
//   bit 11 Accumulated Energy, uint16 kJ                     2
// A flagged field that does not fit is absent, and so is every later one.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace ventalora::ble {

struct CyclingPowerMeasurement {
  std::int16_t instantaneous_power_w = 0;
  std::optional<double> pedal_balance_pct;
  std::optional<double> accumulated_torque_nm;
  std::optional<std::uint16_t> crank_revolutions;  // wraps at 65,536
  std::optional<double> last_crank_event_s;        // 1/1024 s resolution, wraps at 64 s
  std::optional<std::uint16_t> accumulated_energy_kj;
  std::optional<double> cadence_rpm;

  bool operator==(const CyclingPowerMeasurement&) const = default;
};

// One notification value of any length; fails only below 4 bytes, with
// "Cycling power data too short: {n} bytes (need at least 4)". The cadence is
// always absent.
std::expected<CyclingPowerMeasurement, std::string> parse_cycling_power(std::span<const std::uint8_t> value);

}  // namespace ventalora::ble
