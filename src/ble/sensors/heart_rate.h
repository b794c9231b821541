#pragma once
// Heart Rate Measurement (characteristic 0x2A37 of the Heart Rate service
// 0x180D) as this program keeps it: the record a heart-rate strap's stream
// carries, and its decoder.
//
//   byte 0       flags: bit 0 16-bit rate, bit 1 contact detected, bit 2
//                contact detection supported, bit 3 energy present, bit 4 RR
//                intervals present (bits 5-7 not read)
//   1 or 1-2     heart rate, uint8 or uint16 bpm
//   next 2       Energy Expended, uint16 kJ (when flagged)
//   then 2 each  RR intervals, uint16 in 1/1024 s (when flagged)
//
// Little-endian throughout. Only a missing heart rate fails; an energy field
// that does not fit is absent, and a single trailing RR byte is ignored.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ventalora::ble {

struct HeartRateMeasurement {
  std::uint16_t heart_rate_bpm = 0;
  std::optional<bool> contact_detected;  // absent: the strap does not report contact
  std::optional<std::uint16_t> energy_expended_kj;
  std::vector<double> rr_intervals_ms;  // in the order received

  bool operator==(const HeartRateMeasurement&) const = default;
};

// One notification value of any length; the error is the text the stream
// logs ("Empty heart rate data", "Data too short for u8 HR value", "Data too
// short for u16 HR value").
std::expected<HeartRateMeasurement, std::string> parse_heart_rate(std::span<const std::uint8_t> value);

}  // namespace ventalora::ble
