// The manager's connect: an analyser through its driver into the slot, a
// heart-rate strap or power device into the sensor map, subscribed to its
// measurement.
#include <algorithm>

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "ble/driver/analyser_io.h"
#include "ble/link/characteristics.h"
#include "ble/manager/classify.h"
#include "ble/trainer/ftms_setup.h"
#include "ble/manager/manager.h"
#include "ble/sensors/sensor_stream.h"
#include "log/log.h"

namespace ventalora::ble {

namespace {

using Failure = std::unexpected<std::string>;

// Releases the analyser a new connect replaces: its streaming is stopped and
// its link dropped, so no loop of it runs on. Failures are only logged.
boost::asio::awaitable<void> release_analyser(AnalyserSlot old, const std::optional<DeviceInfo>& old_info) {
  if (!old.kind || !old.driver) co_return;
  auto logger = log::get(log::kBleManager);
  const std::string name = old_info ? old_info->name : std::string(device_type_name(*old.kind));
  if (old.connected) {
    logger->info("Stopping and disconnecting the previous analyser {}", name);
    if (auto stopped = co_await old.driver->stop_live(); !stopped) {
      logger->warn("Previous analyser {} did not stop: {}", name, stopped.error());
    }
  }
  if (auto gone = co_await disconnect_analyser(old); !gone) {
    logger->warn("Previous analyser {} did not disconnect: {}", name, gone.error());
    // Its loop and senders go all the same: nothing of a released record
    // runs on.
    old.driver->teardown();
  }
}

// What linking a sensor gives: its record (without id) and power source.
struct LinkedSensor {
  DeviceInfo info;
  std::optional<PowerSource> source;  // power devices
};

// Connects, discovers, chooses the measurement characteristic, subscribes
// to it and reads the advertisement.
boost::asio::awaitable<std::expected<LinkedSensor, std::string>> link_sensor(Peripheral& peripheral, DeviceType kind,
                                                                             BleEventLog& event_log) {
  auto logger = log::get(log::kBleManager);
  const std::string_view kind_name = device_type_name(kind);
  if (auto linked = co_await peripheral.connect(); !linked) co_return Failure("Failed to connect: " + linked.error());
  if (auto discovered = co_await peripheral.discover_services(); !discovered) {
    co_return Failure("Failed to discover services: " + discovered.error());
  }
  const std::vector<Characteristic> characteristics = list_characteristics(peripheral);

  LinkedSensor out;
  Uuid wanted = uuids::kHeartRateMeasurement;
  if (kind == DeviceType::CyclingPower) {
    std::vector<Uuid> discovered;
    for (const auto& c : characteristics) discovered.push_back(c.uuid);
    auto chosen = choose_power_source(discovered);
    if (!chosen) {
      event_log.push("connect: no usable power characteristic \u2014 " + chosen.error());
      co_return Failure(std::move(chosen.error()));
    }
    wanted = chosen->first;
    out.source = chosen->second;
    if (out.source == PowerSource::FtmsIndoorBike) {
      logger->info("No Cycling Power Service \u2014 reading power from FTMS Indoor Bike Data");
    }
    event_log.push(fmt::format("connect: {} chars discovered, power source {}", characteristics.size(),
                               power_source_name(*out.source)));
  }

  const auto measurement =
      std::find_if(characteristics.begin(), characteristics.end(), [&](const Characteristic& c) { return c.uuid == wanted; });
  if (measurement == characteristics.end()) {
    co_return Failure(fmt::format("Device does not expose the {} measurement characteristic", kind_name));
  }
  if (auto subscribed = co_await peripheral.subscribe(*measurement); !subscribed) {
    co_return Failure("Failed to subscribe: " + subscribed.error());
  }
  logger->info("Subscribed to {} measurements ({})", kind_name,
               out.source ? fmt::format("Some({})", power_source_name(*out.source)) : std::string("None"));

  auto advertised = co_await peripheral.properties();
  if (!advertised) co_return Failure("Failed to get properties: " + advertised.error());
  if (*advertised) {
    out.info.name = shown_name((*advertised)->local_name);
    out.info.rssi = (*advertised)->rssi;
  }
  if (out.info.name.empty()) out.info.name = std::string(kind_name);
  out.info.device_type = kind;
  out.info.connected = true;
  co_return out;
}

}  // namespace

bool BleManager::in_use(const std::string& device_id) const {
  if (slot_.connected && slot_info_ && slot_info_->id == device_id) return true;
  return sensors_.contains(device_id);
}

boost::asio::awaitable<void> BleManager::drop_link(const PeripheralHandle& peripheral) {
  if (!peripheral || in_use(peripheral->id())) co_return;
  auto linked = co_await peripheral->is_connected();
  if (linked && *linked) (void)co_await peripheral->disconnect();
}

boost::asio::awaitable<void> BleManager::drop_unused_link(std::string device_id) {
  if (in_use(device_id)) co_return;
  if (auto found = co_await find_peripheral(adapter, device_id)) co_await drop_link(*found);
}

boost::asio::awaitable<std::expected<DeviceInfo, std::string>> BleManager::connect(std::string device_id,
                                                                                    DeviceType kind) {
  auto found = co_await find_adapter();
  if (!found) co_return Failure(std::move(found.error()));
  const AdapterHandle adapter = *found;
  if (is_analyser(kind)) co_return co_await connect_analyser(adapter, device_id, kind);
  co_return co_await connect_sensor(adapter, device_id, kind);
}

boost::asio::awaitable<std::expected<DeviceInfo, std::string>> BleManager::connect_analyser(
    const AdapterHandle& adapter, const std::string& device_id, DeviceType kind) {
  // The same analyser again: its link is made anew, so the old record lets
  // go of it first (its loop would otherwise run beside the new one's).
  if (slot_.connected && slot_info_ && slot_info_->id == device_id) {
    AnalyserSlot old = std::exchange(slot_, AnalyserSlot{});
    std::optional<DeviceInfo> old_info = std::exchange(slot_info_, std::nullopt);
    co_await release_analyser(std::move(old), old_info);
  }

  const AnalyserKind* row = analyser_kind(kind);
  if (row == nullptr) co_return Failure(fmt::format("{} is not an analyser", device_type_name(kind)));
  const std::shared_ptr<AnalyserDriver> fresh = row->make_driver(analyser_settings, clock_);
  fresh->set_adapter(adapter);
  auto info = co_await fresh->connect(device_id);
  if (!info) {
    // The driver may have linked before it failed.
    co_await drop_unused_link(device_id);
    co_return Failure(std::move(info.error()));
  }

  AnalyserSlot old = std::exchange(slot_, AnalyserSlot{kind, true, fresh, adapter});
  std::optional<DeviceInfo> old_info = std::exchange(slot_info_, *info);
  co_await release_analyser(std::move(old), old_info);
  co_return std::move(*info);
}

boost::asio::awaitable<std::expected<DeviceInfo, std::string>> BleManager::connect_sensor(
    const AdapterHandle& adapter, const std::string& device_id, DeviceType kind) {
  auto found = co_await find_peripheral(adapter, device_id);
  if (!found) co_return Failure(std::move(found.error()));
  const PeripheralHandle peripheral = std::move(*found);

  // The same sensor again: the old entry's link goes first, so its streams
  // and forwarder end; the entry keeps its place until the new connect has
  // succeeded, and is forgotten when it fails.
  const bool replacing = sensors_.contains(device_id);
  if (replacing) {
    if (const PeripheralHandle old_link = sensors_[device_id].peripheral) {
      if (auto gone = co_await old_link->disconnect(); !gone) {
        log::get(log::kBleManager)->warn("Previous link to {} did not disconnect: {}", device_id, gone.error());
      }
    }
  }

  auto linked = co_await link_sensor(*peripheral, kind, *event_log);
  if (!linked) {
    if (replacing) remove_sensor(device_id);
    co_await drop_link(peripheral);
    co_return Failure(std::move(linked.error()));
  }
  DeviceInfo& info = linked->info;
  info.id = device_id;
  // A power device may be a smart trainer: set up for control, it takes the
  // trainer slot. Its failures are only logged.
  info.has_ftms = false;
  if (kind == DeviceType::CyclingPower) info.has_ftms = co_await ftms_setup(*this, peripheral);

  const auto executor = co_await boost::asio::this_coro::executor;
  std::shared_ptr<SensorDriver> driver;
  if (kind == DeviceType::HeartRate) {
    driver = std::make_shared<HeartRateStream>(executor, peripheral);
  } else {
    driver = std::make_shared<PowerStream>(executor, peripheral, linked->source, event_log, power_stats);
  }
  sensors_.insert_or_assign(device_id, ConnectedSensor{info, std::move(driver), peripheral, linked->source});
  co_return info;
}

}  // namespace ventalora::ble
