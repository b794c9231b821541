// The Calibre decoders over tiny byte vectors: the breath record at every
// length up to one past its size, and the battery curve at its edges.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/le_bytes.h"

#include "ble/calibre/calibre_protocol.h"
#include "support/log_capture.h"

namespace ventalora::ble {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Counter 77, humidity raw 0xC000 (75 %), 34 °C, O2 16.42 %, CO2 raw 18022,
// 2 100 000 mL (a 32-bit volume), 4.25 s, I:E 0.8, room 50 % and 23 °C,
// 1009.5 hPa.
Bytes breath(std::size_t size) {
  // The buffer is at least 34 bytes even for a shorter request, so the fixed-offset writes below
  // stay in bounds. Bytes that no field sets, such as offsets 2 to 13, keep the 0xAB filler.
  Bytes b(std::max<std::size_t>(size, 34), 0xAB);
  testing::put_le16(b, 0, 77);
  testing::put_le16(b, 14, 0xC000);
  b[16] = 34;
  testing::put_le16(b, 17, 1642);
  testing::put_le16(b, 19, 18022);
  // The volume is written byte by byte, low byte first. It needs more than 16 bits: a decoder that
  // read just the first two bytes would see 0x0B20 = 2848.
  b[21] = 0x20;
  b[22] = 0x0B;
  b[23] = 0x20;
  b[24] = 0x00;  // 0x00200B20 = 2 100 000
  testing::put_le16(b, 25, 4250);
  testing::put_le16(b, 27, 800);
  testing::put_le16(b, 29, 0x8000);
  b[31] = 23;
  testing::put_le16(b, 32, 10095);
  // The cut to the requested length comes last, so a short record is a true prefix of the full
  // one, and size 35 gains one trailing filler byte.
  b.resize(size);
  return b;
}

TEST(CalibreBreath, EveryLengthBelow34IsRejectedNamingIt) {
  for (std::size_t n = 0; n < 34; ++n) {
    auto r = calibre::parse_breath(breath(n));
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error(), "Notification too short: " + std::to_string(n) + " bytes (need 34)");
  }
}

TEST(CalibreBreath, DecodesEveryFieldFromTheFirst34Bytes) {
  calc::BreathFrame want;
  want.breath_count = 77;
  want.humidity_pct = 75.0;
  want.temperature_c = 34;
  want.oxygen_pct = 16.42;
  // The CO2 scale has its zero at raw 16384 and spans 100 % over 32768 steps: (18022 - 16384) /
  // 32768 * 100 = 4.998779296875.
  want.carbon_dioxide_pct = 4.998779296875;
  want.breath_volume_ml = 2'100'000;
  want.breath_duration_s = 4.25;
  want.ie_ratio = 0.8;
  want.ambient_humidity_pct = 50.0;
  want.ambient_temperature_c = 23;
  want.ambient_pressure_hpa = 1009.5;
  // Length 35 must decode exactly like 34, so a trailing byte is ignored and not taken for an
  // error.
  for (std::size_t n : {34u, 35u}) {
    auto r = calibre::parse_breath(breath(n));
    ASSERT_TRUE(r) << n;
    EXPECT_EQ(*r, want) << n;  // every optional field absent
  }
}

// Raw CO2 values below 16384 come out negative and are not clamped: 0 gives -50 %. The top value
// 65535 gives just under 150 %.
TEST(CalibreBreath, CarbonDioxideAndHumidityScales) {
  const std::pair<std::uint16_t, double> co2[] = {{16384, 0.0}, {18022, 4.998779296875}, {0, -50.0}, {65535, 149.996948242187}};
  for (const auto& [raw, pct] : co2) {
    Bytes b = breath(34);
    testing::put_le16(b, 19, raw);
    EXPECT_NEAR(calibre::parse_breath(b)->carbon_dioxide_pct, pct, 1e-9) << raw;
  }
  Bytes b = breath(34);
  testing::put_le16(b, 14, 65535);
  // Humidity divides by 65536, not 65535, so the largest raw value stays slightly below 100 %.
  EXPECT_DOUBLE_EQ(calibre::parse_breath(b)->humidity_pct, 65535 * 100.0 / 65536);
}

// The raw reading is in 1/1024 V, so 3072 is 3.0 V and 4608 is 4.5 V, the two inclusive ends. One
// step outside either end gives no percentage.
TEST(CalibreBattery, ReadingsMapOntoTheDischargeCurve) {
  const std::pair<std::uint16_t, std::optional<std::uint8_t>> readings[] = {
      {3071, std::nullopt}, {3072, 5}, {3481, 5}, {3482, 10}, {4096, 90}, {4157, 90},
      {4158, 100},          {4608, 100}, {4609, std::nullopt}, {0, std::nullopt}, {65535, std::nullopt},
  };
  for (const auto& [raw, percent] : readings) {
    // The reading is sent low byte first. The extra 0x55 shows that bytes after the first two do
    // not disturb it.
    const Bytes value = {static_cast<std::uint8_t>(raw & 0xff), static_cast<std::uint8_t>(raw >> 8), 0x55};
    EXPECT_EQ(calibre::battery_percent(value), percent) << raw;
  }
  // A curve step belongs to the lower percentage: exactly 3.70 V is still 20 %, and 3.7001 V is 30
  // %. Likewise raw 3481 (3.3994 V) gives 5 % and 3482 (3.4004 V) gives 10 %.
  const std::pair<double, std::optional<std::uint8_t>> volts[] = {
      {3.70, 20}, {3.7001, 30}, {3.64, 10}, {3.40, 5}, {3.0, 5}, {4.5, 100}, {2.99, std::nullopt}, {4.06, 90},
  };
  for (const auto& [v, percent] : volts) EXPECT_EQ(calibre::battery_percent_for(v), percent) << v;
}

TEST(CalibreBattery, LogsEachReadingButNotAShortValue) {
  testing::LogCapture log("ventalora_lib::ble::calibre");
  // One byte cannot hold the 16-bit reading, so the result is empty and nothing is logged.
  EXPECT_EQ(calibre::battery_percent(Bytes{0x0F}), std::nullopt);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(calibre::battery_percent(Bytes{0x00, 0x10}), 90);
  EXPECT_EQ(log.leveled(), std::vector<std::string>{"info: Battery ADC raw=4096, voltage=4.000V"});
}

}  // namespace
}  // namespace ventalora::ble
