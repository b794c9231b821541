#pragma once
// The answer of scan_ant_devices: the devices a search found as a JSON array,
// each device an object
//   {"deviceId", "deviceType", "deviceTypeName", "transmissionType", "manufacturerName"}
// (manufacturerName null while unknown); [] when none was found.
#include <string>
#include <vector>

#include "ant/manager/device_info.h"
#include "json/writer.h"

namespace ventalora::app {

void write_ant_device(json::Writer& w, const ant::AntDeviceInfo& d);

std::string ant_device_list_text(const std::vector<ant::AntDeviceInfo>& devices);

}  // namespace ventalora::app
