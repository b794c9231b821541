#pragma once
// One ANT+ device found by a search.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ventalora::ant {

inline constexpr std::uint8_t kAntBikePowerType = 11;
inline constexpr std::uint8_t kAntHeartRateType = 120;

struct AntDeviceInfo {
  std::uint16_t device_id = 0;    // the ANT+ device number
  std::uint8_t device_type = 0;   // 11 power meter, 120 heart-rate monitor
  std::string device_type_name;   // see ant_device_type_name
  std::uint8_t transmission_type = 0;
  std::optional<std::string> manufacturer_name;

  bool operator==(const AntDeviceInfo&) const = default;
};

// "Power Meter" for 11, "Heart Rate" for 120, "Unknown" for any other type.
std::string_view ant_device_type_name(std::uint8_t device_type);

}  // namespace ventalora::ant
