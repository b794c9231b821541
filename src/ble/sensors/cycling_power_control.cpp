/*
 * Converts between control point bytes and values without keeping state. A reply goes through
 * parse_cycling_power_response first, and compensation_offset then reads the number from the
 * parsed result.
 */
#include "ble/sensors/cycling_power_control.h"

#include <fmt/format.h>

#include "ble/link/wire.h"

namespace ventalora::ble {

std::optional<CyclingPowerResponse> parse_cycling_power_response(std::span<const std::uint8_t> value) {
  // The size test comes first so that value[0] is not indexed on an empty span.
  if (value.size() < 3 || value[0] != cycling_power_op::kResponseCode) return std::nullopt;
  // For example, 20 0C 01 F6 FF gives request 0C, result 01 and parameter F6 FF.
  return CyclingPowerResponse{value[1], value[2], {value.begin() + 3, value.end()}};
}

std::optional<std::int16_t> compensation_offset(const CyclingPowerResponse& response) {
  // Bytes after a failed reply, or a reply to another request, are not an offset.
  if (response.request_op != cycling_power_op::kStartOffsetCompensation ||
      response.result != cycling_power_op::kSuccess || response.parameter.size() < 2) {
    return std::nullopt;
  }
  return wire::i16(response.parameter, 0);
}

std::string cycling_power_result_text(std::uint8_t result) {
  switch (result) {
    case 0x01:
      return "Success";
    case 0x02:
      return "Op Code not supported";
    case 0x03:
      return "Invalid Parameter";
    case 0x04:
      return "Operation Failed";
    default:
      return fmt::format("response value 0x{:02X}", result);
  }
}

std::vector<std::uint8_t> start_offset_compensation_request() {
  return {cycling_power_op::kStartOffsetCompensation};
}

}  // namespace ventalora::ble
