/*
 * Serves the live pipeline from the Bluetooth manager, the sensor hub and the demo devices. Each
 * call takes the manager's lock anew and keeps it until it returns, so calls that start, stop or
 * query the analyser run one after another.
 */
#include "app/live/device_managers.h"

#include <utility>

namespace ventalora::app {

boost::asio::awaitable<std::expected<pipeline::PreviewStreams, std::string>> DeviceManagers::start_streams(
    bool record_raw) {
  auto manager = co_await ble_->lock();
  auto live = co_await manager->start_live_mode({.raw_wanted = record_raw});
  if (!live) co_return std::unexpected(std::move(live.error()));
  // The analyser is read under the same lock as the start, so it belongs to the streams handed
  // over with it.
  co_return pipeline::PreviewStreams{manager->connected_analyser(), std::move(*live)};
}

boost::asio::awaitable<std::expected<void, std::string>> DeviceManagers::stop_streams() {
  auto manager = co_await ble_->lock();
  co_return co_await manager->stop_live_mode();
}

boost::asio::awaitable<bool> DeviceManagers::analyser_link_lost() {
  auto manager = co_await ble_->lock();
  co_return co_await manager->analyser_link_lost();
}

boost::asio::awaitable<pipeline::DeviceRecords> DeviceManagers::recording_devices() {
  pipeline::DeviceRecords records;
  // Without a hub both sources stay empty; the manager's records are still filled in.
  if (sensors_) {
    records.heart_rate = sensors_->source(pipeline::SensorKind::heart_rate);
    records.power = sensors_->source(pipeline::SensorKind::power);
  }
  auto manager = co_await ble_->lock();
  records.sensors = manager->sensor_infos();
  records.vo2master = manager->vo2master_snapshot();
  // Needs a connected analyser as well as its info; otherwise the record's field stays unset.
  if (manager->connected_analyser() && manager->analyser_info()) records.analyser_info = *manager->analyser_info();
  if (demo_ != nullptr) {
    // The order is analyser, heart rate, power, and must match the fields of the record.
    records.demo = {demo_->running(demo::DemoDevice::analyser), demo_->running(demo::DemoDevice::heart_rate),
                    demo_->running(demo::DemoDevice::power)};
  }
  co_return records;
}

}  // namespace ventalora::app
