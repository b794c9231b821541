/*
 * Moves sensor records from channels to the hub and the page. The heart-rate and power loops offer
 * each record to their feed first and emit it only when the feed accepts, so the page is not sent
 * values the hub refused. A closed channel leads to a shared ending that asks the feed whether the
 * device was lost; the battery loop has no feed and just emits.
 */
#include "pipeline/sensor_consumers.h"

#include "pipeline/sensor_payloads.h"
#include "json/event_payloads.h"
#include "log/log.h"
#include "pipeline/next_item.h"

namespace ventalora::pipeline {

namespace {

// The end of a sensor's stream: a loss is told to the page.
boost::asio::awaitable<void> stream_ended(const json::EventSinkPtr& events, SensorFeed& feed, std::string_view what,
                                          std::string_view kind) {
  // The feed decides what the ending means: false when the source was vacated or replaced, so a
  // deliberate disconnect sends no event.
  const bool lost = co_await feed.end();
  log::get(log::kApp)->info("{} stream consumer ended{}", what, lost ? ": the device was lost" : "");
  if (lost) json::emit(events, json::events::kDeviceDisconnected, kind);
}

}  // namespace

boost::asio::awaitable<void> hr_stream_consumer(json::EventSinkPtr events,
                                                runtime::Receiver<ble::HeartRateMeasurement> hr_rx, SensorFeed feed,
                                                TaskProbe* probe) {
  while (auto record = co_await next_item(hr_rx, probe)) {
    const bool fed = co_await feed.heart_rate(record->heart_rate_bpm);
    // Leaving here skips stream_ended(), so a takeover is not announced as a lost device.
    if (!fed) co_return;  // another source took over
    json::emit(events, json::events::kHrData, hr_payload(*record));
  }
  co_await stream_ended(events, feed, "HR", "hr");
}

boost::asio::awaitable<void> power_stream_consumer(json::EventSinkPtr events,
                                                   runtime::Receiver<ble::CyclingPowerMeasurement> power_rx,
                                                   SensorFeed feed, TaskProbe* probe) {
  while (auto record = co_await next_item(power_rx, probe)) {
    const bool fed = co_await feed.power(record->instantaneous_power_w, record->cadence_rpm);
    if (!fed) co_return;  // another source took over
    json::emit(events, json::events::kPowerData, power_payload(*record));
  }
  co_await stream_ended(events, feed, "Power", "power");
}

boost::asio::awaitable<void> analyser_battery_forwarder(json::EventSinkPtr events, runtime::Receiver<std::uint8_t> battery_rx,
                                                     TaskProbe* probe) {
  while (auto level = co_await next_item(battery_rx, probe)) {
    json::emit(events, json::events::kSpiroBattery, json::BatteryLevel{*level});
  }
}

}  // namespace ventalora::pipeline
