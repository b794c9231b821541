/*
 * Decodes the values a Calibre sends into physical units. parse_breath reads a breath record at
 * fixed offsets; battery_percent converts a status value to volts and has battery_percent_for look
 * up the charge. Both check the length before reading a field.
 */
#include "ble/calibre/calibre_protocol.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "ble/link/wire.h"
#include "log/log.h"

namespace ventalora::ble::calibre {

namespace {

constexpr std::string_view kLog = "ventalora_lib::ble::calibre";

// Full scale is 65536, so raw 32768 gives 50 % and 100 % is never quite reached.
double humidity(std::uint16_t raw) { return raw * 100.0 / 65536.0; }

// Tried from the top: the first voltage the reading is strictly above.
constexpr std::array<std::pair<double, std::uint8_t>, 10> kDischargeCurve{{
    {4.06, 100}, {3.98, 90}, {3.91, 80}, {3.84, 70}, {3.79, 60},
    {3.76, 50},  {3.73, 40}, {3.70, 30}, {3.64, 20}, {3.40, 10},
}};

}  // namespace

std::expected<calc::BreathFrame, std::string> parse_breath(std::span<const std::uint8_t> v) {
  if (v.size() < kBreathBytes) {
    return std::unexpected(fmt::format("Notification too short: {} bytes (need {})", v.size(), kBreathBytes));
  }
  calc::BreathFrame f;
  f.breath_count = wire::u16(v, 0);
  f.humidity_pct = humidity(wire::u16(v, 14));
  f.temperature_c = v[16];
  f.oxygen_pct = wire::u16(v, 17) / 100.0;
  // Raw 18022 gives 1638 * 100 / 32768, about 5.00 %. Raw values below 16384 come out negative and
  // are not clamped.
  f.carbon_dioxide_pct = (static_cast<double>(wire::u16(v, 19)) - 16384.0) * 100.0 / 32768.0;
  f.breath_volume_ml = wire::u32(v, 21);
  f.breath_duration_s = wire::u16(v, 25) / 1000.0;
  f.ie_ratio = wire::u16(v, 27) / 1000.0;
  f.ambient_humidity_pct = humidity(wire::u16(v, 29));
  f.ambient_temperature_c = v[31];
  f.ambient_pressure_hpa = wire::u16(v, 32) / 10.0;
  return f;
}

std::optional<std::uint8_t> battery_percent_for(double volts) {
  // Phrased as a negation so that NaN is rejected too.
  if (!(volts >= 3.0 && volts <= 4.5)) return std::nullopt;
  for (const auto& [above, percent] : kDischargeCurve) {
    // Exactly 3.98 V is not above 3.98 and gives 80; 3.40 V and below falls through to 5.
    if (volts > above) return percent;
  }
  return 5;
}

std::optional<std::uint8_t> battery_percent(std::span<const std::uint8_t> v) {
  if (v.size() < 2) return std::nullopt;
  const std::uint16_t raw = wire::u16(v, 0);
  // Raw 4096 is 4.0 V, which the table maps to 90 %.
  const double volts = raw / 1024.0;
  log::get(kLog)->info("Battery ADC raw={}, voltage={:.3f}V", raw, volts);
  return battery_percent_for(volts);
}

}  // namespace ventalora::ble::calibre
