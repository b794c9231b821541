/*
 * Brings a Bluetooth heart-rate or power sensor into the hub in three steps: start its stream
 * under the manager's lock, attach to the hub as the kind's source, then run the pipeline's
 * consumer until it ends. The lock is gone once start_stream returns, so others can use the
 * manager while values flow.
 */
#include "app/live/ble_forwarders.h"

#include "pipeline/sensor_consumers.h"

namespace ventalora::app {

namespace {

// The receiver and its source travel together, so the forwarder need not lock the manager again to
// learn whose stream it has.
template <class Record>
struct Started {
  runtime::Receiver<Record> rx;
  pipeline::SensorSource source;
};

// The stream of the sensor, and who it is, read under the manager's lock.
template <class Record, class Start>
boost::asio::awaitable<std::optional<Started<Record>>> start_stream(runtime::Shared<ble::BleManager> manager,
                                                                     std::optional<std::string> device_id,
                                                                     ble::DeviceType type, Start start) {
  // Held until the return, so the stream's start and the search for its sensor see the same set of
  // sensors.
  auto held = co_await manager->lock();
  auto rx = start(*held, device_id);
  if (!rx) co_return std::nullopt;
  // Starts with the id asked for and no name; it stays that way if the loop below finds no match.
  pipeline::SensorSource source{pipeline::SensorOrigin::bluetooth, std::nullopt, device_id};
  for (const auto& [id, sensor] : held->sensors()) {
    // With an id, both type and id must match; without one, the first sensor of the type is taken.
    if (sensor.info.device_type != type || (device_id && id != *device_id)) continue;
    source.name = sensor.info.name;
    // Fills in the real id when none was asked for, so that the source can be looked up in the
    // manager later.
    source.device_id = id;
    break;
  }
  co_return Started<Record>{std::move(*rx), std::move(source)};
}

}  // namespace

boost::asio::awaitable<void> ble_hr_forwarder(json::EventSinkPtr events, runtime::Shared<ble::BleManager> manager,
                                              std::shared_ptr<pipeline::SensorHub> sensors,
                                              std::optional<std::string> device_id) {
  auto started = co_await start_stream<ble::HeartRateMeasurement>(
      std::move(manager), std::move(device_id), ble::DeviceType::HeartRate,
      [](ble::BleManager& m, const std::optional<std::string>& id) { return m.start_hr_stream(id); });
  // Returning before attach leaves the kind's present source in place when no stream could be
  // started.
  if (!started) co_return;
  auto feed = co_await sensors->attach(pipeline::SensorKind::heart_rate, std::move(started->source));
  co_await pipeline::hr_stream_consumer(std::move(events), std::move(started->rx), std::move(feed));
}

boost::asio::awaitable<void> ble_power_forwarder(json::EventSinkPtr events, runtime::Shared<ble::BleManager> manager,
                                                 std::shared_ptr<pipeline::SensorHub> sensors,
                                                 std::optional<std::string> device_id) {
  auto started = co_await start_stream<ble::CyclingPowerMeasurement>(
      std::move(manager), std::move(device_id), ble::DeviceType::CyclingPower,
      [](ble::BleManager& m, const std::optional<std::string>& id) { return m.start_power_stream(id); });
  if (!started) co_return;
  // Attached only once the stream runs, as for heart rate.
  auto feed = co_await sensors->attach(pipeline::SensorKind::power, std::move(started->source));
  co_await pipeline::power_stream_consumer(std::move(events), std::move(started->rx), std::move(feed));
}

}  // namespace ventalora::app
