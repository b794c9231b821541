#pragma once
// What the live pipeline asks of the devices. The app layer implements it
// over the device managers (tests script it): the pipeline itself knows only
// the streams and records handed over.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "ble/driver/device_info.h"
#include "ble/driver/live_records.h"
#include "pipeline/sensor_hub.h"

namespace ventalora::pipeline {

// Everything a started preview streams from. Heart rate and power come from
// the sensor hub, fed by the sensors' own forwarders since their connect.
struct PreviewStreams {
  // The kind of the analyser whose streams these are, when it is marked
  // connected; a preview needs one to choose its metabolic model.
  std::optional<ble::DeviceType> analyser;
  ble::LiveStreams analyser_streams;
};

// Which demo devices run, as a new recording marks them in the session row.
struct DemoFlags {
  bool analyser = false;
  bool heart_rate = false;
  bool power = false;
};

// What a new recording takes from the devices for its session row.
struct DeviceRecords {
  std::vector<ble::DeviceInfo> sensors;             // the connected sensors, in the manager's order
  // The sources feeding heart rate and power now (Bluetooth, ANT+ or demo).
  std::optional<SensorSource> heart_rate;
  std::optional<SensorSource> power;
  std::optional<ble::Vo2MasterSnapshot> vo2master;  // while a VO2 Master is connected
  std::optional<ble::DeviceInfo> analyser_info;        // when the slot's analyser is marked connected
  DemoFlags demo;
};

class LiveDevices {
 public:
  virtual ~LiveDevices() = default;

  // Starts the connected analyser's streaming (raw samples only when asked
  // for and the analyser offers them). The error
  // is the device layer's text ("No spirometry device connected", "Not
  // connected", the device's own); nothing is left streaming then.
  virtual boost::asio::awaitable<std::expected<PreviewStreams, std::string>> start_streams(bool record_raw) = 0;

  // Stops the analyser's streaming; nothing to do without an analyser.
  virtual boost::asio::awaitable<std::expected<void, std::string>> stop_streams() = 0;

  // Whether the analyser's link is gone, so that a failed stop was no
  // refusal of the device.
  virtual boost::asio::awaitable<bool> analyser_link_lost() = 0;

  // The records of the devices now connected, read in one piece.
  virtual boost::asio::awaitable<DeviceRecords> recording_devices() = 0;
};

}  // namespace ventalora::pipeline
