#pragma once
// Heart Rate Measurement (characteristic 0x2A37) as this program keeps it:
// the record a heart-rate strap's stream carries.
#include <cstdint>
#include <optional>
#include <vector>

namespace ventalora::ble {

struct HeartRateMeasurement {
  std::uint16_t heart_rate_bpm = 0;
  std::optional<bool> contact_detected;  // absent: the strap does not report contact
  std::optional<std::uint16_t> energy_expended_kj;
  std::vector<double> rr_intervals_ms;  // in the order received
};

}  // namespace ventalora::ble
