#pragma once
// The Cycling Power Control Point (0x2A66) of a power meter, as bytes: the
// zero-offset calibration request and the meter's responses.
//
// Request (written with response):
//   0C            Start Offset Compensation, no parameter
// Response (indicated on 0x2A66):
//   20 OP RV [parameter]   OP the request answered, RV the response value
//   (01 Success, 02 Op Code not supported, 03 Invalid Parameter, 04 Operation
//   Failed). A successful Start Offset Compensation carries the offset as
//   sint16 (raw force in N or raw torque in 1/32 N m, as the meter measures).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ble/link/uuid.h"

namespace ventalora::ble {

namespace uuids {
inline constexpr Uuid kCyclingPowerControlPoint = Uuid::sig(0x2A66);
}  // namespace uuids

namespace cycling_power_op {
inline constexpr std::uint8_t kStartOffsetCompensation = 0x0C;
inline constexpr std::uint8_t kResponseCode = 0x20;
inline constexpr std::uint8_t kSuccess = 0x01;
}  // namespace cycling_power_op

struct CyclingPowerResponse {
  std::uint8_t request_op = 0;
  std::uint8_t result = 0;
  std::vector<std::uint8_t> parameter;  // the bytes after the response value
  bool operator==(const CyclingPowerResponse&) const = default;
};

// A Control Point value as a response: at least 3 bytes starting with 0x20;
// none for anything else.
std::optional<CyclingPowerResponse> parse_cycling_power_response(std::span<const std::uint8_t> value);

// The offset of a successful Start Offset Compensation response; none for
// any other response or when the meter sent no parameter.
std::optional<std::int16_t> compensation_offset(const CyclingPowerResponse& response);

// "Success", "Op Code not supported", "Invalid Parameter", "Operation
// Failed", or "response value 0x{:02X}" for a value outside the table.
std::string cycling_power_result_text(std::uint8_t result);

std::vector<std::uint8_t> start_offset_compensation_request();

}  // namespace ventalora::ble
