// The Control Point bytes of trainers and power meters and the values read
// from a trainer at setup, as tables of tiny byte vectors.
#include "ble/trainer/ftms_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "ble/sensors/cycling_power_control.h"

namespace ventalora::ble {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each request is one op code byte, followed where it has a parameter by little-endian fields. The
// power target is a signed 16-bit number of watts: 2500 is 0x09C4 and goes out as C4 09, and -1
// goes out in two's complement as FF FF.
TEST(FtmsRequests, BytesOfEachRequest) {
  EXPECT_EQ(ftms_request_control_request(), Bytes{0x00});
  EXPECT_EQ(ftms_start_resume_request(), Bytes{0x07});
  EXPECT_EQ(ftms_stop_request(), (Bytes{0x08, 0x01}));
  EXPECT_EQ(ftms_target_power_request(2500), (Bytes{0x05, 0xC4, 0x09}));
  EXPECT_EQ(ftms_target_power_request(200), (Bytes{0x05, 0xC8, 0x00}));
  EXPECT_EQ(ftms_target_power_request(-1), (Bytes{0x05, 0xFF, 0xFF}));
  // Only the fourth and fifth bytes depend on the grade, which is sent in hundredths of a percent:
  // 2.5 gives 250 or 0x00FA, sent as FA 00, and -2.5 gives 0xFF06, sent as 06 FF. The other bytes
  // stay the same for each grade tried here.
  EXPECT_EQ(ftms_simulation_request(0.0), (Bytes{0x11, 0x00, 0x00, 0x00, 0x00, 0x28, 0x33}));
  EXPECT_EQ(ftms_simulation_request(2.5), (Bytes{0x11, 0x00, 0x00, 0xFA, 0x00, 0x28, 0x33}));
  EXPECT_EQ(ftms_simulation_request(-2.5), (Bytes{0x11, 0x00, 0x00, 0x06, 0xFF, 0x28, 0x33}));
}

// The field is the grade times 100, rounded to the nearest integer and held within a signed 16-bit
// range. So 0.006 becomes 0.6 and then 1, 0.004 becomes 0, and 400.0 would be 40000 but stops at
// 32767 instead of wrapping to a negative slope. NaN must have a result of its own, here 0,
// because converting it to an integer is undefined in C++.
TEST(FtmsRequests, GradeFieldRoundsHalvesAwayFromZeroAndSaturates) {
  struct Case {
    double grade;
    std::int16_t field;
  };
  const Case cases[] = {
      {0.0, 0},          {1.0, 100},       {-0.5, -50},     {0.006, 1},        {-0.006, -1},  {0.004, 0},
      {327.67, 32767},   {400.0, 32767},   {-327.68, -32768}, {-1000.0, -32768},
      {std::numeric_limits<double>::infinity(), 32767},
      {-std::numeric_limits<double>::infinity(), -32768},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grade);
    EXPECT_EQ(ftms_grade_field(c.grade), c.field);
  }
}

// A response starts with 0x80, then the op code it answers, then the result code. Fewer than three
// bytes or another first byte gives no response, while bytes after the third are dropped. The
// result code is not checked at this stage, so 0xFF comes through unchanged.
TEST(FtmsResponses, OnlyA3ByteResponseFrameIsAResponse) {
  struct Case {
    Bytes value;
    std::optional<FtmsResponse> response;
  };
  const Case cases[] = {
      {{0x80, 0x05, 0x01}, FtmsResponse{0x05, {0x01}}},
      {{0x80, 0x11, 0x05, 0xAA, 0xBB}, FtmsResponse{0x11, {0x05}}},  // parameters ignored
      {{0x80, 0x00, 0xFF}, FtmsResponse{0x00, {0xFF}}},
      {{0x80, 0x05}, std::nullopt},
      {{0x80}, std::nullopt},
      {{}, std::nullopt},
      {{0x05, 0x80, 0x01}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_ftms_response(c.value), c.response);
  }
}

// The wire byte is kept as it came and only classified when asked. A reserved code therefore still
// shows its number, in decimal, so that 0xFF reads as Reserved(255).
TEST(FtmsResponses, ResultCodeNamesAndVariants) {
  struct Case {
    std::uint8_t wire;
    FtmsResultCode::Variant variant;
    const char* text;
  };
  const Case cases[] = {
      {0x01, FtmsResultCode::Success, "Success"},
      {0x02, FtmsResultCode::NotSupported, "NotSupported"},
      {0x03, FtmsResultCode::InvalidParameter, "InvalidParameter"},
      {0x04, FtmsResultCode::OperationFailed, "OperationFailed"},
      {0x05, FtmsResultCode::ControlNotPermitted, "ControlNotPermitted"},
      {0x00, FtmsResultCode::Reserved, "Reserved(0)"},
      {0x06, FtmsResultCode::Reserved, "Reserved(6)"},
      {0xFF, FtmsResultCode::Reserved, "Reserved(255)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FtmsResultCode{c.wire}.variant(), c.variant);
    EXPECT_EQ(result_code_text({c.wire}), c.text);
  }
}

TEST(FtmsSetupValues, FeaturesAndPowerRange) {
  // The target features are the little-endian 32-bit word in bytes 4 to 7. The four FF bytes
  // before it must not leak into the result, and the next case shows that a ninth byte is ignored.
  EXPECT_EQ(parse_target_features(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x20, 0x00, 0x80}), 0x80002008u);
  EXPECT_EQ(parse_target_features(Bytes{0, 0, 0, 0, 0x08, 0, 0, 0, 0x99}), 0x00000008u);
  EXPECT_EQ(parse_target_features(Bytes(7, 0)).error(), "Feature data too short: 7 bytes");
  EXPECT_EQ(parse_target_features(Bytes{}).error(), "Feature data too short: 0 bytes");

  // Minimum and maximum are signed and the step is unsigned: F6 FF reads as -10 in the first
  // field, but FF FF reads as 65535 in the last.
  EXPECT_EQ(parse_power_range(Bytes{0x00, 0x00, 0xD0, 0x07, 0x01, 0x00}), (FtmsPowerRange{0, 2000, 1}));
  EXPECT_EQ(parse_power_range(Bytes{0xF6, 0xFF, 0xA0, 0x0F, 0xFF, 0xFF, 0x01}), (FtmsPowerRange{-10, 4000, 65535}));
  EXPECT_EQ(parse_power_range(Bytes(5, 0)).error(), "Power range data too short: 5 bytes");
}

// These responses start with 0x20, not 0x80, and the parser keeps the bytes after the result code
// because the offset is read from them.
TEST(CyclingPowerControlPoint, RequestAndResponses) {
  EXPECT_EQ(start_offset_compensation_request(), Bytes{0x0C});
  struct Case {
    Bytes value;
    std::optional<CyclingPowerResponse> response;
    // An offset needs op code 0x0C, result 0x01 and at least two parameter bytes, read as a signed
    // little-endian number: E8 FF is 0xFFE8, or -24. A third parameter byte is ignored.
    std::optional<std::int16_t> offset;
  };
  const Case cases[] = {
      {{0x20, 0x0C, 0x01, 0xE8, 0xFF}, CyclingPowerResponse{0x0C, 0x01, {0xE8, 0xFF}}, -24},
      {{0x20, 0x0C, 0x01, 0x10, 0x00, 0x07}, CyclingPowerResponse{0x0C, 0x01, {0x10, 0x00, 0x07}}, 16},
      {{0x20, 0x0C, 0x01, 0x10}, CyclingPowerResponse{0x0C, 0x01, {0x10}}, std::nullopt},
      {{0x20, 0x0C, 0x01}, CyclingPowerResponse{0x0C, 0x01, {}}, std::nullopt},
      {{0x20, 0x0C, 0x04, 0x10, 0x00}, CyclingPowerResponse{0x0C, 0x04, {0x10, 0x00}}, std::nullopt},
      {{0x20, 0x01, 0x01, 0x10, 0x00}, CyclingPowerResponse{0x01, 0x01, {0x10, 0x00}}, std::nullopt},
      {{0x20, 0x0C}, std::nullopt, std::nullopt},
      {{0x80, 0x0C, 0x01}, std::nullopt, std::nullopt},
      {{}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto response = parse_cycling_power_response(c.value);
    EXPECT_EQ(response, c.response);
    // The offset is taken from a parsed response, so rows that do not parse have none to compare.
    if (response) {
      EXPECT_EQ(compensation_offset(*response), c.offset);
    }
  }
  EXPECT_EQ(cycling_power_result_text(0x01), "Success");
  EXPECT_EQ(cycling_power_result_text(0x02), "Op Code not supported");
  EXPECT_EQ(cycling_power_result_text(0x03), "Invalid Parameter");
  EXPECT_EQ(cycling_power_result_text(0x04), "Operation Failed");
  // Values without a name are shown as two hexadecimal digits, unlike the decimal Reserved text of
  // the trainer's codes.
  EXPECT_EQ(cycling_power_result_text(0x00), "response value 0x00");
  EXPECT_EQ(cycling_power_result_text(0xAB), "response value 0xAB");
}

}  // namespace
}  // namespace ventalora::ble
