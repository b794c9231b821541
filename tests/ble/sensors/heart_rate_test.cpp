// Heart Rate Measurement values laid out as the Heart Rate service defines
// them: flags, the rate in 8 or 16 bits, Energy Expended, RR intervals in
// 1/1024 s, all little-endian.
#include "ble/sensors/heart_rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ventalora::ble {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ParseHeartRate, DecodesEachFlagCombination) {
  struct Case {
    Bytes value;
    HeartRateMeasurement expected;
  };
  const Case cases[] = {
      {{0x00, 0x48}, {72, std::nullopt, std::nullopt, {}}},
      {{0x01, 0x2C, 0x01}, {300, std::nullopt, std::nullopt, {}}},            // 16-bit rate
      {{0x04, 0x48}, {72, false, std::nullopt, {}}},                          // contact supported, not detected
      {{0x06, 0x48}, {72, true, std::nullopt, {}}},                           // supported and detected
      {{0x02, 0x48}, {72, std::nullopt, std::nullopt, {}}},                   // detected without support: absent
      {{0x08, 0x48, 0x34, 0x12}, {72, std::nullopt, 0x1234, {}}},            // energy
      {{0x16, 0x48, 0x00, 0x04}, {72, true, std::nullopt, {1000.0}}},         // contact and one RR
      {{0x10, 0x3C, 0x00, 0x04, 0x01}, {60, std::nullopt, std::nullopt, {1000.0}}},  // trailing byte ignored
      {{0x18, 0x50, 0x10}, {80, std::nullopt, std::nullopt, {}}},            // energy cut short, no RR
      // 16-bit rate, energy and three RR intervals (1 s, 0.5 s, 1/1024 s).
      {{0x19, 0xB4, 0x00, 0x0A, 0x00, 0x00, 0x04, 0x00, 0x02, 0x01, 0x00},
       {180, std::nullopt, 10, {1000.0, 500.0, 0.9765625}}},
      // Energy and RR flagged with two bytes left: they are the energy.
      {{0x18, 0x50, 0x05, 0x00}, {80, std::nullopt, 5, {}}},
      // Bits 5-7 change nothing.
      {{0xE0, 0x48}, {72, std::nullopt, std::nullopt, {}}},
  };
  for (const auto& c : cases) {
    auto got = parse_heart_rate(c.value);
    ASSERT_TRUE(got) << ::testing::PrintToString(c.value) << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << ::testing::PrintToString(c.value);
  }
}

TEST(ParseHeartRate, FailsOnlyWithoutAHeartRate) {
  const std::pair<Bytes, std::string> cases[] = {
      {{}, "Empty heart rate data"},
      {{0x00}, "Data too short for u8 HR value"},
      {{0x1E}, "Data too short for u8 HR value"},
      {{0x01}, "Data too short for u16 HR value"},
      {{0x01, 0x48}, "Data too short for u16 HR value"},
  };
  for (const auto& [value, error] : cases) {
    auto got = parse_heart_rate(value);
    ASSERT_FALSE(got) << ::testing::PrintToString(value);
    EXPECT_EQ(got.error(), error);
  }
}

TEST(ParseHeartRate, EveryCutOfAFullValueKeepsWhatFits) {
  // 16-bit rate, contact, energy and two RR intervals.
  const Bytes full{0x1F, 0x96, 0x00, 0x07, 0x00, 0x00, 0x04, 0x00, 0x08};
  struct Cut {
    std::size_t length;
    std::optional<std::uint16_t> energy;
    std::vector<double> rr;
  };
  const Cut cuts[] = {{3, std::nullopt, {}}, {4, std::nullopt, {}},   {5, 7, {}},           {6, 7, {}},
                      {7, 7, {1000.0}},      {8, 7, {1000.0}},        {9, 7, {1000.0, 2000.0}}};
  EXPECT_FALSE(parse_heart_rate(std::span(full).first(1)));
  EXPECT_FALSE(parse_heart_rate(std::span(full).first(2)));
  for (const auto& cut : cuts) {
    auto got = parse_heart_rate(std::span(full).first(cut.length));
    ASSERT_TRUE(got) << cut.length;
    EXPECT_EQ(*got, (HeartRateMeasurement{150, true, cut.energy, cut.rr})) << cut.length;
  }
}

}  // namespace
}  // namespace ventalora::ble
