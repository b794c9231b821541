#pragma once
// The one Bluetooth device manager. It starts empty: no analyser, no sensors,
// no adapter opened. Devices are added by the Bluetooth commands. Every
// operation here is called with the manager's lock held by the caller; the
// event log and the power-stream counters are shared cells of their own that
// stream tasks reach without it (taken after the manager's lock, never
// before).
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "ble/device_info.h"
#include "ble/drivers.h"
#include "ble/event_log.h"
#include "ble/ftms.h"
#include "ble/link.h"
#include "ble/live_records.h"
#include "ble/power_stats.h"
#include "ble/vo2master_device.h"
#include "ble/sensor_map.h"
#include "runtime/channel.h"
#include "runtime/clock.h"

namespace ventalora::ble {

// The analyser slot: at most one analyser.
struct SpiroConnection {
  std::optional<DeviceType> kind;  // an analyser kind; none: the slot is empty
  bool connected = false;
  // Without a driver live mode answers "Not connected".
  std::shared_ptr<AnalyserDriver> driver;
  AdapterHandle adapter;  // the adapter the analyser is reached through
};

struct ConnectedSensor {
  DeviceInfo info;
  std::shared_ptr<SensorDriver> driver;  // null: the sensor cannot stream
  PeripheralHandle peripheral;
  std::optional<PowerSource> power_source;  // power devices; absent counts as CyclingPower
};

// What a scan found. `scanning` is false when the adapter would not scan
// (switched off, say): the list is then empty.
struct ScanResult {
  std::vector<DeviceInfo> devices;
  bool scanning = false;
};

class BleManager {
 public:
  // Without a central there is no adapter. The clock times the scan's wait
  // and the event log's lines.
  explicit BleManager(std::shared_ptr<Central> central = nullptr,
                      std::shared_ptr<runtime::Clock> clock = runtime::system_clock());
  BleManager(const BleManager&) = delete;
  BleManager& operator=(const BleManager&) = delete;
  BleManager(BleManager&&) = default;
  BleManager& operator=(BleManager&&) = default;

  std::optional<DeviceInfo> spiro_info;  // the connected analyser's record
  SpiroConnection spiro;
  InsertionOrderedMap<ConnectedSensor> sensors;  // by device id, in connect order
  std::shared_ptr<PowerStatsCell> power_stats = std::make_shared<PowerStatsCell>();
  SharedEventLog event_log;
  AdapterHandle adapter;  // the adapter in use; checked against the platform's list at each use
  std::uint8_t vo2master_venturi = 1;  // medium
  std::uint8_t vo2master_mask = 3;     // medium
  // The one controlled smart trainer: filled by ftms_setup, emptied when its
  // device is disconnected.
  std::optional<FtmsTrainer> trainer;

  // The clock of the manager's waits and of its event log.
  const std::shared_ptr<runtime::Clock>& clock() const { return clock_; }

  // The adapter to use: the one in use while the platform still lists it,
  // else the platform's first (so an adapter plugged in later is found).
  // Errors: "No Bluetooth adapter found: {e}. Is Bluetooth turned on?" when
  // the platform cannot list its adapters, "No Bluetooth adapter found.
  // Please turn on Bluetooth." when it lists none.
  boost::asio::awaitable<std::expected<AdapterHandle, std::string>> find_adapter();

  // Scans for `seconds` and classifies what the adapter lists (see
  // classify.h). The error is find_adapter's.
  boost::asio::awaitable<std::expected<ScanResult, std::string>> scan(std::uint64_t seconds);

  // The summary of what is connected.
  DeviceStatus device_status() const;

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

  // The power-device diagnostic text of the first connected power device
  // (power_diagnostic.cpp); asks the device whether it is still connected.
  // Error: "No power device connected.".
  boost::asio::awaitable<std::expected<std::string, std::string>> power_diagnostic();

  // Copies of the records of every connected sensor, in map order.
  std::vector<DeviceInfo> sensor_infos() const;

  // Only while a VO2 Master marked connected with its record is in the slot.
  std::optional<Vo2MasterSnapshot> vo2master_snapshot() const;

  // The VO2 Master in the slot while both the slot and its record say it is
  // connected; null otherwise.
  std::shared_ptr<Vo2MasterDevice> vo2master_device() const;
  // Its status now; none without a connected VO2 Master.
  std::optional<Vo2MasterStatus> vo2master_status() const;

 private:
  const ConnectedSensor* first_sensor(DeviceType type) const;

  std::shared_ptr<Central> central_;
  std::shared_ptr<runtime::Clock> clock_;
};

// Stores the adapter in the analyser's record, replacing the one it held.
void set_device_adapter(SpiroConnection& spiro, AdapterHandle adapter);

}  // namespace ventalora::ble
