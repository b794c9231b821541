/*
 * Turns found devices into JSON text by sending them one after another through a single writer.
 */
#include "app/commands/ant_device_list.h"

namespace ventalora::app {

void write_ant_device(json::Writer& w, const ant::AntDeviceInfo& d) {
  w.begin_object()
      .member("deviceId", d.device_id)
      .member("deviceType", d.device_type)
      .member("deviceTypeName", d.device_type_name)
      .member("transmissionType", d.transmission_type)
      .member("manufacturerName", d.manufacturer_name)
      .end_object();
}

std::string ant_device_list_text(const std::vector<ant::AntDeviceInfo>& devices) {
  json::Writer w;
  w.begin_array();
  // Devices keep the order of the vector, and one listed twice is written twice.
  for (const auto& d : devices) write_ant_device(w, d);
  w.end_array();
  return w.take();
}

}  // namespace ventalora::app
