/*
 * Turns a found ANT+ device into a JSON object and names the device types. The writer takes the
 * type name from the struct as stored and does not look it up again.
 */
#include "ant/device_info.h"

namespace ventalora::ant {

std::string_view ant_device_type_name(std::uint8_t device_type) {
  switch (device_type) {
    case kAntBikePowerType: return "Power Meter";
    case kAntHeartRateType: return "Heart Rate";
    default: return "Unknown";
  }
}

void write_json(json::Writer& w, const AntDeviceInfo& d) {
  w.begin_object()
      .member("deviceId", d.device_id)
      .member("deviceType", d.device_type)
      .member("deviceTypeName", d.device_type_name)
      .member("transmissionType", d.transmission_type)
      .member("manufacturerName", d.manufacturer_name)
      .end_object();
}

}  // namespace ventalora::ant
