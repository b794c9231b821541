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
#include "ble/device_links.h"
#include "ble/live_records.h"
#include "ble/vo2master_status.h"
#include "runtime/channel.h"

namespace ventalora::ble {

enum class SpiroKind { None, Calibre, Vo2Master, Kvx1 };

// The analyser slot: at most one analyser.
struct SpiroConnection {
  SpiroKind kind = SpiroKind::None;
  bool connected = false;
  // The device handles; without them live mode answers "Not connected".
  std::shared_ptr<AnalyserLink> link;
  // KVX-1 only: whether raw samples are wanted, and the raw channel that
  // start_live_mode leaves here for the preview to take.
  bool raw_wanted = false;
  std::optional<runtime::Receiver<Kvx1RawSample>> raw_rx;
};

struct ConnectedSensor {
  DeviceInfo info;
  std::shared_ptr<SensorLink> link;  // null: the sensor cannot stream
};

// What a connected VO2 Master adds to a new recording.
struct Vo2MasterSnapshot {
  DeviceInfo info;
  std::uint8_t venturi_code = 1;
  std::uint8_t mask_code = 3;
  AnalyzerEvent event;  // kind "snapshot"
};

// The two channels of a started analyser (raw samples stay in the slot).
struct LiveChannels {
  runtime::Receiver<calc::BreathFrame> breath_rx;
  runtime::Receiver<std::uint8_t> battery_rx;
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
  // Left by a VO2 Master connect, taken once by connect_device.
  std::optional<runtime::Receiver<Vo2MasterStatusUpdate>> vo2master_status_rx;
  std::uint8_t vo2master_venturi = 1;  // medium
  std::uint8_t vo2master_mask = 3;     // medium

  // The slot holds an analyser marked connected.
  bool has_connected_analyser() const { return spiro.kind != SpiroKind::None && spiro.connected; }

  // Starts the analyser's streaming. Errors: "No spirometry device
  // connected", "Not connected", or the device's own text. For a KVX-1 the
  // raw channel, when there is one, is left in the slot.
  boost::asio::awaitable<std::expected<LiveChannels, std::string>> start_live_mode();

  // Stops the analyser's streaming; nothing to do without an analyser.
  // Errors: "Not connected" or the device's own text.
  boost::asio::awaitable<std::expected<void, std::string>> stop_live_mode();

  // Streams from the first connected sensor of the kind; none when there is
  // no such sensor.
  std::optional<runtime::Receiver<json::HrData>> start_hr_stream();
  std::optional<runtime::Receiver<PowerMeasurement>> start_power_stream();

  // Copies of the records of every connected sensor, in map order.
  std::vector<DeviceInfo> sensor_infos() const;

  // Only while a VO2 Master marked connected with its record is in the slot.
  std::optional<Vo2MasterSnapshot> vo2master_snapshot() const;

 private:
  const ConnectedSensor* first_sensor(DeviceType type) const;
};

}  // namespace ventalora::ble
