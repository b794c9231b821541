#pragma once
// The driver of one connected Calibre Bio: connect and unlock it with the
// build's passcode, start and stop its live mode, disconnect it. Each start
// runs a notification loop (calibre_loop.h) feeding the breath and battery
// channels; a later start ends the loop of the one before. Every operation is
// called with the manager's lock held; only the loop runs on its own.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ble/driver/analyser_io.h"
#include "ble/calibre/calibre_passcode.h"
#include "ble/driver/device_info.h"
#include "ble/driver/drivers.h"
#include "ble/link/link.h"
#include "runtime/channel.h"
#include "runtime/clock.h"
#include "runtime/stop.h"

namespace ventalora::ble {

class CalibreDevice final : public AnalyserDriver {
 public:
  DeviceType kind() const override { return DeviceType::Calibre; }
  // The clock times the settling waits; without a passcode connect refuses.
  explicit CalibreDevice(std::shared_ptr<runtime::Clock> clock = runtime::system_clock(),
                         std::optional<CalibrePasscode> passcode = build_calibre_passcode());

  AdapterHandle adapter;        // set before connect
  PeripheralHandle peripheral;  // while connected
  // A copy of the breath sender of the latest start; released by stop,
  // disconnect and calibration.
  std::optional<runtime::Sender<calc::BreathFrame>> breath_sender;
  bool connected = false;

  // Errors: kNoCalibrePasscodeError (nothing is touched), "BLE adapter not
  // set. Call scan first.", "Failed to get peripherals: {}", "Device {} not
  // found", "Failed to connect: {}", "Failed to discover services: {}",
  // "Characteristic {} not found", "Failed to write passcode: {}", "Failed to
  // get properties: {}".
  boost::asio::awaitable<std::expected<DeviceInfo, std::string>> connect(std::string device_id) override;
  void set_adapter(AdapterHandle to) override { adapter = std::move(to); }

  // Errors: "Not connected", "Characteristic {} not found", "Failed to
  // subscribe to breath data: {}", "Failed to write live command: {}". A
  // start that fails after subscribing takes back its subscription and ends
  // its loop.
  boost::asio::awaitable<std::expected<LiveStreams, std::string>> start_live(LiveOptions options) override;

  // Errors: "Not connected", "Characteristic {} not found", "Failed to write
  // stop command: {}" (the record then unchanged).
  boost::asio::awaitable<std::expected<void, std::string>> stop_live() override;
  boost::asio::awaitable<bool> link_up() override { return linked(peripheral); }

  // Error: "Failed to disconnect: {}" (the record then unchanged).
  boost::asio::awaitable<std::expected<void, std::string>> disconnect() override;
  // Ends the loop and lets go of the breath sender.
  void teardown() override;

  // Leaves live mode, runs the device's own 30-s calibration and goes back
  // to measuring; the breath subscription and sender are gone afterwards,
  // whatever the outcome. Errors: "Not connected", "Characteristic {} not
  // found", "Failed to write stop command: {}", "Failed to write calibrate
  // command: {}", "Failed to write live command after calibration: {}".
  boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate() override;

  const std::shared_ptr<runtime::Clock>& clock() const { return clock_; }
  bool loop_running() const { return loop_.active(); }

 private:
  std::shared_ptr<runtime::Clock> clock_;
  std::optional<CalibrePasscode> passcode_;
  runtime::StopSource loop_;  // ends the loop of the latest start
};

}  // namespace ventalora::ble
