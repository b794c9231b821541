#pragma once
// The Fitness Machine Control Point (0x2AD9) of a smart trainer and the two
// values read at setup, as bytes: pure builders and total parsers.
//
// Requests (written with response; little-endian; byte 0 is the op code):
//   00                    Request Control
//   05 P0 P1              Set Target Power, sint16 W
//   07                    Start or Resume
//   08 01                 Stop or Pause, control information 01 = Stop
//   11 W0 W1 G0 G1 C R    Set Indoor Bike Simulation Parameters: wind speed
//                         sint16 in 0.001 m/s (always 0), grade sint16 in
//                         0.01 %, rolling resistance uint8 in 0.0001 (always
//                         0x28 = 0.0040), wind resistance uint8 in 0.01 kg/m
//                         (always 0x33 = 0.51 kg/m)
// Response (indicated or notified on 0x2AD9):
//   80 OP RC [parameters]  OP the request answered, RC the result code
//   (01 Success, 02 Not Supported, 03 Invalid Parameter, 04 Operation
//   Failed, 05 Control Not Permitted); parameters are not read.
// Fitness Machine Feature (0x2ACC): bytes 0-3 the machine features (not
// read), bytes 4-7 the Target Setting Features, uint32; bit 3 power target
// (ERG), bit 13 indoor bike simulation.
// Supported Power Range (0x2AD8): sint16 minimum W, sint16 maximum W, uint16
// minimum increment W.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ble/link/uuid.h"

namespace ventalora::ble {

namespace uuids {
inline constexpr Uuid kFitnessMachineFeature = Uuid::sig(0x2ACC);
inline constexpr Uuid kSupportedPowerRange = Uuid::sig(0x2AD8);
inline constexpr Uuid kFitnessMachineControlPoint = Uuid::sig(0x2AD9);
}  // namespace uuids

namespace ftms_op {
inline constexpr std::uint8_t kRequestControl = 0x00;
inline constexpr std::uint8_t kSetTargetPower = 0x05;
inline constexpr std::uint8_t kStartResume = 0x07;
inline constexpr std::uint8_t kStopPause = 0x08;
inline constexpr std::uint8_t kSetSimulation = 0x11;
inline constexpr std::uint8_t kResponseCode = 0x80;
}  // namespace ftms_op

inline constexpr std::uint32_t kFtmsErgBit = 1u << 3;
inline constexpr std::uint32_t kFtmsSimulationBit = 1u << 13;

// The result code of a Control Point response, as received.
struct FtmsResultCode {
  enum Variant : std::uint8_t {
    Reserved = 0,  // 0x00 and 0x06 to 0xFF
    Success = 0x01,
    NotSupported = 0x02,
    InvalidParameter = 0x03,
    OperationFailed = 0x04,
    ControlNotPermitted = 0x05,
  };

  std::uint8_t wire = 0;

  Variant variant() const;
  bool operator==(const FtmsResultCode&) const = default;
};

// "Success", "NotSupported", "InvalidParameter", "OperationFailed",
// "ControlNotPermitted", or "Reserved(n)" with the wire value in decimal.
std::string result_code_text(FtmsResultCode code);

struct FtmsResponse {
  std::uint8_t request_op = 0;
  FtmsResultCode result;
  bool operator==(const FtmsResponse&) const = default;
};

// A Control Point value as a response: at least 3 bytes starting with 0x80;
// none for anything else.
std::optional<FtmsResponse> parse_ftms_response(std::span<const std::uint8_t> value);

struct FtmsPowerRange {
  std::int16_t min_watts = 0;
  std::int16_t max_watts = 0;
  std::uint16_t step_watts = 0;  // shown in logs, never applied
  bool operator==(const FtmsPowerRange&) const = default;
};

// The Target Setting Features word. Error: "Feature data too short: {n} bytes".
std::expected<std::uint32_t, std::string> parse_target_features(std::span<const std::uint8_t> value);

// Error: "Power range data too short: {n} bytes".
std::expected<FtmsPowerRange, std::string> parse_power_range(std::span<const std::uint8_t> value);

std::vector<std::uint8_t> ftms_request_control_request();
std::vector<std::uint8_t> ftms_start_resume_request();
std::vector<std::uint8_t> ftms_stop_request();
std::vector<std::uint8_t> ftms_target_power_request(std::int16_t watts);
std::vector<std::uint8_t> ftms_simulation_request(double grade_pct);

// The grade field for a grade in percent: grade / 0.01 rounded half away
// from zero, saturated to the sint16 range; 0 for a value that is no number.
std::int16_t ftms_grade_field(double grade_pct);

}  // namespace ventalora::ble
