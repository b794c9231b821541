/*
 * Maps an ANT+ device type number to a display name, with a fallback for other numbers.
 */
#include "ant/manager/device_info.h"

namespace ventalora::ant {

std::string_view ant_device_type_name(std::uint8_t device_type) {
  switch (device_type) {
    case kAntBikePowerType: return "Power Meter";
    case kAntHeartRateType: return "Heart Rate";
    default: return "Unknown";
  }
}

}  // namespace ventalora::ant
