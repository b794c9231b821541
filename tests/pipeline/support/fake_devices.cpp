/*
 * Answers the live pipeline's device questions from public fields, so what a test puts in
 * `analyser`, `sensors`, `demo` and `hub` decides the results. Stream and link calls go on to the
 * analyser's scripted driver, while the records of a recording are gathered afresh from the stored
 * infos at each call. A missing analyser is an error only for starting streams: stopping then
 * succeeds, and the link does not count as lost.
 */
#include "pipeline/support/fake_devices.h"

namespace ventalora::test {

boost::asio::awaitable<std::expected<pipeline::PreviewStreams, std::string>> FakeDevices::start_streams(
    bool record_raw) {
  if (!analyser) co_return std::unexpected(std::string("No spirometry device connected"));
  auto live = co_await analyser->driver->start_live({.raw_wanted = record_raw});
  if (!live) co_return std::unexpected(std::move(live.error()));
  // With `connected` false the streams still start, but no device type is named.
  co_return pipeline::PreviewStreams{
      analyser->connected ? std::optional(analyser->info.device_type) : std::nullopt, std::move(*live)};
}

boost::asio::awaitable<std::expected<void, std::string>> FakeDevices::stop_streams() {
  if (!analyser) co_return std::expected<void, std::string>{};
  co_return co_await analyser->driver->stop_live();
}

boost::asio::awaitable<bool> FakeDevices::analyser_link_lost() {
  if (!analyser) co_return false;
  co_return !co_await analyser->driver->link_up();
}

boost::asio::awaitable<pipeline::DeviceRecords> FakeDevices::recording_devices() {
  pipeline::DeviceRecords records;
  for (const Sensor& sensor : sensors) records.sensors.push_back(sensor.info);
  if (hub) {
    records.heart_rate = hub->source(pipeline::SensorKind::heart_rate);
    records.power = hub->source(pipeline::SensorKind::power);
  }
  if (analyser && analyser->connected) {
    records.analyser_info = analyser->info;
    if (analyser->info.device_type == ble::DeviceType::Vo2Master) {
      // A driver without a snapshot gives default codes and event, so the record is still present
      // for this device type.
      const ble::RecordingSnapshot taken = analyser->driver->recording_snapshot().value_or(ble::RecordingSnapshot{});
      records.vo2master = ble::Vo2MasterSnapshot{analyser->info, taken.venturi_code, taken.mask_code, taken.event};
    }
  }
  records.demo = demo;
  co_return records;
}

}  // namespace ventalora::test
