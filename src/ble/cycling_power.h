#pragma once
// One decoded power reading (Cycling Power Measurement 0x2A63 or a trainer's
// Indoor Bike Data 0x2AD2): the record a power stream carries. The stream
// fills `cadence_rpm` where it can derive one.
#include <cstdint>
#include <optional>

namespace ventalora::ble {

struct CyclingPowerMeasurement {
  std::int16_t instantaneous_power_w = 0;
  std::optional<double> pedal_balance_pct;
  std::optional<double> accumulated_torque_nm;
  std::optional<std::uint16_t> crank_revolutions;  // wraps at 65,536
  std::optional<double> last_crank_event_s;        // 1/1024 s resolution, wraps at 64 s
  std::optional<std::uint16_t> accumulated_energy_kj;
  std::optional<double> cadence_rpm;
};

}  // namespace ventalora::ble
