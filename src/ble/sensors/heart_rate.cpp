/*
 * Decodes a heart-rate notification in one pass; the order of reads matters because the rate's
 * width, chosen by bit 0, shifts every field after it.
 */
#include "ble/sensors/heart_rate.h"

#include "ble/link/field_reader.h"

namespace ventalora::ble {

std::expected<HeartRateMeasurement, std::string> parse_heart_rate(std::span<const std::uint8_t> value) {
  if (value.empty()) return std::unexpected(std::string("Empty heart rate data"));
  const std::uint8_t flags = value[0];
  HeartRateMeasurement m;
  FieldReader in(value, 1);
  if (flags & 0x01) {
    auto bpm = in.u16();
    if (!bpm) return std::unexpected(std::string("Data too short for u16 HR value"));
    m.heart_rate_bpm = *bpm;
  } else {
    auto bpm = in.u8();
    if (!bpm) return std::unexpected(std::string("Data too short for u8 HR value"));
    m.heart_rate_bpm = *bpm;
  }
  // Flags 0x06 give true and 0x04 gives false; 0x02 alone leaves the value absent.
  if (flags & 0x04) m.contact_detected = (flags & 0x02) != 0;
  if (flags & 0x08) m.energy_expended_kj = in.u16();
  // Takes whatever pairs remain, possibly none; a raw 512 becomes 500 ms.
  if (flags & 0x10) {
    while (in.fits(2)) m.rr_intervals_ms.push_back(*in.u16() * (1000.0 / 1024.0));
  }
  return m;
}

}  // namespace ventalora::ble
