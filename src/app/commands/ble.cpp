// The Bluetooth commands: scanning, the adapter probe, connecting and the
// device status, the KVX-1's sensor status. Connecting, disconnecting, the
// power diagnostic and the log export come with the device drivers; until
// then each answers "Command {name} is not available yet" once its arguments
// are decoded.
#include <exception>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/dispatch/row_builder.h"
#include "ble/kvx1_device.h"
#include "json/writer.h"

namespace ventalora::app {

namespace {

// One scan with the manager held from start to end.
boost::asio::awaitable<std::expected<ble::ScanResult, std::string>> locked_scan(AppState& state,
                                                                                std::uint64_t seconds) {
  auto manager = co_await state.ble_manager->lock();
  co_return co_await manager->scan(seconds);
}

// The devices around, after a 2-second scan, as a JSON list.
boost::asio::awaitable<CommandResult> scan_devices(CommandCall call) {
  std::expected<ble::ScanResult, std::string> scanned;
  try {
    scanned = co_await locked_scan(*call.state, 2);
  } catch (const std::exception& e) {
    co_return std::unexpected(std::string("Scan task failed: ") + e.what());
  }
  if (!scanned) co_return std::unexpected(std::move(scanned.error()));
  co_return reply::text(json::to_text(scanned->devices));
}

// Whether an adapter is there and scans: a scan without a wait.
boost::asio::awaitable<CommandResult> check_ble_available(CommandCall call) {
  std::expected<ble::ScanResult, std::string> scanned;
  try {
    scanned = co_await locked_scan(*call.state, 0);
  } catch (const std::exception& e) {
    co_return std::unexpected(std::string(e.what()));
  }
  // An adapter that will not scan (switched off) is as good as none.
  co_return reply::boolean(scanned && scanned->scanning);
}

boost::asio::awaitable<CommandResult> get_device_status(CommandCall call) {
  auto manager = co_await call.state->ble_manager->lock();
  co_return reply::text(json::to_text(manager->device_status()));
}

// The connected KVX-1's latest sensor status; null for any other analyser,
// before the first status and while not connected.
boost::asio::awaitable<CommandResult> get_kvx1_sensor_status(CommandCall call) {
  std::optional<ble::Kvx1SensorStatus> status;
  auto manager = co_await call.state->ble_manager->lock();
  auto* kvx1 = dynamic_cast<ble::Kvx1Device*>(manager->spiro.driver.get());
  if (manager->spiro.kind == ble::DeviceType::Kvx1 && kvx1 != nullptr && kvx1->connected) {
    auto latest = co_await kvx1->sensor_status->lock();
    status = *latest;
  }
  co_return reply::record(status);
}

}  // namespace

std::vector<CommandRow> ble_commands() {
  return {
      command<Async>("scan_devices", Uses::state).body(scan_devices),
      command<Async>("check_ble_available", Uses::state).body(check_ble_available),
      command<Async>("connect_device", Uses::state_and_events)
          .args(arg<Text>("deviceId"), arg<Text>("deviceType"))
          .without_body(),
      command<Async>("disconnect_device", Uses::state).args(arg<Text>("deviceId")).without_body(),
      command<Async>("get_device_status", Uses::state).body(get_device_status),
      command<Async>("get_kvx1_sensor_status", Uses::state).body(get_kvx1_sensor_status),
      command<Async>("debug_power_device", Uses::state).without_body(),
      command<Async>("export_ble_log", Uses::state_and_events).without_body(),
  };
}

}  // namespace ventalora::app
