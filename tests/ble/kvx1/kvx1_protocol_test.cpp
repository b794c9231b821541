// The KVX-1 decoders over tiny byte vectors: every conditional offset and
// every length from empty to one past the longest record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/le_bytes.h"

#include "ble/kvx1/kvx1_protocol.h"

namespace ventalora::ble {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A breath of `size` bytes: counter 0x1234, 3.2 s, 812 mL out, 790 mL in,
// O2 16.5 %, CO2 4.25 %, 1013.2 hPa, 31.5 °C, breath mode 3, ambient 21.7 °C,
// then RER 0.91 and end-tidal 15.0 % / 5.5 % where the length reaches them.
Bytes breath(std::size_t size) {
  // Built with at least 38 bytes so that every write below fits, then cut to the wanted size. The
  // 0xEE filler would show up in a result if the parser read a byte that no field owns.
  Bytes b(std::max<std::size_t>(size, 38), 0xEE);  // unused bytes are noise
  testing::put_le16(b, 0, 0x1234);
  testing::put_le16(b, 6, 3200);
  testing::put_le16(b, 8, 812);
  testing::put_le16(b, 10, 790);
  // Gas percentages are stored in 1/256 steps: 16.5 % is 4224, or 0x1080.
  testing::put_le16(b, 12, static_cast<std::uint16_t>(16.5 * 256));
  testing::put_le16(b, 14, static_cast<std::uint16_t>(4.25 * 256));
  // Pressure and both temperatures are stored in tenths, so 10132 means 1013.2 hPa.
  testing::put_le16(b, 18, 10132);
  testing::put_le16(b, 20, 315);
  b[22] = 3;
  b[24] = 0xFB;  // every flag but the sensor error
  testing::put_le16(b, 26, 217);
  // The RER is stored in thousandths: 910 means 0.91.
  testing::put_le16(b, 28, 910);
  testing::put_le16(b, 34, static_cast<std::uint16_t>(15.0 * 256));
  testing::put_le16(b, 36, static_cast<std::uint16_t>(5.5 * 256));
  b.resize(size);
  return b;
}

TEST(Kvx1Breath, EveryLengthBelow28IsTooShortWhateverItsFlags) {
  for (std::size_t n = 0; n < 28; ++n) {
    Bytes b = breath(n);
    // Byte 24 exists only from 25 bytes on. From there the frame also carries the sensor-error
    // flag, yet the error must still be about the length, so the length is checked first.
    if (n > 24) b[24] = 0x04;
    auto r = kvx1::parse_breath(b);
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error(), "KVX-1 frame too short: " + std::to_string(n) + " bytes (need 28)");
  }
}

TEST(Kvx1Breath, TheSensorErrorFlagRejectsTheFrameShowingTheFlags) {
  // Only bit 0x04 decides. 0x2C is 0x20 + 0x08 + 0x04, so other bits may be set beside it, and the
  // message shows the whole byte as two upper-case hex digits.
  const std::pair<std::uint8_t, std::string> cases[] = {
      {0x04, "KVX-1 frame sensor_err (flags=0x04), skipping"},
      {0xFF, "KVX-1 frame sensor_err (flags=0xFF), skipping"},
      {0x2C, "KVX-1 frame sensor_err (flags=0x2C), skipping"},
  };
  for (const auto& [flags, text] : cases) {
    Bytes b = breath(28);
    b[24] = flags;
    auto r = kvx1::parse_breath(b);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), text);
  }
}

TEST(Kvx1Breath, AShortestFrameFillsEveryPlainFieldAndTheKvx1Defaults) {
  auto r = kvx1::parse_breath(breath(28));
  ASSERT_TRUE(r) << r.error();
  // Humidity 95, I:E ratio 1 and ambient humidity 45 are fixed values, since the frame has no
  // field for them. Comparing whole structs also proves that the optional fields stay empty at 28
  // bytes.
  calc::BreathFrame want;
  want.breath_count = 0x1234;
  want.breath_duration_s = 3.2;
  want.oxygen_pct = 16.5;
  want.carbon_dioxide_pct = 4.25;
  want.breath_volume_ml = 812;
  want.temperature_c = 31.5;
  want.humidity_pct = 95.0;
  want.ie_ratio = 1.0;
  want.ambient_temperature_c = 21.7;
  want.ambient_humidity_pct = 45.0;
  want.ambient_pressure_hpa = 1013.2;
  want.inspired_volume_ml = 790;
  EXPECT_EQ(*r, want);
}

TEST(Kvx1Breath, TheOptionalTailsDependOnLengthAndValue) {
  struct Case {
    std::size_t size;
    std::optional<std::uint16_t> rer_raw, et_o2_raw, et_co2_raw;  // overrides
    std::optional<double> rer, et_o2, et_co2;
  };
  // An empty override keeps the value that breath() wrote. The end-tidal values come as a pair, so
  // a raw 0 in either drops both; otherwise 4096 / 256 gives 16.0 % and 1280 / 256 gives 5.0 %.
  const Case cases[] = {
      {29, {}, {}, {}, {}, {}, {}},                // byte 28 is set but the RER needs 30 bytes
      {30, 0, {}, {}, {}, {}, {}},                 // raw 0: no RER
      {30, {}, {}, {}, 0.91, {}, {}},
      {37, {}, {}, {}, 0.91, {}, {}},              // the end-tidal pair needs 38 bytes
      {38, {}, 4096, 0, 0.91, {}, {}},             // CO2 0: neither value
      {38, {}, 0, 1280, 0.91, {}, {}},             // O2 0: neither value
      {38, 0, 4096, 1280, {}, 16.0, 5.0},
      {39, {}, {}, {}, 0.91, 15.0, 5.5},           // bytes past 38 are ignored
  };
  for (const auto& c : cases) {
    Bytes b = breath(c.size);
    // Overrides are written after the frame was cut to size, so a case may only override fields
    // that its length contains.
    if (c.rer_raw) testing::put_le16(b, 28, *c.rer_raw);
    if (c.et_o2_raw) testing::put_le16(b, 34, *c.et_o2_raw);
    if (c.et_co2_raw) testing::put_le16(b, 36, *c.et_co2_raw);
    auto r = kvx1::parse_breath(b);
    ASSERT_TRUE(r) << c.size;
    EXPECT_EQ(r->device_rer, c.rer) << c.size;
    EXPECT_EQ(r->end_tidal_o2_pct, c.et_o2) << c.size;
    EXPECT_EQ(r->end_tidal_co2_pct, c.et_co2) << c.size;
    // The KVX-1 sends none of these three, so they stay empty at every length.
    EXPECT_FALSE(r->device_vo2_ml_min || r->device_vco2_ml_min || r->device_ve_l_min);
  }
}

TEST(Kvx1Breath, AmbientTemperatureBelowFivePointOneDegreesIsTheRoomDefault) {
  // The raw value must be above 50 to be believed: 50 (5.0 °C) turns into 22.0, while 51 is kept
  // as 5.1. Zero and negative readings fall under the same rule.
  const std::pair<std::int16_t, double> cases[] = {{50, 22.0}, {51, 5.1}, {-40, 22.0}, {0, 22.0}, {350, 35.0}};
  for (const auto& [raw, celsius] : cases) {
    Bytes b = breath(28);
    testing::put_le16(b, 26, static_cast<std::uint16_t>(raw));
    auto r = kvx1::parse_breath(b);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->ambient_temperature_c, celsius) << raw;
  }
}

TEST(Kvx1Breath, GasTemperatureIsSigned) {
  Bytes b = breath(28);
  // -25 is stored as 0xFFE7; read as unsigned it would come out as 6551.1 °C.
  testing::put_le16(b, 20, static_cast<std::uint16_t>(-25));
  EXPECT_DOUBLE_EQ(kvx1::parse_breath(b)->temperature_c, -2.5);
}

TEST(Kvx1Status, EachFieldNeedsItsBytes) {
  struct Case {
    Bytes value;
    std::optional<Kvx1SensorStatus> want;
  };
  // Three bytes are the minimum. The calibration bits need 4, the seconds 6 and the drift 8, and
  // half a field counts as absent. 10 0E is 0x0E10, or 3600 s; FF FF means no value, while 00 00
  // is a real zero. The drift is signed: 30 FF is -208 and 30 01 is 304. A ninth byte is ignored.
  const Case cases[] = {
      {{}, std::nullopt},
      {{80}, std::nullopt},
      {{80, 1}, std::nullopt},
      {{80, 1, 2}, Kvx1SensorStatus{80, 1, 2, 0, std::nullopt, 0, std::nullopt}},
      {{80, 1, 2, 0xA5}, Kvx1SensorStatus{80, 1, 2, 0xA5, std::nullopt, 0, std::nullopt}},
      {{80, 1, 2, 0xA5, 0x10}, Kvx1SensorStatus{80, 1, 2, 0xA5, std::nullopt, 0, std::nullopt}},
      {{80, 1, 2, 0xA5, 0x10, 0x0E}, Kvx1SensorStatus{80, 1, 2, 0xA5, 0x0E10, 0, std::nullopt}},
      {{80, 1, 2, 0xA5, 0xFF, 0xFF}, Kvx1SensorStatus{80, 1, 2, 0xA5, std::nullopt, 0, std::nullopt}},
      {{80, 1, 2, 0xA5, 0x00, 0x00, 0x30}, Kvx1SensorStatus{80, 1, 2, 0xA5, 0, 0, std::nullopt}},
      {{80, 1, 2, 0xA5, 0x00, 0x00, 0x30, 0xFF}, Kvx1SensorStatus{80, 1, 2, 0xA5, 0, -208, std::nullopt}},
      {{80, 1, 2, 0xA5, 0x00, 0x00, 0x30, 0x01, 0x99}, Kvx1SensorStatus{80, 1, 2, 0xA5, 0, 304, std::nullopt}},
  };
  for (const auto& c : cases) {
    auto got = kvx1::parse_status(c.value);
    // Fatal on a mismatch, because the comparison below dereferences both sides.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.value.size();
    if (!got) continue;
    EXPECT_EQ(json::to_text(*got), json::to_text(*c.want)) << c.value.size();
  }
}

TEST(Kvx1Raw, FifteenBytesDecodeWithSignedCo2AndPressure) {
  // Gas values are 1/256 steps: 0x1100 is 4352 / 256 = 17.0, and 0xFF00 read as signed is -256 /
  // 256 = -1.0. The RER is 0x0352 = 850 thousandths, and the pressure 0xFFF6 is -10 tenths.
  const Bytes full = {0x10, 0x27, 0x00, 0x00,   // 10000 ms
                      0x00, 0x11,               // O2 17.0 %
                      0x00, 0xFF,               // CO2 -1.0 %
                      0x52, 0x03,               // RER 0.85
                      0xF6, 0xFF,               // -1.0 Pa
                      2,                        // exhale
                      0x07, 0x01};              // breath 263
  // Tries every proper prefix, from empty to 14 bytes; unlike a status frame, a raw sample has no
  // optional tail.
  for (std::size_t n = 0; n < full.size(); ++n) {
    EXPECT_FALSE(kvx1::parse_raw(std::span(full).first(n))) << n;
  }
  // The second value has one extra byte, which must not change any field.
  for (Bytes value : {full, [&] { Bytes b = full; b.push_back(0x99); return b; }()}) {
    auto s = kvx1::parse_raw(value);
    ASSERT_TRUE(s) << value.size();
    EXPECT_EQ(s->dev_t_ms, 10000u);
    EXPECT_DOUBLE_EQ(s->o2_pct, 17.0);
    EXPECT_DOUBLE_EQ(s->co2_pct, -1.0);
    EXPECT_EQ(s->rer, 0.85);
    EXPECT_DOUBLE_EQ(s->dp_pa, -1.0);
    EXPECT_EQ(s->phase, 2);
    EXPECT_EQ(s->breath_n, 263);
  }
  Bytes no_rer = full;
  // A raw RER of 0 means none, as in a breath frame.
  no_rer[8] = no_rer[9] = 0;
  EXPECT_EQ(kvx1::parse_raw(no_rer)->rer, std::nullopt);
}

}  // namespace
}  // namespace ventalora::ble
