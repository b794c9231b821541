/*
 * Translates between trainer values and Control Point bytes without doing any I/O or keeping any
 * state. Each parser checks the length before it indexes, so short input comes back as an empty
 * optional or an error text instead of an out-of-range read. The two requests that carry a 16-bit
 * number share one little-endian encoder, and a grade first passes through a saturating
 * conversion.
 */
#include "ble/trainer/ftms_protocol.h"

#include <cmath>

#include <fmt/format.h>

#include "ble/link/wire.h"

namespace ventalora::ble {

namespace {

std::vector<std::uint8_t> with_sint16(std::uint8_t op, std::int16_t v) {
  // The unsigned cast keeps the two's complement bits, so the shift below brings in zeros: -150
  // becomes 0xFF6A and goes out as 6A FF.
  const auto raw = static_cast<std::uint16_t>(v);
  return {op, static_cast<std::uint8_t>(raw & 0xff), static_cast<std::uint8_t>(raw >> 8)};
}

}  // namespace

FtmsResultCode::Variant FtmsResultCode::variant() const {
  // A byte outside the named codes, such as 0x06, never reaches the cast; `wire` still holds it
  // for the text.
  if (wire >= Success && wire <= ControlNotPermitted) return static_cast<Variant>(wire);
  return Reserved;
}

std::string result_code_text(FtmsResultCode code) {
  switch (code.variant()) {
    case FtmsResultCode::Success:
      return "Success";
    case FtmsResultCode::NotSupported:
      return "NotSupported";
    case FtmsResultCode::InvalidParameter:
      return "InvalidParameter";
    case FtmsResultCode::OperationFailed:
      return "OperationFailed";
    case FtmsResultCode::ControlNotPermitted:
      return "ControlNotPermitted";
    case FtmsResultCode::Reserved:
      break;
  }
  return fmt::format("Reserved({})", code.wire);
}

std::optional<FtmsResponse> parse_ftms_response(std::span<const std::uint8_t> value) {
  if (value.size() < 3 || value[0] != ftms_op::kResponseCode) return std::nullopt;
  return FtmsResponse{value[1], FtmsResultCode{value[2]}};
}

std::expected<std::uint32_t, std::string> parse_target_features(std::span<const std::uint8_t> value) {
  // The wanted word starts at offset 4, so 8 bytes are the minimum; further bytes are accepted and
  // ignored.
  if (value.size() < 8) return std::unexpected(fmt::format("Feature data too short: {} bytes", value.size()));
  return wire::u32(value, 4);
}

std::expected<FtmsPowerRange, std::string> parse_power_range(std::span<const std::uint8_t> value) {
  if (value.size() < 6) return std::unexpected(fmt::format("Power range data too short: {} bytes", value.size()));
  return FtmsPowerRange{wire::i16(value, 0), wire::i16(value, 2), wire::u16(value, 4)};
}

std::vector<std::uint8_t> ftms_request_control_request() { return {ftms_op::kRequestControl}; }

std::vector<std::uint8_t> ftms_start_resume_request() { return {ftms_op::kStartResume}; }

std::vector<std::uint8_t> ftms_stop_request() { return {ftms_op::kStopPause, 0x01}; }

std::vector<std::uint8_t> ftms_target_power_request(std::int16_t watts) {
  return with_sint16(ftms_op::kSetTargetPower, watts);
}

std::int16_t ftms_grade_field(double grade_pct) {
  // NaN would pass both range tests below and reach the integer cast, which is undefined for it.
  if (std::isnan(grade_pct)) return 0;
  const double steps = std::round(grade_pct / 0.01);  // halves away from zero
  // Saturation comes before the cast and covers infinities too: 400 % is 40000 steps and is sent
  // as 32767.
  if (steps <= -32768.0) return -32768;
  if (steps >= 32767.0) return 32767;
  return static_cast<std::int16_t>(steps);
}

std::vector<std::uint8_t> ftms_simulation_request(double grade_pct) {
  // Only the two value bytes of this result are used: 2.5 % gives 250, so G0 G1 are FA 00.
  auto grade = with_sint16(ftms_op::kSetSimulation, ftms_grade_field(grade_pct));
  return {ftms_op::kSetSimulation, 0x00, 0x00, grade[1], grade[2], 0x28, 0x33};
}

}  // namespace ventalora::ble
