#pragma once
// The one Bluetooth device manager. It starts empty: no analyser, no sensors,
// no adapter opened. Devices are added by the Bluetooth commands. Every
// operation here is called with the manager's lock held by the caller.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "ble/device_info.h"
#include "ble/drivers.h"
#include "ble/live_records.h"
#include "runtime/channel.h"

namespace ventalora::ble {

// The analyser slot: at most one analyser.
struct SpiroConnection {
  std::optional<DeviceType> kind;  // an analyser kind; none: the slot is empty
  bool connected = false;
  // Without a driver live mode answers "Not connected".
  std::shared_ptr<AnalyserDriver> driver;
};

struct ConnectedSensor {
  DeviceInfo info;
  std::shared_ptr<SensorDriver> driver;  // null: the sensor cannot stream
};

class BleManager {
 public:
  BleManager() = default;
  BleManager(const BleManager&) = delete;
  BleManager& operator=(const BleManager&) = delete;
  BleManager(BleManager&&) = default;
  BleManager& operator=(BleManager&&) = default;

  std::optional<DeviceInfo> spiro_info;  // the connected analyser's record
  SpiroConnection spiro;
  std::unordered_map<std::string, ConnectedSensor> sensors;  // by device id

  // The kind of the analyser in the slot when it is marked connected.
  std::optional<DeviceType> connected_analyser() const { return spiro.connected ? spiro.kind : std::nullopt; }

  // Starts the analyser's streaming and hands back its streams. Raw samples
  // are asked for only from a KVX-1. Errors: "No spirometry device
  // connected", "Not connected", or the device's own text.
  boost::asio::awaitable<std::expected<LiveStreams, std::string>> start_live_mode(LiveOptions options);

  // Stops the analyser's streaming; nothing to do without an analyser.
  // Errors: "Not connected" or the device's own text.
  boost::asio::awaitable<std::expected<void, std::string>> stop_live_mode();

  // Streams from the first connected sensor of the kind; none when there is
  // no such sensor.
  std::optional<runtime::Receiver<HeartRateMeasurement>> start_hr_stream();
  std::optional<runtime::Receiver<CyclingPowerMeasurement>> start_power_stream();

  // Copies of the records of every connected sensor, in map order.
  std::vector<DeviceInfo> sensor_infos() const;

  // Only while a VO2 Master marked connected with its record is in the slot.
  std::optional<Vo2MasterSnapshot> vo2master_snapshot() const;

 private:
  const ConnectedSensor* first_sensor(DeviceType type) const;
};

}  // namespace ventalora::ble
