// Indoor Bike Data values laid out as the Fitness Machine service defines
// them: 16-bit flags, then speed (present while bit 0 is clear), average
// speed, cadences in 1/2 rpm, distance (24 bits), resistance, powers.
#include "ble/sensors/indoor_bike.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ventalora::ble {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kNoPower = "Indoor Bike Data carries no usable power value (field absent or marked not-available)";

std::string truncated(std::size_t size, std::size_t at, std::size_t length) {
  return "Indoor Bike Data truncated: need " + std::to_string(size) + " bytes at offset " + std::to_string(at) +
         ", frame is " + std::to_string(length) + " bytes";
}

TEST(ParseIndoorBikeData, PicksPowerAndCadenceFromTheFlaggedFields) {
  struct Case {
    Bytes value;
    std::int16_t watts;
    std::optional<double> cadence;
  };
  const Case cases[] = {
      {{0x41, 0x00, 0x96, 0x00}, 150, std::nullopt},
      {{0x45, 0x00, 0xB4, 0x00, 0x96, 0x00}, 150, 90.0},
      // Speed first when bit 0 is clear.
      {{0x40, 0x00, 0xE8, 0x03, 0x96, 0x00}, 150, std::nullopt},
      // Every field: speed, average speed, cadences, distance, resistance, powers.
      {{0xFE, 0x00, 1, 2, 3, 4, 0xB4, 0x00, 0xAA, 0x00, 5, 6, 7, 8, 9, 0xFA, 0x00, 0xC8, 0x00}, 250, 90.0},
      // Not-available instantaneous values fall back to the averages.
      {{0xCD, 0x00, 0xFF, 0xFF, 0xAA, 0x00, 0xFF, 0x7F, 0xC8, 0x00}, 200, 85.0},
      {{0x89, 0x00, 0xAA, 0x00, 0xC8, 0x00}, 200, 85.0},
      {{0x45, 0x00, 0xFF, 0xFF, 0x96, 0x00}, 150, std::nullopt},
      // Negative power passes as it is.
      {{0x41, 0x00, 0xF6, 0xFF}, -10, std::nullopt},
      // Bits 8-15 announce fields that are never read, present or not.
      {{0x41, 0xFF, 0x96, 0x00}, 150, std::nullopt},
      {{0x41, 0xFF, 0x96, 0x00, 1, 2, 3}, 150, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_indoor_bike_data(c.value);
    ASSERT_TRUE(got) << ::testing::PrintToString(c.value) << ": " << got.error();
    EXPECT_EQ(*got, (CyclingPowerMeasurement{.instantaneous_power_w = c.watts, .cadence_rpm = c.cadence}))
        << ::testing::PrintToString(c.value);
  }
}

TEST(ParseIndoorBikeData, RefusesShortTruncatedAndPowerlessValues) {
  const std::pair<Bytes, std::string> cases[] = {
      {{}, "Indoor Bike Data too short: 0 bytes (need at least 2 for flags)"},
      {{0x01}, "Indoor Bike Data too short: 1 bytes (need at least 2 for flags)"},
      {{0x40, 0x00, 0x96, 0x00}, truncated(2, 4, 4)},               // the speed took the power's bytes
      {{0x51, 0x00, 0x01, 0x02}, truncated(3, 2, 4)},               // distance is three bytes
      {{0x01, 0x00}, kNoPower},                                     // no power field
      {{0x41, 0x00, 0xFF, 0x7F}, kNoPower},                         // not available, no average
      {{0xC1, 0x00, 0xFF, 0x7F, 0xFF, 0x7F}, kNoPower},             // neither available
  };
  for (const auto& [value, error] : cases) {
    auto got = parse_indoor_bike_data(value);
    ASSERT_FALSE(got) << ::testing::PrintToString(value);
    EXPECT_EQ(got.error(), error);
  }
}

TEST(ParseIndoorBikeData, EveryCutOfAFullValueNamesTheFieldThatDoesNotFit) {
  const Bytes full{0xFE, 0x00, 1, 2, 3, 4, 0xB4, 0x00, 0xAA, 0x00, 5, 6, 7, 8, 9, 0xFA, 0x00, 0xC8, 0x00};
  // Field starts and sizes in order: speed 2@2, average speed 2@4, cadence
  // 2@6, average cadence 2@8, distance 3@10, resistance 2@13, power 2@15,
  // average power 2@17.
  const std::pair<std::size_t, std::size_t> fields[] = {{2, 2},  {4, 2},  {6, 2},  {8, 2},
                                                        {10, 3}, {13, 2}, {15, 2}, {17, 2}};
  for (std::size_t n = 2; n < full.size(); ++n) {
    std::pair<std::size_t, std::size_t> cut_field{};
    for (const auto& f : fields) {
      if (f.first + f.second > n) {
        cut_field = f;
        break;
      }
    }
    auto got = parse_indoor_bike_data(std::span(full).first(n));
    ASSERT_FALSE(got) << n;
    EXPECT_EQ(got.error(), truncated(cut_field.second, cut_field.first, n));
  }
  EXPECT_TRUE(parse_indoor_bike_data(full));
}

}  // namespace
}  // namespace ventalora::ble
