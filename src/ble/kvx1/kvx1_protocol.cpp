/*
 * Decodes three kinds of notification value into records, with no state kept between calls. Each
 * decoder checks the minimum length first, because the wire readers index without a check, and
 * then reads later fields only when the value is long enough to hold them. Scaled integers become
 * physical units by division.
 */
#include "ble/kvx1/kvx1_protocol.h"

#include <fmt/format.h>

#include "ble/link/wire.h"

namespace ventalora::ble::kvx1 {

namespace {
constexpr std::uint8_t kSensorErrorFlag = 0x04;
constexpr std::int16_t kLowestAmbientRaw = 51;  // 5.1 °C; below it the sensor is not trusted
constexpr double kDefaultAmbientC = 22.0;
}  // namespace

std::expected<calc::BreathFrame, std::string> parse_breath(std::span<const std::uint8_t> v) {
  if (v.size() < kBreathMinBytes) {
    return std::unexpected(fmt::format("KVX-1 frame too short: {} bytes (need {})", v.size(), kBreathMinBytes));
  }
  const std::uint8_t flags = v[24];
  // A bit test, so 0x05 is rejected as well as 0x04, while 0x03 passes.
  if (flags & kSensorErrorFlag) {
    return std::unexpected(fmt::format("KVX-1 frame sensor_err (flags=0x{:02X}), skipping", flags));
  }
  calc::BreathFrame f;
  f.breath_count = wire::u16(v, 0);
  f.breath_duration_s = wire::u16(v, 6) / 1000.0;
  f.breath_volume_ml = wire::u16(v, 8);
  f.inspired_volume_ml = static_cast<double>(wire::u16(v, 10));
  f.oxygen_pct = wire::u16(v, 12) / 256.0;
  f.carbon_dioxide_pct = wire::u16(v, 14) / 256.0;
  f.ambient_pressure_hpa = wire::u16(v, 18) / 10.0;
  f.temperature_c = wire::i16(v, 20) / 10.0;
  const std::int16_t ambient = wire::i16(v, 26);
  // Raw 51 gives 5.1 and raw 50 gives 22.0; the value is signed, so negative readings also take
  // the default.
  f.ambient_temperature_c = ambient >= kLowestAmbientRaw ? ambient / 10.0 : kDefaultAmbientC;
  // Humidity and the I:E ratio are fixed here, not read from the frame.
  f.humidity_pct = 95.0;
  f.ie_ratio = 1.0;
  f.ambient_humidity_pct = 45.0;
  if (v.size() >= 30) {
    // A zero leaves the field unset instead of reporting a ratio of 0; raw 850 gives 0.85.
    if (const std::uint16_t rer = wire::u16(v, 28); rer != 0) f.device_rer = rer / 1000.0;
  }
  if (v.size() >= 38) {
    const double et_o2 = wire::u16(v, 34) / 256.0;
    const double et_co2 = wire::u16(v, 36) / 256.0;
    // The pair is stored together or not at all, so one zero reading discards the other too.
    if (et_o2 > 0 && et_co2 > 0) {
      f.end_tidal_o2_pct = et_o2;
      f.end_tidal_co2_pct = et_co2;
    }
  }
  return f;
}

std::optional<Kvx1SensorStatus> parse_status(std::span<const std::uint8_t> v) {
  if (v.size() < kStatusMinBytes) return std::nullopt;
  Kvx1SensorStatus s;
  s.warmup_pct = v[0];
  s.flags = v[1];
  s.fw_state = v[2];
  if (v.size() >= 4) s.cal_state_bits = v[3];
  // The field fills bytes 4 and 5, so a 5-byte value leaves it empty.
  if (v.size() >= 6) {
    if (const std::uint16_t since = wire::u16(v, 4); since != 0xFFFF) s.sec_since_frc = since;
  }
  if (v.size() >= 8) s.o2_drift_mpct = wire::i16(v, 6);
  return s;
}

std::optional<Kvx1RawSample> parse_raw(std::span<const std::uint8_t> v) {
  if (v.size() < kRawMinBytes) return std::nullopt;
  Kvx1RawSample s;
  s.dev_t_ms = wire::u32(v, 0);
  s.o2_pct = wire::u16(v, 4) / 256.0;
  // Signed, unlike the breath frame's CO2: bytes 80 FF give -128, hence -0.5.
  s.co2_pct = wire::i16(v, 6) / 256.0;
  if (const std::uint16_t rer = wire::u16(v, 8); rer != 0) s.rer = rer / 1000.0;
  s.dp_pa = wire::i16(v, 10) / 10.0;
  s.phase = v[12];
  s.breath_n = wire::u16(v, 13);
  return s;
}

}  // namespace ventalora::ble::kvx1
