/*
 * Checks the decoders and the encoder for the device's binary records against hand-built bytes.
 * Small helpers turn raw 16-bit fields into records, and table tests feed these to a decoder and
 * compare either the scaled values or the exact error. The three measurement decoders report why a
 * record failed, by length or by range, while command outputs and references only come back empty.
 * The last tests cover the text side, where device strings are tidied and a major version is read
 * from them.
 */
#include "ble/vo2master/vo2master_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "ble/support/fake_vo2master.h"

namespace ventalora::ble {
namespace {

using testing::Bytes;
using testing::hi;
using testing::lo;
using E = Vo2MasterRecordError;

// Arguments are raw counts, not physical units: 1500, 250 and 3750 decode to 15.0, 2.5 and 37.5,
// so each count is worth 0.01.
Bytes ventilatory(std::uint16_t rf, std::uint16_t tv, std::uint16_t ve) {
  return testing::vo2master_ventilatory(rf, tv, ve);
}
// The two fractions count in 0.01 %, but the two flows count in sixths of a mL/min, so raw 6000
// stands for 1000.0.
Bytes gas(std::uint16_t feo2, std::uint16_t feco2, std::uint16_t vo2, std::uint16_t vco2) {
  return testing::vo2master_gas(feo2, feco2, vo2, vco2);
}
// Pressure counts in 0.1 hPa, while temperature and humidity count in hundredths: 10132, 2150 and
// 4000 give 1013.2, 21.5 and 40.0.
Bytes environment(std::uint16_t pressure, std::uint16_t temperature, std::uint16_t humidity) {
  return testing::vo2master_environment(pressure, temperature, humidity);
}

TEST(Vo2MasterUuids, AreTheSharedBaseWithTheirShortIds) {
  EXPECT_EQ(vo2master_uuids::kCommand.text(), "00001525-1212-efde-1523-785feabcd123");
  EXPECT_EQ(vo2master_uuids::kCommandOutput.text(), "00001526-1212-efde-1523-785feabcd123");
  EXPECT_EQ(vo2master_uuids::kVentilatory.text(), "00001527-1212-efde-1523-785feabcd123");
  EXPECT_EQ(vo2master_uuids::kGasExchange.text(), "00001528-1212-efde-1523-785feabcd123");
  EXPECT_EQ(vo2master_uuids::kEnvironment.text(), "00001529-1212-efde-1523-785feabcd123");
  EXPECT_EQ(vo2master_uuids::kReference.text(), "00001531-1212-efde-1523-785feabcd123");
}

TEST(Vo2MasterVentilatoryRecord, LengthsRangesAndScales) {
  struct Case {
    Bytes bytes;
    std::optional<E> error;
    Vo2MasterVentilatory value;
  };
  // Pairs of neighbouring values pin the limits from both sides: 9999 passes and 10000 fails for
  // frequency, 999 and 1000 for volume, 49999 and 50000 for ventilation, with zero refused in each
  // field. The literal byte rows are the good 1500, 250, 3750 record in little-endian order, cut
  // to five bytes or padded to seven, so only the length can be at fault.
  const Case cases[] = {
      {ventilatory(1500, 250, 3750), {}, {15.0, 2.5, 37.5}},
      {ventilatory(9999, 999, 49999), {}, {99.99, 9.99, 499.99}},
      {ventilatory(1, 1, 1), {}, {0.01, 0.01, 0.01}},
      {ventilatory(0, 250, 3750), E::ventilatory_range, {}},      // no frequency
      {ventilatory(10000, 250, 3750), E::ventilatory_range, {}},  // 100.00 /min
      {ventilatory(1500, 0, 3750), E::ventilatory_range, {}},
      {ventilatory(1500, 1000, 3750), E::ventilatory_range, {}},  // 10.00 L
      {ventilatory(1500, 250, 50000), E::ventilatory_range, {}},  // 500.00 L/min
      {ventilatory(1500, 250, 0), E::ventilatory_range, {}},
      {{0xdc, 0x05, 0xfa, 0x00, 0xa6}, E::ventilatory_length, {}},
      {{0xdc, 0x05, 0xfa, 0x00, 0xa6, 0x0e, 0x00}, E::ventilatory_length, {}},
      {{}, E::ventilatory_length, {}},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_ventilatory(c.bytes);
    if (c.error) {
      // A fatal assertion is needed here, because the next line reads the error, which exists only
      // when decoding failed.
      ASSERT_FALSE(decoded) << ::testing::PrintToString(c.bytes);
      EXPECT_EQ(decoded.error(), *c.error);
    } else {
      ASSERT_TRUE(decoded) << ::testing::PrintToString(c.bytes);
      EXPECT_DOUBLE_EQ(decoded->respiratory_frequency, c.value.respiratory_frequency);
      EXPECT_DOUBLE_EQ(decoded->tidal_volume_l, c.value.tidal_volume_l);
      EXPECT_DOUBLE_EQ(decoded->minute_ventilation_l_min, c.value.minute_ventilation_l_min);
    }
  }
}

TEST(Vo2MasterGasExchangeRecord, LengthsRangesAndScales) {
  struct Case {
    Bytes bytes;
    std::optional<E> error;
    Vo2MasterGasExchange value;
  };
  // A good record made one byte too short, and below one byte too long, shows that the length must
  // match exactly and that extra bytes are not ignored.
  Bytes fifteen = gas(1650, 450, 6000, 4800);
  fifteen.pop_back();
  Bytes seventeen = gas(1650, 450, 6000, 4800);
  seventeen.push_back(0);
  // Flow limits follow from the division by six: 59994 / 6 = 9999.0 is accepted and 60000 / 6 =
  // 10000 is refused. Each bad row spoils one field of the good record, so a missing check on that
  // field makes exactly that row fail.
  const Case cases[] = {
      {gas(1650, 450, 6000, 4800), {}, {16.5, 4.5, 1000.0, 800.0}},
      {gas(2099, 2099, 59994, 59994), {}, {20.99, 20.99, 9999.0, 9999.0}},
      {gas(1650, 450, 60000, 4800), E::gas_exchange_range, {}},  // 10000 mL/min
      {gas(1650, 450, 6000, 60000), E::gas_exchange_range, {}},
      {gas(2100, 450, 6000, 4800), E::gas_exchange_range, {}},   // 21.00 %
      {gas(1650, 2100, 6000, 4800), E::gas_exchange_range, {}},
      {gas(0, 450, 6000, 4800), E::gas_exchange_range, {}},
      {gas(1650, 0, 6000, 4800), E::gas_exchange_range, {}},
      {gas(1650, 450, 0, 4800), E::gas_exchange_range, {}},
      {gas(1650, 450, 6000, 0), E::gas_exchange_range, {}},
      {fifteen, E::gas_exchange_length, {}},
      {seventeen, E::gas_exchange_length, {}},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_gas_exchange(c.bytes);
    if (c.error) {
      ASSERT_FALSE(decoded) << ::testing::PrintToString(c.bytes);
      EXPECT_EQ(decoded.error(), *c.error);
    } else {
      ASSERT_TRUE(decoded) << ::testing::PrintToString(c.bytes);
      EXPECT_DOUBLE_EQ(decoded->feo2_pct, c.value.feo2_pct);
      EXPECT_DOUBLE_EQ(decoded->feco2_pct, c.value.feco2_pct);
      EXPECT_DOUBLE_EQ(decoded->vo2_ml_min, c.value.vo2_ml_min);
      EXPECT_DOUBLE_EQ(decoded->vco2_ml_min, c.value.vco2_ml_min);
    }
  }
}

TEST(Vo2MasterEnvironmentRecord, LengthsRangesAndScales) {
  struct Case {
    Bytes bytes;
    std::optional<E> error;
    Vo2MasterEnvironment value;
  };
  Bytes nine = environment(10132, 2150, 4000);
  nine.pop_back();
  // Zero is valid for temperature and humidity but not for pressure. The humidity limit is
  // inclusive, so 10000 passes and 10001 fails, whereas 8500 for temperature is already out. The
  // eleven-byte row must be reported as a length error although its content is arbitrary.
  const Case cases[] = {
      {environment(10132, 2150, 4000), {}, {1013.2, 21.5, 40.0}},
      {environment(10132, 0, 0), {}, {1013.2, 0.0, 0.0}},          // no lower humidity bound
      {environment(10132, 2150, 10000), {}, {1013.2, 21.5, 100.0}},  // 100.00 % is accepted
      {environment(10132, 8499, 4000), {}, {1013.2, 84.99, 40.0}},
      {environment(10132, 2150, 10001), E::environment_range, {}},
      {environment(10132, 8500, 4000), E::environment_range, {}},  // 85.00 C
      {environment(0, 2150, 4000), E::environment_range, {}},
      {environment(12000, 2150, 4000), E::environment_range, {}},  // 1200.0 hPa
      {nine, E::environment_length, {}},
      {Bytes(11, 0x10), E::environment_length, {}},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_environment(c.bytes);
    if (c.error) {
      ASSERT_FALSE(decoded) << ::testing::PrintToString(c.bytes);
      EXPECT_EQ(decoded.error(), *c.error);
    } else {
      ASSERT_TRUE(decoded) << ::testing::PrintToString(c.bytes);
      EXPECT_DOUBLE_EQ(decoded->pressure_hpa, c.value.pressure_hpa);
      EXPECT_DOUBLE_EQ(decoded->temperature_c, c.value.temperature_c);
      EXPECT_DOUBLE_EQ(decoded->humidity_pct, c.value.humidity_pct);
    }
  }
}

TEST(Vo2MasterCommandOutput, FourBytesOnlyAndStateIdsReadOneValueByte) {
  struct Case {
    Bytes bytes;
    std::optional<Vo2MasterCommandOutput> output;
  };
  // Bytes 0-1 are the id and bytes 2-3 the value, low byte first: 04 01 reads as 0x0104. For ids 1
  // and 2 only byte 2 counts, so ff ff gives 255 there but 0xffff for id 0xffff.
  const Case cases[] = {
      {{0x01, 0x00, 0x02, 0x01}, Vo2MasterCommandOutput{1, 2}},  // byte 3 ignored for ids 1, 2
      {{0x02, 0x00, 0xff, 0xff}, Vo2MasterCommandOutput{2, 255}},
      {{0x04, 0x00, 0x04, 0x01}, Vo2MasterCommandOutput{4, 0x0104}},
      {{0x2e, 0x00, 0x07, 0x00}, Vo2MasterCommandOutput{46, 7}},
      {{0xff, 0xff, 0xff, 0xff}, Vo2MasterCommandOutput{0xffff, 0xffff}},
      {{0x01, 0x00, 0x02}, std::nullopt},
      {{0x01, 0x00, 0x02, 0x00, 0x00}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_command_output(c.bytes), c.output) << ::testing::PrintToString(c.bytes);
}

TEST(Vo2MasterCommand, IsIdThenValueLittleEndian) {
  EXPECT_EQ(encode_command(3, 4), (std::array<std::uint8_t, 4>{0x03, 0x00, 0x04, 0x00}));
  // Four different bytes expose a swap within either half as well as a swap of id and value.
  EXPECT_EQ(encode_command(0x1234, 0xabcd), (std::array<std::uint8_t, 4>{0x34, 0x12, 0xcd, 0xab}));
}

// Builds a 20-byte reference record, then cuts or pads it to the requested size. Validity lands in
// bytes 8-11 and the packed word in bytes 12-15, both low byte first, followed by humidity and
// temperature.
Bytes reference(std::uint32_t validity, std::uint32_t packed, std::size_t size = 20) {
  // The first four bytes are filler that no assertion looks at. O2 and CO2 follow as counts of
  // 0.01 %, so 2093 means 20.93.
  Bytes b{0xaa, 0xbb, 0xcc, 0xdd, lo(2093), hi(2093), lo(4), hi(4)};
  for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<std::uint8_t>(validity >> shift));
  for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<std::uint8_t>(packed >> shift));
  b.insert(b.end(), {lo(4550), hi(4550), lo(2240), hi(2240)});
  b.resize(size, 0x77);
  return b;
}

TEST(Vo2MasterReference, DecodesKindValidityAndValues) {
  // The packed word holds the kind in its top two bits and the pressure in the lower 30, in 0.1
  // hPa. Here 3 selects tank and 10132 gives 1013.2.
  const auto tank = decode_reference(reference(0x00010000, (3u << 30) | 10132));
  ASSERT_TRUE(tank);
  EXPECT_EQ(tank->kind, ReferenceKind::tank);
  EXPECT_TRUE(tank->is_valid);
  EXPECT_DOUBLE_EQ(tank->o2_pct, 20.93);
  EXPECT_DOUBLE_EQ(tank->co2_pct, 0.04);
  EXPECT_DOUBLE_EQ(tank->pressure_hpa, 1013.2);
  EXPECT_DOUBLE_EQ(tank->humidity_pct, 45.5);
  EXPECT_DOUBLE_EQ(tank->temperature_c, 22.4);

  struct Case {
    std::uint32_t validity;
    std::uint32_t packed;
    ReferenceKind kind;
    bool valid;
  };
  // Validity depends on the upper half of its word, which is bytes 10-11: 0x00010000 is enough,
  // 0x0000ffff is not. The last row fills all 30 pressure bits to show that they don't spill into
  // the kind.
  const Case cases[] = {
      {0x0000ffff, 10132, ReferenceKind::none, false},  // bytes 8-9 alone never make it valid
      {0x00000000, (1u << 30) | 10132, ReferenceKind::ambient, false},
      {0xffff0000, (2u << 30) | 10132, ReferenceKind::scrubber, true},
      {0x00010000, (3u << 30) | 0x3fffffff, ReferenceKind::tank, true},
  };
  for (const auto& c : cases) {
    const auto r = decode_reference(reference(c.validity, c.packed, 24));  // bytes past 20 not read
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->is_valid, c.valid);
  }
  // Unlike the measurement records, a reference has no upper pressure limit; the largest 30-bit
  // value is scaled and returned, even with kind none and an invalid flag.
  EXPECT_DOUBLE_EQ(decode_reference(reference(0, 0x3fffffff))->pressure_hpa, 0x3fffffff * 0.1);
  EXPECT_FALSE(decode_reference(reference(0x00010000, 10132, 19)));
  EXPECT_FALSE(decode_reference(Bytes{}));
}

TEST(FirmwareMajorVersion, LeadingNumberOrNone) {
  // Blanks around the number and one leading plus are tolerated, but the part before the first dot
  // must otherwise be digits alone, so "2a.1" and "2 3.1" give nothing. A number above 4294967295
  // gives nothing instead of wrapping round.
  const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
      {"2.5.1", 2},       {" 3 ", 3},          {"3", 3},     {"+2.0", 2},       {" 10 . 4", 10},
      {"1.9", 1},         {"4294967295", 4294967295u},        {"4294967296", std::nullopt},
      {"v2.1", std::nullopt}, {"-2.0", std::nullopt},        {"", std::nullopt}, {".5", std::nullopt},
      {"2a.1", std::nullopt}, {"+", std::nullopt},           {"++2", std::nullopt}, {"2 3.1", std::nullopt},
  };
  for (const auto& [text, major] : cases) EXPECT_EQ(firmware_major_version(text), major) << '"' << text << '"';
}

TEST(DeviceText, TrimsBlanksAndControlsAndReplacesBadBytes) {
  auto bytes = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  // Rows with embedded zero bytes pass an explicit length, since a plain literal would end at the
  // first zero. Trimming touches only the ends, so the blank inside "VO2 Master" stays. An invalid
  // UTF-8 byte becomes U+FFFD, written as EF BF BD, and counts as text, so a lone ff doesn't yield
  // an empty result.
  const std::pair<Bytes, std::optional<std::string>> cases[] = {
      {bytes("2.1"), "2.1"},
      {bytes(std::string_view("  2.4.1\r\n\0\0", 11)), "2.4.1"},
      {bytes(std::string_view("\0\x01 VO2 Master \x7f", 16)), "VO2 Master"},
      {bytes("\xC2\x85x\xC2\xA0"), "x"},  // C1 control and no-break space
      {Bytes{0x32, 0xff, 0x2e, 0x31}, "2\xEF\xBF\xBD.1"},
      {Bytes{0xff}, "\xEF\xBF\xBD"},
      {bytes(std::string_view("\0\0\0", 3)), std::nullopt},
      {bytes(" \t "), std::nullopt},
      {Bytes{}, std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(device_text(in), out) << ::testing::PrintToString(in);
}

}  // namespace
}  // namespace ventalora::ble
