// The manager's adapter and scan.
#include <algorithm>
#include <chrono>

#include "ble/manager/classify.h"
#include "ble/manager/manager.h"
#include "log/log.h"

namespace ventalora::ble {

// Brings the member adapter up to date with the current listing and returns it. The adapter in use
// is kept while its id is still listed; otherwise the first one listed takes its place. Without a
// central_ the list stays empty but counts as read, so the call ends in the "turn on Bluetooth"
// error.
boost::asio::awaitable<std::expected<AdapterHandle, std::string>> BleManager::find_adapter() {
  std::expected<std::vector<AdapterHandle>, std::string> listed = std::vector<AdapterHandle>{};
  if (central_) listed = co_await central_->adapters();
  if (!listed) {
    // A passing failure of the listing leaves the adapter in use alone.
    if (adapter) co_return adapter;
    co_return std::unexpected("No Bluetooth adapter found: " + listed.error() + ". Is Bluetooth turned on?");
  }
  if (adapter) {
    const std::string in_use = adapter->id();
    // Adapters are compared by id, so a listing that hands out a different handle for the same
    // adapter does not cause a switch.
    const bool still_there = std::any_of(listed->begin(), listed->end(),
                                         [&](const AdapterHandle& a) { return a && a->id() == in_use; });
    if (still_there) co_return adapter;
    adapter.reset();
  }
  if (listed->empty() || !listed->front()) {
    co_return std::unexpected(std::string("No Bluetooth adapter found. Please turn on Bluetooth."));
  }
  adapter = listed->front();
  log::get(log::kBleManager)->info("BLE adapter initialized successfully");
  co_return adapter;
}

// Only a missing adapter makes this an error. When the scan cannot start, the result is a success
// with no devices and scanning false; when listing the peripherals fails, it is a success with no
// devices and scanning true.
boost::asio::awaitable<std::expected<ScanResult, std::string>> BleManager::scan(std::uint64_t seconds) {
  auto logger = log::get(log::kBleManager);
  auto found = co_await find_adapter();
  if (!found) {
    // The page retries every few seconds: the same failure is logged once.
    if (found.error() != logged_unavailable_) logger->warn("BLE unavailable: {}", found.error());
    logged_unavailable_ = found.error();
    co_return std::unexpected(std::move(found.error()));
  }
  logged_unavailable_.clear();
  AdapterHandle scanner = *found;
  // find_adapter() may just have switched adapters, so a slot with a kind is given the one this
  // scan uses.
  if (slot_.kind) set_device_adapter(slot_, scanner);

  ScanResult result;
  if (auto started = co_await scanner->start_scan(); !started) {
    logger->warn("Failed to start scan: {}. Returning empty device list.", started.error());
    co_return result;
  }
  result.scanning = true;
  // The time devices have to be heard: the list is read once, after the sleep, so with 0 seconds
  // it is read at once.
  co_await clock_->sleep(std::chrono::seconds(seconds));

  auto peripherals = co_await scanner->peripherals();
  if (!peripherals) {
    logger->warn("Failed to get peripherals: {}", peripherals.error());
    (void)co_await scanner->stop_scan();
    co_return result;
  }
  std::vector<std::string> unrecognised;
  for (const PeripheralHandle& peripheral : *peripherals) {
    if (!peripheral) continue;
    auto ad = co_await peripheral->properties();
    // A peripheral whose properties fail or are absent is left out; the others are still
    // classified.
    if (!ad || !*ad) continue;
    Classified c = classify_advertisement(peripheral->id(), **ad);
    if (c.device) {
      result.devices.push_back(std::move(*c.device));
    } else if (!c.unrecognised_name.empty()) {
      unrecognised.push_back(std::move(c.unrecognised_name));
    }
  }
  if (!unrecognised.empty()) logger->info("{}", unrecognised_line(unrecognised));
  (void)co_await scanner->stop_scan();
  logger->info("{}", scan_complete_line(result.devices));
  co_return result;
}

}  // namespace ventalora::ble
