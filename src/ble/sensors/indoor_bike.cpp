/*
 * Decodes a trainer's notification by passing each field, wanted or not, through one helper that
 * advances a shared cursor and remembers the first truncation. Only after the whole layout has
 * been walked are the power and cadence chosen from their instantaneous and average values.
 */
#include "ble/sensors/indoor_bike.h"

#include <optional>

#include <fmt/format.h>

#include "ble/link/field_reader.h"

namespace ventalora::ble {

namespace {

// Both markers are compared with the raw bits, before any scaling or sign conversion.
constexpr std::uint16_t kCadenceNotAvailable = 0xFFFF;
constexpr std::uint16_t kPowerNotAvailable = 0x7FFF;

std::optional<double> cadence_of(std::optional<std::uint16_t> raw) {
  if (!raw || *raw == kCadenceNotAvailable) return std::nullopt;
  return *raw * 0.5;
}

// The cast restores the sign: raw 0xFF9C is -100 W.
std::optional<std::int16_t> power_of(std::optional<std::uint16_t> raw) {
  if (!raw || *raw == kPowerNotAvailable) return std::nullopt;
  return static_cast<std::int16_t>(*raw);
}

}  // namespace

std::expected<CyclingPowerMeasurement, std::string> parse_indoor_bike_data(std::span<const std::uint8_t> value) {
  if (value.size() < 2) {
    return std::unexpected(
        fmt::format("Indoor Bike Data too short: {} bytes (need at least 2 for flags)", value.size()));
  }
  FieldReader in(value, 0);
  const std::uint16_t flags = *in.u16();
  // Serves as both the error text and the stop flag: once it is set, later calls to field read
  // nothing.
  std::string truncated;
  // The field's bytes when it is present and fits; a present field that does
  // not fit ends the decoding with its text.
  auto field = [&](bool present, std::size_t size) -> std::optional<std::uint16_t> {
    if (!present || !truncated.empty()) return std::nullopt;
    if (!in.fits(size)) {
      // With flags 0x0044 and a 7-byte frame, speed and cadence fill bytes 2 to 5, so the power
      // fails as 2 bytes at offset 6.
      truncated = fmt::format("Indoor Bike Data truncated: need {} bytes at offset {}, frame is {} bytes", size,
                              in.position(), value.size());
      return std::nullopt;
    }
    // A 3-byte field cannot be returned in 16 bits, so it is only stepped over.
    if (size != 2) {
      in.skip(size);
      return std::nullopt;
    }
    return in.u16();
  };
  auto flagged = [flags](int bit) { return (flags >> bit & 1) != 0; };

  (void)field(!flagged(0), 2);  // instantaneous speed
  (void)field(flagged(1), 2);   // average speed
  // The order of these calls is the wire layout; moving one shifts all that follow.
  const auto cadence_now = field(flagged(2), 2);
  const auto cadence_avg = field(flagged(3), 2);
  (void)field(flagged(4), 3);  // total distance
  (void)field(flagged(5), 2);  // resistance level
  const auto power_now = field(flagged(6), 2);
  const auto power_avg = field(flagged(7), 2);
  // A truncated average power fails the value even when the instantaneous power was read.
  if (!truncated.empty()) return std::unexpected(std::move(truncated));

  // The average is used when the instantaneous value is absent or marked not available. A reading
  // of 0 W is a present value and is kept.
  const auto power = power_of(power_now) ? power_of(power_now) : power_of(power_avg);
  if (!power) {
    return std::unexpected(
        std::string("Indoor Bike Data carries no usable power value (field absent or marked not-available)"));
  }
  CyclingPowerMeasurement m;
  m.instantaneous_power_w = *power;
  // Unlike power, cadence may be missing from both sources without an error.
  m.cadence_rpm = cadence_of(cadence_now) ? cadence_of(cadence_now) : cadence_of(cadence_avg);
  return m;
}

}  // namespace ventalora::ble
