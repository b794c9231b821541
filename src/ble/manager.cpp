/*
 * Routes live-mode requests to the analyser in the slot and stream requests to the first connected
 * sensor of a kind. The analyser calls check the slot's kind before its link, so an empty slot and
 * a missing link get different answers. The snapshot and the sensor list are built as copies, so
 * callers hold no references into the manager.
 */
#include "ble/manager.h"

namespace ventalora::ble {

boost::asio::awaitable<std::expected<LiveChannels, std::string>> BleManager::start_live_mode() {
  if (spiro.kind == SpiroKind::None) co_return std::unexpected(std::string("No spirometry device connected"));
  if (!spiro.link) co_return std::unexpected(std::string("Not connected"));
  const bool raw_wanted = spiro.kind == SpiroKind::Kvx1 && spiro.raw_wanted;
  auto started = co_await spiro.link->start_live(raw_wanted);
  if (!started) co_return std::unexpected(std::move(started.error()));
  // The raw receiver stays in the slot and is not part of the returned channels; without a new
  // one, the slot's earlier receiver is left as it was.
  if (spiro.kind == SpiroKind::Kvx1 && raw_wanted && started->raw_rx) spiro.raw_rx = std::move(started->raw_rx);
  co_return LiveChannels{std::move(started->breath_rx), std::move(started->battery_rx)};
}

boost::asio::awaitable<std::expected<void, std::string>> BleManager::stop_live_mode() {
  // Stopping with an empty slot succeeds, whereas starting with one is an error.
  if (spiro.kind == SpiroKind::None) co_return std::expected<void, std::string>{};
  if (!spiro.link) co_return std::unexpected(std::string("Not connected"));
  co_return co_await spiro.link->stop_live();
}

const ConnectedSensor* BleManager::first_sensor(DeviceType type) const {
  for (const auto& [id, sensor] : sensors) {
    // The pointer refers into the map, so use it before the map changes.
    if (sensor.info.device_type == type) return &sensor;
  }
  return nullptr;
}

std::optional<runtime::Receiver<json::HrData>> BleManager::start_hr_stream() {
  const ConnectedSensor* sensor = first_sensor(DeviceType::HeartRate);
  // Only the first match counts: if it has no link, a later sensor of the same kind is not tried.
  if (sensor == nullptr || !sensor->link) return std::nullopt;
  return sensor->link->stream_heart_rate();
}

std::optional<runtime::Receiver<PowerMeasurement>> BleManager::start_power_stream() {
  const ConnectedSensor* sensor = first_sensor(DeviceType::CyclingPower);
  if (sensor == nullptr || !sensor->link) return std::nullopt;
  return sensor->link->stream_power();
}

std::vector<DeviceInfo> BleManager::sensor_infos() const {
  std::vector<DeviceInfo> out;
  out.reserve(sensors.size());
  for (const auto& [id, sensor] : sensors) out.push_back(sensor.info);
  return out;
}

std::optional<Vo2MasterSnapshot> BleManager::vo2master_snapshot() const {
  if (spiro.kind != SpiroKind::Vo2Master || !spiro.connected || !spiro_info) return std::nullopt;
  Vo2MasterSnapshot snapshot{*spiro_info, vo2master_venturi, vo2master_mask, {}};
  std::optional<AnalyzerEvent> event = spiro.link ? spiro.link->snapshot_event() : std::nullopt;
  // With no link or no event yet, a placeholder named "snapshot" fills the field, so it is set
  // either way.
  snapshot.event = event ? std::move(*event) : AnalyzerEvent{std::nullopt, "snapshot", ""};
  return snapshot;
}

}  // namespace ventalora::ble
