// The manager's disconnect: the analyser through its driver, a sensor by its
// link.
#include <fmt/format.h>

#include "ble/manager/manager.h"
#include "log/log.h"

namespace ventalora::ble {

boost::asio::awaitable<std::expected<void, std::string>> disconnect_analyser(AnalyserSlot& slot) {
  std::expected<void, std::string> done;
  if (slot.driver) done = co_await slot.driver->disconnect();
  if (done) slot.connected = false;
  co_return done;
}

boost::asio::awaitable<std::expected<void, std::string>> BleManager::disconnect(std::string device_id) {
  // Only the id of the analyser itself takes the analyser path: a sensor's
  // id never drops the analyser.
  if (slot_.connected && slot_info_ && slot_info_->id == device_id) {
    auto done = co_await disconnect_analyser(slot_);
    if (!done) co_return done;
    slot_ = AnalyserSlot{};
    slot_info_.reset();
    co_return done;
  }

  const ConnectedSensor* sensor = sensors_.get(device_id);
  if (sensor == nullptr) co_return std::expected<void, std::string>{};
  // The entry goes even when the device refuses: the page has let go of it,
  // and a record left behind would be streamed and stored as if it were the
  // device on the card.
  const PeripheralHandle link = sensor->peripheral;
  remove_sensor(device_id);
  if (link) {
    if (auto gone = co_await link->disconnect(); !gone) {
      co_return std::unexpected(fmt::format("Failed to disconnect: {}", gone.error()));
    }
  }
  co_return std::expected<void, std::string>{};
}

bool BleManager::remove_sensor(const std::string& device_id) {
  const ConnectedSensor* sensor = sensors_.get(device_id);
  if (sensor == nullptr) return false;
  // A smart trainer's control goes with its device.
  if (sensor->info.has_ftms) trainer_.reset();
  return sensors_.erase(device_id);
}

}  // namespace ventalora::ble
