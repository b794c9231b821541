#pragma once
// The driver of one connected KVX-1: connect and identify it, start and stop
// its breath streaming, disconnect it. Each start runs a notification loop
// (kvx1_loop.h) that decodes breaths, sensor status and raw samples into
// their channels; a later start ends the loop of the one before, so only one
// loop feeds breaths at a time. Every operation is called with the manager's
// lock held; only the loop runs on its own.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ble/driver/analyser_io.h"
#include "ble/driver/device_info.h"
#include "ble/driver/drivers.h"
#include "ble/kvx1/kvx1_debug_log.h"
#include "ble/kvx1/kvx1_loop.h"
#include "ble/kvx1/kvx1_status.h"
#include "ble/link/link.h"
#include "runtime/async_mutex.h"
#include "runtime/channel.h"
#include "runtime/clock.h"
#include "runtime/stop.h"

namespace ventalora::ble {

class Kvx1Device final : public AnalyserDriver {
 public:
  DeviceType kind() const override { return DeviceType::Kvx1; }
  // The clock times the device's settling waits and the debug file's lines.
  explicit Kvx1Device(std::shared_ptr<runtime::Clock> clock = runtime::system_clock(),
                      Kvx1DebugLog debug_log = Kvx1DebugLog{});

  AdapterHandle adapter;        // set before connect
  PeripheralHandle peripheral;  // while connected
  // A copy of the breath sender of the latest start; released by stop and
  // disconnect.
  std::optional<runtime::Sender<calc::BreathFrame>> breath_sender;
  // The latest sensor status: written by the notification loop.
  Kvx1StatusCell status_cell = runtime::make_shared_cell<std::optional<Kvx1SensorStatus>>();
  bool connected = false;

  // Finds the device by id among the adapter's peripherals, connects,
  // discovers, reads its name and firmware. Errors: "BLE adapter not set.
  // Call scan first.", "Failed to get peripherals: {}", "Device {} not
  // found", "Failed to connect: {}", "Failed to discover services: {}",
  // "Failed to get properties: {}".
  boost::asio::awaitable<std::expected<DeviceInfo, std::string>> connect(std::string device_id) override;
  void set_adapter(AdapterHandle to) override { adapter = std::move(to); }

  // Errors: "Not connected", "Characteristic {} not found", "Failed to
  // subscribe to KVX-1 breath: {}", "Failed to write CMD_START: {}". A start
  // that fails after subscribing takes back its subscriptions and ends its
  // loop.
  boost::asio::awaitable<std::expected<LiveStreams, std::string>> start_live(LiveOptions options) override;

  // Errors: "Not connected", "Characteristic {} not found", "Failed to write
  // CMD_STOP: {}" (the record then unchanged). The loop runs on until its
  // stream ends or the next start.
  boost::asio::awaitable<std::expected<void, std::string>> stop_live() override;
  boost::asio::awaitable<bool> link_up() override { return linked(peripheral); }

  // Error: "Failed to disconnect: {}" (the record then unchanged).
  boost::asio::awaitable<std::expected<void, std::string>> disconnect() override;
  // Ends the loop and lets go of the breath sender.
  void teardown() override;

  // Fresh-air recalibration: CMD_FRC, then 8 s. Errors: "Not connected",
  // "Characteristic {} not found", "Failed to write CMD_FRC: {}".
  boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate() override;
  // The latest status while connected.
  boost::asio::awaitable<std::optional<Kvx1SensorStatus>> sensor_status() override;

  const Kvx1DebugLog& debug_log() const { return debug_; }
  const std::shared_ptr<runtime::Clock>& clock() const { return clock_; }
  // True while the loop of the latest start has not been told to end.
  bool loop_running() const { return loop_.active(); }

 private:
  std::shared_ptr<runtime::Clock> clock_;
  Kvx1DebugLog debug_;
  runtime::StopSource loop_;  // ends the loop of the latest start
};

}  // namespace ventalora::ble
