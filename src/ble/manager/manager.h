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
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "ble/driver/device_info.h"
#include "ble/driver/drivers.h"
#include "ble/manager/event_log.h"
#include "ble/trainer/ftms.h"
#include "ble/link/link.h"
#include "ble/kvx1/kvx1_status.h"
#include "ble/manager/analyser_kinds.h"
#include "ble/driver/live_records.h"
#include "ble/sensors/power_stats.h"
#include "ble/vo2master/vo2master_status.h"
#include "ble/manager/sensor_map.h"
#include "runtime/channel.h"
#include "runtime/clock.h"

namespace ventalora::ble {

// The analyser slot: at most one analyser.
struct AnalyserSlot {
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

  // What connect builds each new analyser with.
  AnalyserSettings analyser_settings;
  std::shared_ptr<PowerStatsCell> power_stats = std::make_shared<PowerStatsCell>();
  SharedEventLog event_log;
  AdapterHandle adapter;  // the adapter in use; checked against the platform's list at each use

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

  // Connects the device with this id as this kind; the kind decides the
  // road, not what the device advertises (manager_connect.cpp). An analyser
  // goes into the slot, and the one it replaces is stopped and disconnected;
  // a heart-rate strap or power device goes into the sensor map, subscribed
  // to its measurement. A device already connected under this id (in the
  // slot for an analyser kind, in the map for a sensor kind) is disconnected
  // first, so its loops and streams end. A connect that fails after linking
  // lets go of the link, unless another connected record uses the device.
  // Errors: find_adapter's, the analyser driver's, "Failed to get
  // peripherals: {}", "Device {} not found", "Failed to connect: {}",
  // "Failed to discover services: {}", choose_power_source's, "Device does
  // not expose the {kind} measurement characteristic", "Failed to subscribe:
  // {}", "Failed to get properties: {}".
  boost::asio::awaitable<std::expected<DeviceInfo, std::string>> connect(std::string device_id, DeviceType kind);

  // Lets go of the device with this id (manager_disconnect.cpp): the
  // analyser when the id is that of the connected analyser in the slot, else
  // the sensor under this id; nothing when neither. A refused disconnect of
  // the analyser keeps its record, so it can be tried again; a sensor's
  // record goes all the same. Error: "Failed to disconnect: {}".
  boost::asio::awaitable<std::expected<void, std::string>> disconnect(std::string device_id);

  // The summary of what is connected.
  DeviceStatus device_status() const;

  // The kind of the analyser in the slot when it is marked connected.
  std::optional<DeviceType> connected_analyser() const { return slot_.connected ? slot_.kind : std::nullopt; }

  // The analyser slot and the connected analyser's record.
  const AnalyserSlot& analyser_slot() const { return slot_; }
  const std::optional<DeviceInfo>& analyser_info() const { return slot_info_; }
  // Puts an analyser whose driver was connected elsewhere into the slot with
  // its record, in place of what the slot held (which is not released).
  void place_analyser(AnalyserSlot slot, std::optional<DeviceInfo> info);

  // The connected sensors by device id, in connect order.
  const InsertionOrderedMap<ConnectedSensor>& sensors() const { return sensors_; }
  // Adds a sensor whose link was made elsewhere, under its record's id
  // (replacing the entry of that id where it stands).
  void place_sensor(ConnectedSensor sensor);
  // Forgets the sensor with this id, and the trainer with a smart trainer's
  // entry, without touching its link; false when there is none.
  bool remove_sensor(const std::string& device_id);

  // The one controlled smart trainer: set by ftms_setup, gone when its
  // device is disconnected; null without one.
  FtmsTrainer* trainer() { return trainer_ ? &*trainer_ : nullptr; }
  const FtmsTrainer* trainer() const { return trainer_ ? &*trainer_ : nullptr; }
  void set_trainer(FtmsTrainer trainer) { trainer_ = std::move(trainer); }

  // Calibrates the analyser in the slot (see calibration.h).
  boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate_analyser();

  // Starts the analyser's streaming and hands back its streams. Raw samples
  // are asked for only from a KVX-1. Errors: "No spirometry device
  // connected", "Not connected", or the device's own text.
  boost::asio::awaitable<std::expected<LiveStreams, std::string>> start_live_mode(LiveOptions options);

  // Stops the analyser's streaming; nothing to do without an analyser.
  // Errors: "Not connected" or the device's own text.
  boost::asio::awaitable<std::expected<void, std::string>> stop_live_mode();

  // True when the slot holds an analyser whose link is gone (or that has no
  // driver): a failed stop then says nothing about the device's will.
  boost::asio::awaitable<bool> analyser_link_lost();

  // Streams from the connected sensor with this id when it is of the kind,
  // or without an id from the first connected sensor of the kind; none when
  // there is no such sensor.
  std::optional<runtime::Receiver<HeartRateMeasurement>> start_hr_stream(
      std::optional<std::string_view> device_id = std::nullopt);
  std::optional<runtime::Receiver<CyclingPowerMeasurement>> start_power_stream(
      std::optional<std::string_view> device_id = std::nullopt);

  // Drops the link to this device when no connected record uses it: what an
  // abandoned connect may leave behind.
  boost::asio::awaitable<void> drop_unused_link(std::string device_id);

  // The power-device diagnostic text of the first connected power device
  // (power_diagnostic.cpp); asks the device whether it is still connected.
  // Error: "No power device connected.".
  boost::asio::awaitable<std::expected<std::string, std::string>> power_diagnostic();

  // Copies of the records of every connected sensor, in map order.
  std::vector<DeviceInfo> sensor_infos() const;

  // Only while a VO2 Master marked connected with its record is in the slot.
  std::optional<Vo2MasterSnapshot> vo2master_snapshot() const;

  // The status updates the analyser just connected opened, once (see
  // AnalyserDriver::take_status_updates); none without a driver.
  std::optional<runtime::Receiver<Vo2MasterStatusUpdate>> take_analyser_status_updates();
  // The connected analyser's latest gas-sensor status; none while not
  // connected and from analysers that report none.
  boost::asio::awaitable<std::optional<Kvx1SensorStatus>> analyser_sensor_status();

  // The VO2 Master in the slot while both the slot and its record say it is
  // connected; null otherwise.
  std::shared_ptr<Vo2MasterDevice> vo2master_device() const;
  // Its status now; none without a connected VO2 Master.
  std::optional<Vo2MasterStatus> vo2master_status() const;

 private:
  // True when the slot is connected and its driver drives the slot's kind.
  bool driving_slot() const;
  const ConnectedSensor* first_sensor(DeviceType type) const;
  const ConnectedSensor* sensor_of(std::string_view device_id, DeviceType type) const;
  // True when the connected analyser or a sensor is this device.
  bool in_use(const std::string& device_id) const;
  boost::asio::awaitable<std::expected<DeviceInfo, std::string>> connect_analyser(const AdapterHandle& adapter,
                                                                                  const std::string& device_id,
                                                                                  DeviceType kind);
  boost::asio::awaitable<std::expected<DeviceInfo, std::string>> connect_sensor(const AdapterHandle& adapter,
                                                                                const std::string& device_id,
                                                                                DeviceType kind);
  // Lets go of a link a failed connect left behind.
  boost::asio::awaitable<void> drop_link(const PeripheralHandle& peripheral);

  std::optional<DeviceInfo> slot_info_;  // the connected analyser's record
  AnalyserSlot slot_;
  InsertionOrderedMap<ConnectedSensor> sensors_;  // by device id, in connect order
  std::optional<FtmsTrainer> trainer_;
  std::shared_ptr<Central> central_;
  std::shared_ptr<runtime::Clock> clock_;
  std::string logged_unavailable_;  // the adapter failure logged last; empty once one is found
};

// Stores the adapter in the analyser's record, replacing the one it held.
void set_device_adapter(AnalyserSlot& analyser_slot, AdapterHandle adapter);

// Disconnects the analyser of the slot through its driver and marks the slot
// not connected; nothing to do for an empty slot or a record without a link.
// Error: "Failed to disconnect: {}", the record then unchanged.
boost::asio::awaitable<std::expected<void, std::string>> disconnect_analyser(AnalyserSlot& analyser_slot);

}  // namespace ventalora::ble
