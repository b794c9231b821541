#include "app/live/sensor_sources.h"

#include <string>
#include <vector>

#include "demo/demo_devices.h"
#include "log/log.h"
#include "app/live/ant_slot.h"

namespace ventalora::app {

namespace {

using pipeline::SensorKind;
using pipeline::SensorOrigin;
using pipeline::SensorSource;

// True when the hub keeps `current` for the source about to start: the ANT+
// stream of the kind (the ANT+ connect keeps or replaces it) or a running
// demo device (starting it again starts nothing). A Bluetooth device, even
// the same one connected anew, is let go: its new forwarder takes over.
bool kept(const SensorSource& current, const SensorSource& keep) {
  return current.origin == keep.origin && current.origin != SensorOrigin::bluetooth;
}

boost::asio::awaitable<void> release_bluetooth(AppState& state, SensorKind kind, const SensorSource& keep) {
  auto manager = co_await state.ble_manager->lock();
  std::vector<std::string> others;
  for (const auto& [id, sensor] : manager->sensors()) {
    if (sensor.info.device_type != device_type_of(kind)) continue;
    if (keep.origin == SensorOrigin::bluetooth && keep.device_id == id) continue;
    others.push_back(id);
  }
  for (const std::string& id : others) {
    log::get(log::kApp)->info("Releasing {} for the new {} source", id, kind == SensorKind::power ? "power" : "heart-rate");
    if (auto gone = co_await manager->disconnect(id); !gone) {
      log::get(log::kApp)->warn("Releasing {}: {}", id, gone.error());
    }
  }
}

boost::asio::awaitable<void> release_ant(AppState& state, boost::asio::any_io_executor blocking, SensorKind kind) {
  auto cell = state.ant_manager;
  if (!cell) co_return;
  {
    auto slot = co_await cell->lock();
    if (!*slot) co_return;  // no stick: nothing to close, and no blocking work
  }
  const auto stream = kind == SensorKind::power ? ant::AntStreamKind::power : ant::AntStreamKind::heart_rate;
  auto close = [stream](AntSlot& slot) {
    if (slot) slot->close_stream(stream);
  };
  co_await with_ant_slot(cell, std::move(blocking), std::move(close));
}

}  // namespace

ble::DeviceType device_type_of(SensorKind kind) {
  return kind == SensorKind::power ? ble::DeviceType::CyclingPower : ble::DeviceType::HeartRate;
}

std::optional<SensorKind> sensor_kind_of(ble::DeviceType type) {
  if (type == ble::DeviceType::HeartRate) return SensorKind::heart_rate;
  if (type == ble::DeviceType::CyclingPower) return SensorKind::power;
  return std::nullopt;  // an analyser
}

boost::asio::awaitable<void> make_way_for_sensor(AppState& state, boost::asio::any_io_executor blocking,
                                                 SensorKind kind, SensorSource keep) {
  if (auto current = state.sensors->source(kind); current && !kept(*current, keep)) {
    co_await state.sensors->vacate(kind);
  }
  co_await release_bluetooth(state, kind, keep);
  if (keep.origin != SensorOrigin::ant) co_await release_ant(state, std::move(blocking), kind);
  if (keep.origin != SensorOrigin::demo) {
    demo::devices().stop(kind == SensorKind::power ? demo::DemoDevice::power : demo::DemoDevice::heart_rate);
  }
}

}  // namespace ventalora::app
