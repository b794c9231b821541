#include "ble/manager/manager.h"

#include "ble/vo2master/vo2master_device.h"

namespace ventalora::ble {

BleManager::BleManager(std::shared_ptr<Central> central, std::shared_ptr<runtime::Clock> clock)
    : event_log(std::make_shared<BleEventLog>(clock)), central_(std::move(central)), clock_(std::move(clock)) {}

void set_device_adapter(AnalyserSlot& analyser_slot, AdapterHandle adapter) { analyser_slot.adapter = std::move(adapter); }

DeviceStatus BleManager::device_status() const {
  DeviceStatus status;
  if (connected_analyser() && analyser_info) {
    status.spiro_connected = true;
    status.spiro_device_type = analyser_info->device_type;
    status.spiro_serial = analyser_info->serial_number;
    status.battery = analyser_info->battery;
  }
  status.hr_connected = first_sensor(DeviceType::HeartRate) != nullptr;
  status.power_connected = first_sensor(DeviceType::CyclingPower) != nullptr;
  return status;
}

boost::asio::awaitable<std::expected<LiveStreams, std::string>> BleManager::start_live_mode(LiveOptions options) {
  if (!analyser_slot.kind) co_return std::unexpected(std::string("No spirometry device connected"));
  if (!analyser_slot.driver) co_return std::unexpected(std::string("Not connected"));
  const AnalyserKind* kind = analyser_kind(*analyser_slot.kind);
  const bool raw = kind != nullptr && kind->raw_samples;
  auto started = co_await analyser_slot.driver->start_live({.raw_wanted = raw && options.raw_wanted});
  if (started && !raw) started->raw_rx.reset();
  co_return started;
}

boost::asio::awaitable<std::expected<void, std::string>> BleManager::stop_live_mode() {
  if (!analyser_slot.kind) co_return std::expected<void, std::string>{};
  if (!analyser_slot.driver) co_return std::unexpected(std::string("Not connected"));
  co_return co_await analyser_slot.driver->stop_live();
}

boost::asio::awaitable<bool> BleManager::analyser_link_lost() {
  if (!analyser_slot.kind) co_return false;
  if (!analyser_slot.driver) co_return true;
  const bool up = co_await analyser_slot.driver->link_up();
  co_return !up;
}

bool BleManager::driving_slot() const {
  return connected_analyser() && analyser_slot.driver && analyser_slot.driver->kind() == *analyser_slot.kind;
}

const ConnectedSensor* BleManager::first_sensor(DeviceType type) const {
  for (const auto& [id, sensor] : sensors) {
    if (sensor.info.device_type == type) return &sensor;
  }
  return nullptr;
}

const ConnectedSensor* BleManager::sensor_of(std::string_view device_id, DeviceType type) const {
  const ConnectedSensor* sensor = sensors.get(device_id);
  return sensor != nullptr && sensor->info.device_type == type ? sensor : nullptr;
}

std::optional<runtime::Receiver<HeartRateMeasurement>> BleManager::start_hr_stream(
    std::optional<std::string_view> device_id) {
  const ConnectedSensor* sensor =
      device_id ? sensor_of(*device_id, DeviceType::HeartRate) : first_sensor(DeviceType::HeartRate);
  if (sensor == nullptr || !sensor->driver) return std::nullopt;
  return sensor->driver->stream_heart_rate();
}

std::optional<runtime::Receiver<CyclingPowerMeasurement>> BleManager::start_power_stream(
    std::optional<std::string_view> device_id) {
  const ConnectedSensor* sensor =
      device_id ? sensor_of(*device_id, DeviceType::CyclingPower) : first_sensor(DeviceType::CyclingPower);
  if (sensor == nullptr || !sensor->driver) return std::nullopt;
  return sensor->driver->stream_power();
}

std::vector<DeviceInfo> BleManager::sensor_infos() const {
  std::vector<DeviceInfo> out;
  out.reserve(sensors.size());
  for (const auto& [id, sensor] : sensors) out.push_back(sensor.info);
  return out;
}

std::optional<Vo2MasterSnapshot> BleManager::vo2master_snapshot() const {
  if (connected_analyser() != DeviceType::Vo2Master || !analyser_info) return std::nullopt;
  RecordingSnapshot taken;
  if (analyser_slot.driver) taken = analyser_slot.driver->recording_snapshot().value_or(RecordingSnapshot{});
  return Vo2MasterSnapshot{*analyser_info, taken.venturi_code, taken.mask_code, std::move(taken.event)};
}

std::shared_ptr<Vo2MasterDevice> BleManager::vo2master_device() const {
  if (!driving_slot()) return nullptr;
  auto device = analyser_slot.driver->vo2master();
  return device && device->connected() ? device : nullptr;
}

std::optional<runtime::Receiver<Vo2MasterStatusUpdate>> BleManager::take_analyser_status_updates() {
  if (!analyser_slot.driver) return std::nullopt;
  return analyser_slot.driver->take_status_updates();
}

boost::asio::awaitable<std::optional<Kvx1SensorStatus>> BleManager::analyser_sensor_status() {
  if (!driving_slot()) co_return std::nullopt;
  co_return co_await analyser_slot.driver->sensor_status();
}

std::optional<Vo2MasterStatus> BleManager::vo2master_status() const {
  const auto device = vo2master_device();
  if (!device) return std::nullopt;
  return device->status();
}

}  // namespace ventalora::ble
