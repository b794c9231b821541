// The ANT+ commands: whether a stick is there, the device search,
// connecting the heart-rate and power streams, and cancelling a connect the
// page gave up waiting for. Search and connect block (they
// pause between the stick's set-up messages), so they run on the blocking pool
// holding the ANT+ slot for their whole length.
#include <cstdint>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/dispatch/row_builder.h"
#include "app/live/ant_forwarders.h"
#include "app/live/sensor_sources.h"
#include "runtime/blocking.h"
#include "runtime/runtime.h"

namespace ventalora::app {

namespace {

constexpr std::uint64_t kSearchSeconds = 5;
constexpr std::string_view kNoDongle = "No ANT+ dongle available";

// True while setup's ANT+ manager is there and its I/O thread still runs (a
// stick pulled out ends the thread).
boost::asio::awaitable<CommandResult> check_ant_dongle(CommandCall call) {
  bool present = false;
  if (call.state && call.state->ant_manager) {
    auto slot = co_await call.state->ant_manager->lock();
    present = *slot != nullptr && (*slot)->io_thread_running();
  }
  co_return reply::boolean(present);
}

// Runs `work(manager)` on the blocking pool under the ANT+ slot's lock.
template <class T, class F>
boost::asio::awaitable<std::expected<T, std::string>> with_manager(const CommandCall& call, std::string_view failed,
                                                                   F work) {
  auto cell = call.state->ant_manager;
  auto job = [cell, work = std::move(work)]() -> std::expected<T, std::string> {
    if (!cell) return std::unexpected(std::string(kNoDongle));
    auto slot = cell->lock_blocking();
    if (!*slot) return std::unexpected(std::string(kNoDongle));
    return work(**slot);
  };
  try {
    co_return co_await runtime::run_blocking(call.runtime->blocking_executor(), std::move(job));
  } catch (const std::exception& e) {
    co_return std::unexpected(fmt::format("{}{}", failed, e.what()));
  }
}

boost::asio::awaitable<CommandResult> scan_ant_devices(CommandCall call) {
  auto found = co_await with_manager<std::vector<ant::AntDeviceInfo>>(
      call, "ANT+ scan task failed: ", [](ant::AntManager& manager) { return manager.scan(kSearchSeconds); });
  if (!found) co_return std::unexpected(std::move(found.error()));
  co_return reply::text(json::to_text(*found));
}

// A device number from the page: 0 (any device) to 65535.
std::expected<std::uint16_t, std::string> device_number(const std::optional<std::int32_t>& value) {
  if (!value) return 0;
  if (*value < 0 || *value > 0xFFFF) return std::unexpected(fmt::format("Invalid ANT+ device number: {}", *value));
  return static_cast<std::uint16_t>(*value);
}

std::expected<std::uint64_t, std::string> attempt_number(const std::optional<std::int32_t>& value) {
  if (!value) return 0;
  if (*value < 0) return std::unexpected(fmt::format("Invalid ANT+ connect attempt: {}", *value));
  return static_cast<std::uint64_t>(*value);
}

// The stream takes over its kind in the sensor hub, then is forwarded.
template <class Update, class Forwarder>
boost::asio::awaitable<void> forward_ant_stream(json::EventSinkPtr events, std::shared_ptr<pipeline::SensorHub> sensors,
                                                pipeline::SensorKind kind, runtime::Receiver<Update> updates,
                                                Forwarder forwarder) {
  pipeline::SensorSource source{pipeline::SensorOrigin::ant,
                                kind == pipeline::SensorKind::power ? "ANT+ Power Meter" : "ANT+ Heart Rate"};
  auto feed = co_await sensors->attach(kind, std::move(source));
  co_await forwarder(std::move(events), std::move(feed), std::move(updates));
}

boost::asio::awaitable<CommandResult> connect_ant(CommandCall call, bool want_power, bool want_hr,
                                                  std::optional<std::int32_t> power_device_number,
                                                  std::optional<std::int32_t> hr_device_number,
                                                  std::optional<std::int32_t> attempt) {
  if (!want_power && !want_hr) co_return std::unexpected(std::string("Must request at least one ANT+ device type"));
  const auto power_device = device_number(power_device_number);
  if (!power_device) co_return std::unexpected(power_device.error());
  const auto hr_device = device_number(hr_device_number);
  if (!hr_device) co_return std::unexpected(hr_device.error());
  const auto attempt_id = attempt_number(attempt);
  if (!attempt_id) co_return std::unexpected(attempt_id.error());
  const ant::AntConnectRequest request{want_power, want_hr, *power_device, *hr_device, *attempt_id};
  auto executor = call.runtime->executor();
  // One device per kind: a Bluetooth or demo source of a kind asked for goes first.
  // (Arguments built apart from the co_await: g++ 12 destroys temporaries of
  // a full expression holding a co_await twice.)
  const pipeline::SensorSource ant_source{pipeline::SensorOrigin::ant};
  const auto blocking = call.runtime->blocking_executor();
  if (want_power) co_await make_way_for_sensor(*call.state, blocking, pipeline::SensorKind::power, ant_source);
  if (want_hr) co_await make_way_for_sensor(*call.state, blocking, pipeline::SensorKind::heart_rate, ant_source);
  auto streams = co_await with_manager<ant::AntStreams>(
      call, "ANT+ task failed: ",
      [=](ant::AntManager& manager) { return manager.connect(request, executor); });
  if (!streams) co_return std::unexpected(std::move(streams.error()));
  if (streams->power) {
    runtime::spawn(executor, forward_ant_stream(call.events, call.state->sensors, pipeline::SensorKind::power,
                                                std::move(*streams->power), ant_power_forwarder));
  }
  if (streams->heart_rate) {
    runtime::spawn(executor, forward_ant_stream(call.events, call.state->sensors, pipeline::SensorKind::heart_rate,
                                                std::move(*streams->heart_rate), ant_hr_forwarder));
  }
  co_return reply::nothing();
}

// The page gave up waiting for connect attempt `attempt`: what it started is
// closed again (its forwarders then report the streams' end), and when it has
// not run yet it starts nothing.
boost::asio::awaitable<CommandResult> cancel_ant_connect(CommandCall call, std::optional<std::int32_t> attempt) {
  const auto attempt_id = attempt_number(attempt);
  if (!attempt_id) co_return std::unexpected(attempt_id.error());
  if (*attempt_id == 0) co_return reply::nothing();
  auto cancelled = co_await with_manager<bool>(call, "ANT+ task failed: ", [id = *attempt_id](ant::AntManager& manager) {
    manager.cancel_connect(id);
    return true;
  });
  if (!cancelled) co_return std::unexpected(std::move(cancelled.error()));
  co_return reply::nothing();
}

}  // namespace

std::vector<CommandRow> ant_commands() {
  return {
      command<Async>("check_ant_dongle", Uses::state).body(check_ant_dongle),
      command<Async>("scan_ant_devices", Uses::state).body(scan_ant_devices),
      command<Async>("connect_ant", Uses::state_and_events)
          .args(arg<Boolean>("wantPower"), arg<Boolean>("wantHr"), arg<OptionalInteger>("powerDeviceNumber"),
                arg<OptionalInteger>("hrDeviceNumber"), arg<OptionalInteger>("attempt"))
          .body(connect_ant),
      command<Async>("cancel_ant_connect", Uses::state).args(arg<OptionalInteger>("attempt")).body(cancel_ant_connect),
  };
}

}  // namespace ventalora::app
