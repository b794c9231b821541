#pragma once
// The ANT+ common data pages that heart-rate monitors and power meters send
// between their own pages (data of one Broadcast Data message, byte 0 the page
// number, multi-byte numbers little-endian):
//
//   page 80 (0x50) manufacturer:  byte 3 hardware revision, bytes 4-5 manufacturer id
//   page 81 (0x51) product:       bytes 2-3 software revision (supplemental low,
//                                 main high), bytes 4-7 serial number
//   page 82 (0x52) battery:       byte 6 fractional voltage (1/256 V), byte 7
//                                 bits 0-3 coarse voltage (V), bits 4-6 status
//
// Each decoder updates only what its page carries and ignores data shorter than
// 8 bytes or of another page number.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ventalora::ant {

inline constexpr std::uint8_t kManufacturerPage = 80;
inline constexpr std::uint8_t kProductPage = 81;
inline constexpr std::uint8_t kBatteryPage = 82;

// What the common pages of one device have told so far; a later page overwrites.
struct AntCommonPages {
  std::optional<std::uint16_t> manufacturer_id;
  std::optional<std::string> manufacturer_name;
  std::optional<std::uint8_t> hw_revision;
  std::optional<std::uint16_t> software_revision;
  std::optional<std::uint32_t> serial_number;
  std::optional<double> battery_voltage;      // volts
  std::optional<std::string> battery_status;  // "New", "Good", "Ok", "Low", "Critical" or "Unknown"

  bool operator==(const AntCommonPages&) const = default;
};

// The maker's name of an ANT+ manufacturer id; "Unknown" for an id not listed.
std::string_view ant_manufacturer_name(std::uint16_t id);

void decode_manufacturer_page(std::span<const std::uint8_t> data, AntCommonPages& pages);
void decode_product_page(std::span<const std::uint8_t> data, AntCommonPages& pages);
void decode_battery_page(std::span<const std::uint8_t> data, AntCommonPages& pages);

// Pages 80, 81 and 82 by byte 0: decodes the page and returns true; false (and
// nothing changed) for any other page or empty data.
bool decode_common_page(std::span<const std::uint8_t> data, AntCommonPages& pages);

}  // namespace ventalora::ant
