#include "app/live/ble_forwarders.h"

#include "ble/payloads.h"
#include "json/event_payloads.h"

namespace ventalora::app {

namespace {

boost::asio::awaitable<std::optional<runtime::Receiver<ble::HeartRateMeasurement>>> start_hr(
    runtime::Shared<ble::BleManager> manager, std::optional<std::string> device_id) {
  auto held = co_await manager->lock();
  co_return held->start_hr_stream(device_id);
}

boost::asio::awaitable<std::optional<runtime::Receiver<ble::CyclingPowerMeasurement>>> start_power(
    runtime::Shared<ble::BleManager> manager, std::optional<std::string> device_id) {
  auto held = co_await manager->lock();
  co_return held->start_power_stream(device_id);
}

}  // namespace

boost::asio::awaitable<void> ble_hr_forwarder(json::EventSinkPtr events, runtime::Shared<ble::BleManager> manager,
                                              std::optional<std::string> device_id) {
  auto rx = co_await start_hr(std::move(manager), std::move(device_id));
  if (!rx) co_return;
  while (auto record = co_await rx->recv()) json::emit(events, json::events::kHrData, ble::hr_payload(*record));
}

boost::asio::awaitable<void> ble_power_forwarder(json::EventSinkPtr events, runtime::Shared<ble::BleManager> manager,
                                                 std::optional<std::string> device_id) {
  auto rx = co_await start_power(std::move(manager), std::move(device_id));
  if (!rx) co_return;
  while (auto record = co_await rx->recv()) {
    json::emit(events, json::events::kPowerData, ble::power_payload(*record));
  }
}

}  // namespace ventalora::app
