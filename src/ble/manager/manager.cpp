/*
 * Holds the analyser slot, its record and the sensor map, and answers status, streaming and
 * calibration requests from them. Requests to the analyser go through the slot's driver, while
 * heart-rate and power streams come from the driver of a sensor picked by id or by kind. Slot and
 * record are separate members that are set together, so readers that need both check both. The
 * coroutines use the slot across their waits, which is why the caller's lock has to cover the
 * whole call.
 */
#include "ble/manager/manager.h"

#include "ble/manager/calibration.h"

#include "ble/vo2master/vo2master_device.h"

namespace ventalora::ble {

// Members are initialised in declaration order, so `event_log` copies the clock before `clock_`
// moves it away.
BleManager::BleManager(std::shared_ptr<Central> central, std::shared_ptr<runtime::Clock> clock)
    : event_log(std::make_shared<BleEventLog>(clock)), central_(std::move(central)), clock_(std::move(clock)) {}

void set_device_adapter(AnalyserSlot& slot, AdapterHandle adapter) { slot.adapter = std::move(adapter); }

void BleManager::place_analyser(AnalyserSlot slot, std::optional<DeviceInfo> info) {
  slot_ = std::move(slot);
  slot_info_ = std::move(info);
}

void BleManager::place_sensor(ConnectedSensor sensor) {
  // The id is copied out first because the sensor that holds it is moved in the next call.
  std::string id = sensor.info.id;
  sensors_.insert_or_assign(std::move(id), std::move(sensor));
}

boost::asio::awaitable<std::expected<CalibrationTime, std::string>> BleManager::calibrate_analyser() {
  // The `ble::` is needed: inside the class the plain name finds this member, which takes no
  // arguments, and hides the free function.
  co_return co_await ble::calibrate_analyser(slot_);
}

DeviceStatus BleManager::device_status() const {
  DeviceStatus status;
  // A slot marked connected but without its record is reported as no analyser, since the type,
  // serial number and battery are read from the record.
  if (connected_analyser() && slot_info_) {
    status.spiro_connected = true;
    status.spiro_device_type = slot_info_->device_type;
    status.spiro_serial = slot_info_->serial_number;
    status.battery = slot_info_->battery;
  }
  status.hr_connected = first_sensor(DeviceType::HeartRate) != nullptr;
  status.power_connected = first_sensor(DeviceType::CyclingPower) != nullptr;
  return status;
}

boost::asio::awaitable<std::expected<LiveStreams, std::string>> BleManager::start_live_mode(LiveOptions options) {
  if (!slot_.kind) co_return std::unexpected(std::string("No spirometry device connected"));
  if (!slot_.driver) co_return std::unexpected(std::string("Not connected"));
  const AnalyserKind* kind = analyser_kind(*slot_.kind);
  // Raw samples need both the kind's row and the caller's option; a kind without a row counts as
  // having none.
  const bool raw = kind != nullptr && kind->raw_samples;
  auto started = co_await slot_.driver->start_live({.raw_wanted = raw && options.raw_wanted});
  // Drops a raw stream the driver may have returned anyway, so callers see one only from kinds
  // that offer it.
  if (started && !raw) started->raw_rx.reset();
  co_return started;
}

boost::asio::awaitable<std::expected<void, std::string>> BleManager::stop_live_mode() {
  // Stopping an empty slot succeeds, whereas starting one is an error.
  if (!slot_.kind) co_return std::expected<void, std::string>{};
  if (!slot_.driver) co_return std::unexpected(std::string("Not connected"));
  co_return co_await slot_.driver->stop_live();
}

boost::asio::awaitable<bool> BleManager::analyser_link_lost() {
  if (!slot_.kind) co_return false;
  if (!slot_.driver) co_return true;
  const bool up = co_await slot_.driver->link_up();
  co_return !up;
}

bool BleManager::driving_slot() const {
  // Reading `*slot_.kind` is valid here because connected_analyser() has a value only when the
  // kind is set.
  return connected_analyser() && slot_.driver && slot_.driver->kind() == *slot_.kind;
}

// The result points into `sensors_`, so it is meant for use before the map is next changed.
const ConnectedSensor* BleManager::first_sensor(DeviceType type) const {
  for (const auto& [id, sensor] : sensors_) {
    if (sensor.info.device_type == type) return &sensor;
  }
  return nullptr;
}

const ConnectedSensor* BleManager::sensor_of(std::string_view device_id, DeviceType type) const {
  const ConnectedSensor* sensor = sensors_.get(device_id);
  // An id that belongs to a sensor of another kind gives null, just like an unknown id.
  return sensor != nullptr && sensor->info.device_type == type ? sensor : nullptr;
}

std::optional<runtime::Receiver<HeartRateMeasurement>> BleManager::start_hr_stream(
    std::optional<std::string_view> device_id) {
  // A given id that does not match ends in no stream; it does not fall back to the first sensor of
  // the kind.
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
  out.reserve(sensors_.size());
  for (const auto& [id, sensor] : sensors_) out.push_back(sensor.info);
  return out;
}

std::optional<Vo2MasterSnapshot> BleManager::vo2master_snapshot() const {
  // An empty optional also compares unequal to the kind, so this covers an unconnected slot as
  // well as another analyser.
  if (connected_analyser() != DeviceType::Vo2Master || !slot_info_) return std::nullopt;
  RecordingSnapshot taken;
  // Without a driver or a snapshot from it, the default values stand in and the device record is
  // still returned.
  if (slot_.driver) taken = slot_.driver->recording_snapshot().value_or(RecordingSnapshot{});
  return Vo2MasterSnapshot{*slot_info_, taken.venturi_code, taken.mask_code, std::move(taken.event)};
}

std::shared_ptr<Vo2MasterDevice> BleManager::vo2master_device() const {
  if (!driving_slot()) return nullptr;
  auto device = slot_.driver->vo2master();
  // The slot's flag may still be set when the device itself no longer counts as connected, so the
  // device is asked too.
  return device && device->connected() ? device : nullptr;
}

std::optional<runtime::Receiver<Vo2MasterStatusUpdate>> BleManager::take_analyser_status_updates() {
  if (!slot_.driver) return std::nullopt;
  return slot_.driver->take_status_updates();
}

boost::asio::awaitable<std::optional<Kvx1SensorStatus>> BleManager::analyser_sensor_status() {
  if (!driving_slot()) co_return std::nullopt;
  co_return co_await slot_.driver->sensor_status();
}

std::optional<Vo2MasterStatus> BleManager::vo2master_status() const {
  const auto device = vo2master_device();
  if (!device) return std::nullopt;
  return device->status();
}

}  // namespace ventalora::ble
