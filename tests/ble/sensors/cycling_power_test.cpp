// Cycling Power Measurement values laid out as the Cycling Power service
// defines them: 16-bit flags, sint16 power, then the optional fields in the
// service's order, all little-endian.
#include "ble/sensors/cycling_power.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ventalora::ble {
namespace {

using Bytes = std::vector<std::uint8_t>;

CyclingPowerMeasurement watts(std::int16_t w) { return {.instantaneous_power_w = w}; }

TEST(ParseCyclingPower, DecodesEachOptionalField) {
  struct Case {
    Bytes value;
    CyclingPowerMeasurement expected;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0xC8, 0x00}, watts(200)},
      {{0x00, 0x00, 0xFF, 0xFF}, watts(-1)},  // no raw value means "not available"
      {{0x01, 0x00, 0xC8, 0x00, 0x65}, {.instantaneous_power_w = 200, .pedal_balance_pct = 50.5}},
      {{0x02, 0x00, 0xC8, 0x00}, watts(200)},  // balance reference alone: no field
      {{0x04, 0x00, 0xC8, 0x00, 0x40, 0x01}, {.instantaneous_power_w = 200, .accumulated_torque_nm = 10.0}},
      {{0x08, 0x00, 0xC8, 0x00}, watts(200)},  // torque source alone: no field
      {{0x20, 0x00, 0x2C, 0x01, 0x0A, 0x00, 0x00, 0x04},
       {.instantaneous_power_w = 300, .crank_revolutions = 10, .last_crank_event_s = 1.0}},
      {{0x00, 0x08, 0xC8, 0x00, 0x2A, 0x00}, {.instantaneous_power_w = 200, .accumulated_energy_kj = 42}},
      // Wheel data (6 bytes) is skipped before the crank data.
      {{0x30, 0x00, 0xC8, 0x00, 1, 2, 3, 4, 5, 6, 0x0B, 0x00, 0x00, 0x08},
       {.instantaneous_power_w = 200, .crank_revolutions = 11, .last_crank_event_s = 2.0}},
      // Forces, torques (4 + 4), angles (3), dead spots (2 + 2) skipped before the energy.
      {{0xC0, 0x0F, 0xC8, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x07, 0x00},
       {.instantaneous_power_w = 200, .accumulated_energy_kj = 7}},
      // Flags 12-15 and bytes past the energy are not read.
      {{0x00, 0xF0, 0xC8, 0x00, 0xAA, 0xBB}, watts(200)},
      // Balance flagged without its byte: absent, no error.
      {{0x01, 0x00, 0xC8, 0x00}, watts(200)},
      // Crank data with 2 of its 4 bytes: absent.
      {{0x21, 0x00, 0xC8, 0x00, 0x64, 0x0A, 0x00}, {.instantaneous_power_w = 200, .pedal_balance_pct = 50.0}},
  };
  for (const auto& c : cases) {
    auto got = parse_cycling_power(c.value);
    ASSERT_TRUE(got) << ::testing::PrintToString(c.value) << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << ::testing::PrintToString(c.value);
  }
}

TEST(ParseCyclingPower, FailsBelowFourBytesWithTheLength) {
  const Bytes full{0x00, 0x00, 0xC8, 0x00};
  for (std::size_t n = 0; n < 4; ++n) {
    auto got = parse_cycling_power(std::span(full).first(n));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Cycling power data too short: " + std::to_string(n) + " bytes (need at least 4)");
  }
}

TEST(ParseCyclingPower, AFieldThatDoesNotFitLeavesEveryLaterFieldAbsent) {
  // Balance, torque, crank data and energy, every one flagged and present.
  const Bytes full{0x25, 0x08, 0xC8, 0x00, 0x64, 0x40, 0x01, 0x0A, 0x00, 0x00, 0x04, 0x2A, 0x00};
  const CyclingPowerMeasurement all{200, 50.0, 10.0, 10, 1.0, 42, std::nullopt};
  struct Cut {
    std::size_t length;
    CyclingPowerMeasurement expected;
  };
  const Cut cuts[] = {
      {4, watts(200)},
      {5, {200, 50.0}},
      {6, {200, 50.0}},
      {7, {200, 50.0, 10.0}},
      {8, {200, 50.0, 10.0}},
      {9, {200, 50.0, 10.0}},
      {10, {200, 50.0, 10.0}},
      {11, {200, 50.0, 10.0, 10, 1.0}},
      {12, {200, 50.0, 10.0, 10, 1.0}},
      {13, all},
  };
  for (const auto& cut : cuts) {
    auto got = parse_cycling_power(std::span(full).first(cut.length));
    ASSERT_TRUE(got) << cut.length;
    EXPECT_EQ(*got, cut.expected) << cut.length;
  }
}

}  // namespace
}  // namespace ventalora::ble
