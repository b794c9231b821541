// The Bluetooth commands: scanning, the adapter probe, connecting and
// disconnecting (ble_connect.cpp), the device status, the power diagnostic,
// the log export and the KVX-1's sensor status.
#include <exception>

#include "app/app_state.h"
#include "app/commands/ble_connect.h"
#include "app/commands/ble_log_file.h"
#include "app/commands/command_table.h"
#include "app/window/downloads.h"
#include "ble/manager/log_export.h"
#include "app/dispatch/row_builder.h"
#include "ble/kvx1/kvx1_device.h"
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
  auto manager = co_await call.state->ble_manager->lock();
  const std::optional<ble::Kvx1SensorStatus> status = co_await manager->analyser_sensor_status();
  co_return reply::record(status);
}

// The power-device diagnostic text, with the manager held throughout.
boost::asio::awaitable<CommandResult> debug_power_device(CommandCall call) {
  auto manager = co_await call.state->ble_manager->lock();
  auto diagnostic = co_await manager->power_diagnostic();
  if (!diagnostic) co_return std::unexpected(std::move(diagnostic.error()));
  co_return reply::text(*diagnostic);
}

boost::asio::awaitable<std::string> locked_log_text(AppState& state) {
  auto manager = co_await state.ble_manager->lock();
  co_return co_await ble::ble_log_export_text(*manager);
}

// Writes the diagnostic and the event log into the Downloads folder, shows
// the file in the file manager and answers its path.
boost::asio::awaitable<CommandResult> export_ble_log(CommandCall call) {
  const std::string text = co_await locked_log_text(*call.state);
  std::expected<std::filesystem::path, std::string> folder = std::unexpected(std::string(kNoDownloadsFolder));
  if (call.state->downloads_dir) folder = call.state->downloads_dir();
  if (!folder) co_return std::unexpected("Could not locate Downloads folder: " + folder.error());
  auto written = write_ble_log_file(*folder, text, call.state->clock->utc_now());
  if (!written) co_return std::unexpected(std::move(written.error()));
  if (call.state->show_in_file_manager) call.state->show_in_file_manager(*written);
  co_return reply::text(written->string());
}

}  // namespace

std::vector<CommandRow> ble_commands() {
  return {
      command<Async>("scan_devices", Uses::state).body(scan_devices),
      command<Async>("check_ble_available", Uses::state).body(check_ble_available),
      command<Async>("connect_device", Uses::state_and_events)
          .args(arg<Text>("deviceId"), arg<Text>("deviceType"))
          .body(connect_device),
      command<Async>("disconnect_device", Uses::state).args(arg<Text>("deviceId")).body(disconnect_device),
      command<Async>("get_device_status", Uses::state).body(get_device_status),
      command<Async>("get_kvx1_sensor_status", Uses::state).body(get_kvx1_sensor_status),
      command<Async>("debug_power_device", Uses::state).body(debug_power_device),
      command<Async>("export_ble_log", Uses::state_and_events).body(export_ble_log),
  };
}

}  // namespace ventalora::app
