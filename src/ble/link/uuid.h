#pragma once
// A 128-bit Bluetooth UUID. The 16-bit numbers of the Bluetooth SIG stand for
// 0000XXXX-0000-1000-8000-00805f9b34fb; texts are lower-case and hyphenated.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ventalora::ble {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};  // big-endian, as written

  auto operator<=>(const Uuid&) const = default;

  // The full form of a 16-bit SIG number.
  static constexpr Uuid sig(std::uint16_t short_id) {
    Uuid u{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5f, 0x9b, 0x34, 0xfb}};
    u.bytes[2] = static_cast<std::uint8_t>(short_id >> 8);
    u.bytes[3] = static_cast<std::uint8_t>(short_id & 0xff);
    return u;
  }

  // "8-4-4-4-12" hexadecimal digits in either case, or a 4-digit SIG number;
  // nothing for any other text.
  static std::optional<Uuid> parse(std::string_view text);

  // Lower-case hyphenated, e.g. "00002a37-0000-1000-8000-00805f9b34fb".
  std::string text() const;
};

namespace uuids {
inline constexpr Uuid kCyclingPowerService = Uuid::sig(0x1818);
inline constexpr Uuid kFitnessMachineService = Uuid::sig(0x1826);
inline constexpr Uuid kHeartRateService = Uuid::sig(0x180D);
inline constexpr Uuid kClientCharacteristicConfiguration = Uuid::sig(0x2902);
}  // namespace uuids

}  // namespace ventalora::ble
