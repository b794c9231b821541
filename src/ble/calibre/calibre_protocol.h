#pragma once
// The Calibre Bio's Bluetooth protocol: its characteristics, its one-byte
// commands, the breath record and the battery reading. All fields
// little-endian.
//
// Breath record (at least 34 bytes; longer values are read from the first 34):
//   0 u16 breath counter        (2-13 unused)
//  14 u16 expired humidity, %·65536/100    16 u8 gas temperature °C
//  17 u16 expired O2 %·100                 19 u16 expired CO2, (raw-16384)·100/32768 %
//  21 u32 expired volume mL                25 u16 duration ms
//  27 u16 I:E ratio ·1000                  29 u16 ambient humidity, %·65536/100
//  31 u8  ambient temperature °C           32 u16 pressure hPa·10
// Status (at least 2 bytes): 0 u16 battery voltage in 1/1024 V.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "ble/link/uuid.h"
#include "calc/breath_frame.h"

namespace ventalora::ble::calibre {

inline constexpr Uuid kCommand{{0xe3, 0xd9, 0x70, 0x71, 0x57, 0xeb, 0x4e, 0xbc, 0x96, 0xfe, 0x47, 0xeb, 0x6d, 0xd0, 0x9b, 0x9d}};
inline constexpr Uuid kBreath{{0xf9, 0x0f, 0x85, 0x9a, 0x2c, 0x98, 0x4f, 0x48, 0x99, 0x42, 0xbc, 0xf2, 0xc7, 0x2f, 0x83, 0xda}};
inline constexpr Uuid kStatus{{0xf5, 0xfb, 0x5b, 0x96, 0x6d, 0xbd, 0x46, 0xeb, 0xba, 0xe9, 0x0a, 0xbb, 0xf1, 0x21, 0x08, 0xeb}};
inline constexpr Uuid kPasscode{{0x91, 0xaf, 0xd6, 0x99, 0x9d, 0x46, 0x4a, 0x9c, 0xa1, 0x66, 0xd8, 0x99, 0x57, 0x49, 0xe3, 0x48}};
inline constexpr Uuid kFirmwareRevision = Uuid::sig(0x2A26);

inline constexpr std::uint8_t kCmdLive = 0x01;
inline constexpr std::uint8_t kCmdCalibrate = 0x03;
inline constexpr std::uint8_t kCmdStop = 0x05;

inline constexpr std::size_t kBreathBytes = 34;

// One breath, or "Notification too short: {n} bytes (need 34)".
std::expected<calc::BreathFrame, std::string> parse_breath(std::span<const std::uint8_t> value);

// The battery's charge for a voltage: none outside 3.0-4.5 V.
std::optional<std::uint8_t> battery_percent_for(double volts);

// The charge a status value reports; none below 2 bytes (silently) or for a
// voltage outside 3.0-4.5 V. Logs "Battery ADC raw={}, voltage={:.3}V" for
// every value of 2 bytes or more.
std::optional<std::uint8_t> battery_percent(std::span<const std::uint8_t> value);

}  // namespace ventalora::ble::calibre
