// The calibration commands of the analysers and power meters.
#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/dispatch/row_builder.h"
#include "ble/manager/calibration.h"
#include "ble/driver/calibration_result.h"
#include "ble/sensors/power_meter_calibration.h"
#include "json/time_text.h"
#include "log/log.h"

namespace ventalora::app {

namespace {

struct CalibrationLog {
  std::string status;
  std::string timestamp;
};

void write_json(json::Writer& w, const CalibrationLog& e) {
  w.begin_object().member("status", e.status).member("timestamp", e.timestamp).end_object();
}

std::string local_time(std::chrono::system_clock::time_point t, std::string_view layout) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  return fmt::format(fmt::runtime(std::string("{:") + std::string(layout) + "}"), local);
}

// Calibrates the connected analyser with the manager held for the whole
// device step (8 s for a KVX-1, about 30.5 s for a Calibre).
boost::asio::awaitable<CommandResult> start_calibration(CommandCall call) {
  auto log = log::get(log::kApp);
  auto& clock = *call.state->clock;
  log->info("Calibration requested at {}", local_time(clock.utc_now(), "%Y-%m-%d %H:%M:%S"));
  auto manager = co_await call.state->ble_manager->lock();
  auto finished = co_await manager->calibrate_analyser();
  if (!finished) co_return std::unexpected(std::move(finished.error()));
  ble::CalibrationResult result;
  result.success = true;
  result.timestamp = json::rfc3339_utc(*finished);
  const std::string text = json::to_text(result);
  log->info("Calibration succeeded at {}", local_time(clock.utc_now(), "%H:%M:%S"));
  json::emit(call.events, "calibration-log", CalibrationLog{"success", json::rfc3339_utc(clock.utc_now())});
  co_return reply::text(text);
}

// Zero-offset calibration of the connected power meter: the manager is held
// through the request's write only; the meter's answer is not waited for.
boost::asio::awaitable<CommandResult> calibrate_power_meter(CommandCall call) {
  auto manager = co_await call.state->ble_manager->lock();
  auto calibrated = co_await ble::zero_offset_calibration(*manager);
  if (!calibrated) co_return std::unexpected(std::move(calibrated.error()));
  co_return reply::text(*calibrated);
}

}  // namespace

std::vector<CommandRow> calibration_commands() {
  return {
      command<Async>("start_calibration", Uses::state_and_events).body(start_calibration),
      command<Async>("calibrate_power_meter", Uses::state).body(calibrate_power_meter),
  };
}

}  // namespace ventalora::app
