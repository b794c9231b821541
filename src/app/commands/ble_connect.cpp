#include "app/commands/ble_connect.h"

#include <exception>
#include <functional>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/vo2master_settings_loader.h"
#include "app/dispatch/command_reply.h"
#include "app/live/ble_forwarders.h"
#include "app/live/sensor_sources.h"
#include "app/live/vo2master_forwarder.h"
#include "json/writer.h"
#include "log/log.h"
#include "runtime/deadline.h"

namespace ventalora::app {

namespace {

using Connected = std::expected<ble::DeviceInfo, std::string>;

// The connect with the manager held throughout.
boost::asio::awaitable<Connected> connect_task(runtime::Shared<ble::BleManager> manager, std::string device_id,
                                               ble::DeviceType kind) {
  auto held = co_await manager->lock();
  co_return co_await held->connect(device_id, kind);
}

// What a connect that ran past its time limit still ended with is undone: a
// device it connected is disconnected, a link it left is dropped.
std::function<boost::asio::awaitable<void>(std::optional<Connected>)> undo_late_connect(
    runtime::Shared<ble::BleManager> manager, std::string device_id) {
  return [manager, device_id](std::optional<Connected> late) -> boost::asio::awaitable<void> {
    auto held = co_await manager->lock();
    if (late && *late) {
      log::get(log::kApp)->warn("Connect of {} finished after its time limit; disconnecting it", device_id);
      if (auto gone = co_await held->disconnect(device_id); !gone) {
        log::get(log::kApp)->warn("Late connect of {} not undone: {}", device_id, gone.error());
      }
    } else {
      co_await held->drop_unused_link(device_id);
    }
  };
}

// Starts what the new device's kind needs; the forwarders run on their own.
boost::asio::awaitable<void> start_forwarders(const CommandCall& call, const std::string& device_id,
                                              ble::DeviceType kind) {
  const auto executor = call.runtime->executor();
  AppState& state = *call.state;
  if (kind == ble::DeviceType::HeartRate) {
    runtime::spawn(executor, ble_hr_forwarder(call.events, state.ble_manager, state.sensors, device_id));
  } else if (kind == ble::DeviceType::CyclingPower) {
    runtime::spawn(executor, ble_power_forwarder(call.events, state.ble_manager, state.sensors, device_id));
  } else {
    // An analyser's breaths flow once live streaming starts; one with status
    // updates of its own has them forwarded from now on.
    std::optional<runtime::Receiver<ble::Vo2MasterStatusUpdate>> status_rx;
    {
      auto manager = co_await state.ble_manager->lock();
      status_rx = manager->take_analyser_status_updates();
    }
    if (status_rx) spawn_vo2master_status_forwarder(executor, call.events, state, std::move(*status_rx));
  }
}

}  // namespace

std::optional<ble::DeviceType> connect_device_kind(std::string_view text) { return ble::connect_kind(text); }

boost::asio::awaitable<CommandResult> connect_device(CommandCall call, std::string device_id,
                                                     std::string device_type) {
  const auto kind = connect_device_kind(device_type);
  if (!kind) co_return std::unexpected(fmt::format("Unknown device type: {}", device_type));
  auto logger = log::get(log::kApp);
  logger->info("Connecting to device {} (type: {})...", device_id, ble::device_type_name(*kind));
  AppState& state = *call.state;

  // One strap and one power device: the one the new device replaces goes
  // first (another Bluetooth device, an ANT+ stream or a demo device).
  if (const auto sensor = sensor_kind_of(*kind)) {
    // Built apart from the co_await (a g++ 12 fault destroys its temporaries twice).
    const pipeline::SensorSource incoming{pipeline::SensorOrigin::bluetooth, std::nullopt, device_id};
    const auto blocking = call.runtime->blocking_executor();
    co_await make_way_for_sensor(state, blocking, *sensor, incoming);
  }

  if (*kind == ble::DeviceType::Vo2Master) {
    const auto [venturi, mask] = load_vo2master_settings(state.db_path);
    auto manager = co_await state.ble_manager->lock();
    manager->analyser_settings.vo2master_venturi = venturi;
    manager->analyser_settings.vo2master_mask = mask;
  }

  std::optional<Connected> connected;
  try {
    auto task = connect_task(state.ble_manager, device_id, *kind);
    auto late = undo_late_connect(state.ble_manager, device_id);
    auto waited = runtime::within<Connected>(call.runtime->executor(), state.clock, kConnectTimeLimit,
                                             std::move(task), std::move(late));
    connected = co_await std::move(waited);
  } catch (const std::exception& e) {
    co_return std::unexpected(std::string("Connect task failed: ") + e.what());
  }
  if (!connected) {
    co_return std::unexpected(
        fmt::format("Connecting to {} timed out after {} s", device_id, kConnectTimeLimit.count()));
  }
  if (!*connected) co_return std::unexpected(std::move(connected->error()));
  const ble::DeviceInfo& info = **connected;
  logger->info("Connected to: {}", info.name);

  co_await start_forwarders(call, device_id, *kind);
  co_return reply::text(json::to_text(info));
}

boost::asio::awaitable<CommandResult> disconnect_device(CommandCall call, std::string device_id) {
  // Let go on purpose: the end of its stream is no loss to report.
  pipeline::SensorHub& sensors = *call.state->sensors;
  for (const auto kind : {pipeline::SensorKind::heart_rate, pipeline::SensorKind::power}) {
    const auto source = sensors.source(kind);
    if (source && source->origin == pipeline::SensorOrigin::bluetooth && source->device_id == device_id) {
      co_await sensors.vacate(kind);
    }
  }
  auto manager = co_await call.state->ble_manager->lock();
  co_return reply::nothing(co_await manager->disconnect(device_id));
}

}  // namespace ventalora::app
