// The ANT+ commands: whether a stick is there (looking for one again when
// none is held or it was pulled out), the device search, connecting the
// heart-rate and power streams, letting one go, and cancelling a connect the
// page gave up waiting for. Opening the stick, search, connect and close
// block (USB I/O, pauses between the stick's set-up messages), so they run on
// the blocking pool holding the ANT+ slot for their whole length (ant_slot.h:
// waiting for the slot holds no thread); on the runtime's own threads the
// slot is only locked for quick looks.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/ant_device_list.h"
#include "app/commands/command_table.h"
#include "app/dispatch/row_builder.h"
#include "app/live/ant_forwarders.h"
#include "app/live/ant_slot.h"
#include "app/live/sensor_sources.h"
#include "log/log.h"
#include "runtime/blocking.h"
#include "runtime/runtime.h"

namespace ventalora::app {

namespace {

constexpr std::uint64_t kSearchSeconds = 5;
constexpr std::string_view kNoDongle = "No ANT+ dongle available";

using AntOpener = std::function<std::expected<AntSlot, std::string>()>;

// A manager whose I/O thread still runs (a stick pulled out ends the thread).
bool usable(const AntSlot& manager) { return manager != nullptr && manager->io_thread_running(); }

// A failed look for the stick is logged when its reason is new, not at every
// check the page makes while no stick is plugged in; none: a stick was found.
void note_no_stick(std::optional<std::string> error) {
  static std::mutex mutex;
  static std::optional<std::string> last;
  std::lock_guard lock(mutex);
  if (error == last) return;
  last = std::move(error);
  if (last) log::get(log::kApp)->info("ANT+ not available: {}", *last);
}

// Blocking, with the slot held: replaces a manager whose stick is gone (or
// none) by a newly opened one. True when the slot then holds a usable one.
bool open_stick_again(AntSlot& slot, const AntOpener& open) {
  if (usable(slot)) return true;  // another check found it meanwhile
  // The pulled stick's thread has ended: dropping its manager waits for nothing.
  slot.reset();
  auto opened = open();
  if (!opened) {
    note_no_stick(opened.error());
    return false;
  }
  slot = std::move(*opened);
  note_no_stick(std::nullopt);
  log::get(log::kApp)->info("ANT+ manager initialized: the dongle was found");
  return true;
}

// True while an ANT+ manager is held whose stick is still there. Without one
// (no stick at start-up, or it was pulled out) the stick is looked for again
// with the opener setup used.
boost::asio::awaitable<CommandResult> check_ant_dongle(CommandCall call) {
  if (!call.state || !call.state->ant_manager) co_return reply::boolean(false);
  auto cell = call.state->ant_manager;
  bool present = false;
  {
    auto slot = co_await cell->lock();
    present = usable(*slot);
  }
  if (present || !call.state->open_ant) co_return reply::boolean(present);
  auto job = [open = call.state->open_ant](AntSlot& slot) { return open_stick_again(slot, open); };
  const auto blocking = call.runtime->blocking_executor();
  try {
    present = co_await with_ant_slot(cell, blocking, std::move(job));
  } catch (const std::exception& e) {
    log::get(log::kApp)->warn("ANT+ dongle check failed: {}", e.what());
    present = false;
  }
  co_return reply::boolean(present);
}

// Runs `work(manager)` on the blocking pool with the ANT+ slot held (a call
// waiting its turn holds no thread); a stick that is gone is "No ANT+ dongle
// available".
template <class T, class F>
boost::asio::awaitable<std::expected<T, std::string>> with_manager(const CommandCall& call, std::string_view failed,
                                                                   F work) {
  auto cell = call.state->ant_manager;
  if (!cell) co_return std::unexpected(std::string(kNoDongle));
  auto job = [work = std::move(work)](AntSlot& slot) -> std::expected<T, std::string> {
    if (!usable(slot)) return std::unexpected(std::string(kNoDongle));
    return work(*slot);
  };
  const auto blocking = call.runtime->blocking_executor();
  try {
    co_return co_await with_ant_slot(cell, blocking, std::move(job));
  } catch (const std::exception& e) {
    co_return std::unexpected(fmt::format("{}{}", failed, e.what()));
  }
}

boost::asio::awaitable<CommandResult> scan_ant_devices(CommandCall call) {
  auto found = co_await with_manager<std::vector<ant::AntDeviceInfo>>(
      call, "ANT+ scan task failed: ", [](ant::AntManager& manager) { return manager.scan(kSearchSeconds); });
  if (!found) co_return std::unexpected(std::move(found.error()));
  co_return reply::text(ant_device_list_text(*found));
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

pipeline::SensorKind sensor_kind(ant::AntStreamKind kind) {
  return kind == ant::AntStreamKind::power ? pipeline::SensorKind::power : pipeline::SensorKind::heart_rate;
}

// A new ANT+ stream takes over its kind in the sensor hub (before the
// command answers, so a disconnect right after it finds it there).
boost::asio::awaitable<pipeline::SensorFeed> attach_ant_stream(pipeline::SensorHub& sensors,
                                                               pipeline::SensorKind kind) {
  pipeline::SensorSource source{pipeline::SensorOrigin::ant,
                                kind == pipeline::SensorKind::power ? "ANT+ Power Meter" : "ANT+ Heart Rate"};
  co_return co_await sensors.attach(kind, std::move(source));
}

// The hub lets the kind's ANT+ source go, so the end of its stream is no
// loss to report: the page let it go, or another device replaces it.
boost::asio::awaitable<void> let_go_ant_source(pipeline::SensorHub& sensors, pipeline::SensorKind kind) {
  const auto current = sensors.source(kind);
  if (current && current->origin == pipeline::SensorOrigin::ant) co_await sensors.vacate(kind);
}

// The kinds whose running stream the request replaces (a quick look at the
// manager, nothing blocks).
boost::asio::awaitable<std::vector<ant::AntStreamKind>> replaced_kinds(const AppState& state,
                                                                       const ant::AntConnectRequest& request) {
  std::vector<ant::AntStreamKind> kinds;
  if (!state.ant_manager) co_return kinds;
  auto slot = co_await state.ant_manager->lock();
  if (usable(*slot)) kinds = (*slot)->replaced_by(request);
  co_return kinds;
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
  // An ANT+ stream bound to another device of a kind gives way to the one
  // asked for: the hub forgets it before the manager closes it.
  const auto replaced = co_await replaced_kinds(*call.state, request);
  for (ant::AntStreamKind kind : replaced) co_await let_go_ant_source(*call.state->sensors, sensor_kind(kind));
  auto streams = co_await with_manager<ant::AntStreams>(
      call, "ANT+ task failed: ",
      [=](ant::AntManager& manager) { return manager.connect(request, executor); });
  if (!streams) co_return std::unexpected(std::move(streams.error()));
  if (streams->power) {
    auto feed = co_await attach_ant_stream(*call.state->sensors, pipeline::SensorKind::power);
    runtime::spawn(executor, ant_power_forwarder(call.events, std::move(feed), std::move(*streams->power)));
  }
  if (streams->heart_rate) {
    auto feed = co_await attach_ant_stream(*call.state->sensors, pipeline::SensorKind::heart_rate);
    runtime::spawn(executor, ant_hr_forwarder(call.events, std::move(feed), std::move(*streams->heart_rate)));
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

// The page lets the ANT+ device of a kind ("power" or "hr") go: the hub
// forgets it first, so the end of its stream sends no "ant-disconnected",
// then its channel is closed, which ends its stream and forwarder. Without a
// stick there is nothing to close.
boost::asio::awaitable<CommandResult> disconnect_ant(CommandCall call, std::string device_type) {
  std::optional<ant::AntStreamKind> stream;
  if (device_type == "power") stream = ant::AntStreamKind::power;
  if (device_type == "hr") stream = ant::AntStreamKind::heart_rate;
  if (!stream) co_return std::unexpected(fmt::format("Unknown ANT+ device type: {}", device_type));
  co_await let_go_ant_source(*call.state->sensors, sensor_kind(*stream));

  auto cell = call.state->ant_manager;
  if (!cell) co_return reply::nothing();
  bool held = false;
  {
    auto slot = co_await cell->lock();
    held = usable(*slot);
  }
  if (!held) co_return reply::nothing();  // a stick that is gone took its streams along
  auto job = [kind = *stream](AntSlot& slot) {
    if (slot) slot->close_stream(kind);
  };
  const auto blocking = call.runtime->blocking_executor();
  try {
    co_await with_ant_slot(cell, blocking, std::move(job));
  } catch (const std::exception& e) {
    co_return std::unexpected(fmt::format("ANT+ task failed: {}", e.what()));
  }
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
      command<Async>("disconnect_ant", Uses::state).args(arg<Text>("deviceType")).body(disconnect_ant),
  };
}

}  // namespace ventalora::app
