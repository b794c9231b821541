#pragma once
// The KVX-1's Bluetooth protocol: its characteristics, its one-byte commands
// and the decoders of its three notifications. All fields little-endian.
//
// BREATH (at least 28 bytes; 30+ carry the RER, 38+ the end-tidal pair):
//   0 u16 breath counter         6 u16 duration ms        8 u16 expired mL
//  10 u16 inspired mL           12 u16 O2 %·256          14 u16 CO2 %·256
//  18 u16 pressure hPa·10       20 i16 gas temp °C·10    22 u8  breath mode
//  24 u8  flags (0x04: sensor error, the frame is rejected)
//  26 i16 ambient temp °C·10 (below 51 raw: 22.0 °C)
//  28 u16 RER·1000 (0: none)    34 u16 end-tidal O2 %·256  36 u16 end-tidal CO2 %·256
//   (2-5, 16-17, 23, 25, 30-33 unused)
// STATUS (at least 3 bytes):
//   0 u8 warm-up %   1 u8 flags   2 u8 firmware state   3 u8 calibration bits (0 if absent)
//   4 u16 seconds since the fresh-air reference (0xFFFF or absent: none)
//   6 i16 O2 drift, thousandths of a per cent (0 if absent)
// RAW (at least 15 bytes; more are ignored):
//   0 u32 device ms   4 u16 O2 %·256   6 i16 CO2 %·256   8 u16 RER·1000 (0: none)
//  10 i16 pressure difference Pa·10   12 u8 phase   13 u16 breath number
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "ble/kvx1/kvx1_status.h"
#include "ble/driver/live_records.h"
#include "ble/link/uuid.h"
#include "calc/breath_frame.h"

namespace ventalora::ble::kvx1 {

namespace detail {
// a9358{nn}-510e-4535-a7d1-7feb882915e2, nn the characteristic's own digits.
constexpr Uuid characteristic(std::uint8_t nn) {
  return Uuid{{0xa9, 0x35, 0x81, nn, 0x51, 0x0e, 0x45, 0x35, 0xa7, 0xd1, 0x7f, 0xeb, 0x88, 0x29, 0x15, 0xe2}};
}
}  // namespace detail

inline constexpr Uuid kBreath = detail::characteristic(0x01);
inline constexpr Uuid kCommand = detail::characteristic(0x02);
inline constexpr Uuid kStatus = detail::characteristic(0x03);
inline constexpr Uuid kFwVersion = detail::characteristic(0x04);
inline constexpr Uuid kRaw = detail::characteristic(0x07);

inline constexpr std::uint8_t kCmdStart = 0x01;
inline constexpr std::uint8_t kCmdStop = 0x05;
inline constexpr std::uint8_t kCmdFrc = 0x10;
inline constexpr std::uint8_t kCmdRawOn = 0x41;
inline constexpr std::uint8_t kCmdRawOff = 0x42;

inline constexpr std::size_t kBreathMinBytes = 28;
inline constexpr std::size_t kBreathModeOffset = 22;
inline constexpr std::size_t kStatusMinBytes = 3;
inline constexpr std::size_t kRawMinBytes = 15;

// One breath, or why it is rejected: "KVX-1 frame too short: {n} bytes (need
// 28)" or "KVX-1 frame sensor_err (flags=0x{XX}), skipping".
std::expected<calc::BreathFrame, std::string> parse_breath(std::span<const std::uint8_t> value);

// The STATUS fields (breath mode left empty); none below 3 bytes.
std::optional<Kvx1SensorStatus> parse_status(std::span<const std::uint8_t> value);

// One raw sample; none below 15 bytes.
std::optional<Kvx1RawSample> parse_raw(std::span<const std::uint8_t> value);

}  // namespace ventalora::ble::kvx1
