/*
 * Decodes a power notification by testing the flag bits in ascending order while one cursor moves
 * through the bytes. Unwanted fields must still be skipped, or every later field would be read
 * from the wrong offset.
 */
#include "ble/sensors/cycling_power.h"

#include <fmt/format.h>

#include "ble/link/field_reader.h"

namespace ventalora::ble {

std::expected<CyclingPowerMeasurement, std::string> parse_cycling_power(std::span<const std::uint8_t> value) {
  if (value.size() < 4) {
    return std::unexpected(fmt::format("Cycling power data too short: {} bytes (need at least 4)", value.size()));
  }
  FieldReader in(value, 0);
  // The size check above covers both unconditional dereferences, here and for the power.
  const std::uint16_t flags = *in.u16();
  CyclingPowerMeasurement m;
  m.instantaneous_power_w = static_cast<std::int16_t>(*in.u16());
  auto flagged = [flags](int bit) { return (flags >> bit & 1) != 0; };

  if (flagged(0)) {
    if (auto raw = in.u8()) m.pedal_balance_pct = *raw * 0.5;
  }
  if (flagged(2)) {
    if (auto raw = in.u16()) m.accumulated_torque_nm = *raw / 32.0;
  }
  if (flagged(4)) in.skip(6);
  if (flagged(5)) {
    // Both halves or neither: the revolutions alone are no use.
    if (in.fits(4)) {
      m.crank_revolutions = *in.u16();
      m.last_crank_event_s = *in.u16() / 1024.0;
    } else {
      // Moves past the end on purpose: with two bytes left and bit 11 set, they would otherwise be
      // read as the energy.
      in.skip(4);
    }
  }
  if (flagged(6)) in.skip(4);
  if (flagged(7)) in.skip(4);
  if (flagged(8)) in.skip(3);
  if (flagged(9)) in.skip(2);
  if (flagged(10)) in.skip(2);
  if (flagged(11)) m.accumulated_energy_kj = in.u16();
  return m;
}

}  // namespace ventalora::ble
