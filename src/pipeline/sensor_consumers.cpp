#include "pipeline/sensor_consumers.h"

#include "ble/payloads.h"
#include "json/event_payloads.h"
#include "log/log.h"
#include "pipeline/next_item.h"

namespace ventalora::pipeline {

boost::asio::awaitable<void> hr_stream_consumer(json::EventSinkPtr events,
                                                runtime::Receiver<ble::HeartRateMeasurement> hr_rx,
                                                Shared<std::optional<std::uint16_t>> latest_hr, TaskProbe* probe) {
  while (auto record = co_await next_item(hr_rx, probe)) {
    *co_await latest_hr->lock() = record->heart_rate_bpm;
    json::emit(events, json::events::kHrData, ble::hr_payload(*record));
  }
  log::get(log::kApp)->info("HR stream consumer ended");
}

boost::asio::awaitable<void> power_stream_consumer(json::EventSinkPtr events,
                                                   runtime::Receiver<ble::CyclingPowerMeasurement> power_rx,
                                                   Shared<std::optional<std::int16_t>> latest_power,
                                                   Shared<std::optional<double>> latest_cadence, TaskProbe* probe) {
  while (auto record = co_await next_item(power_rx, probe)) {
    *co_await latest_power->lock() = record->instantaneous_power_w;
    if (record->cadence_rpm) *co_await latest_cadence->lock() = *record->cadence_rpm;
    json::emit(events, json::events::kPowerData, ble::power_payload(*record));
  }
  log::get(log::kApp)->info("Power stream consumer ended");
}

boost::asio::awaitable<void> spiro_battery_forwarder(json::EventSinkPtr events, runtime::Receiver<std::uint8_t> battery_rx,
                                                     TaskProbe* probe) {
  while (auto level = co_await next_item(battery_rx, probe)) {
    json::emit(events, json::events::kSpiroBattery, json::BatteryLevel{*level});
  }
}

}  // namespace ventalora::pipeline
