/*
 * Stands in for an analyser and a sensor driver without any Bluetooth. A successful start makes
 * new channels, hands the receivers to the caller and keeps the senders in public members, through
 * which the test feeds values. Resetting a sender ends that stream. The public fields also choose
 * the answers and record the calls, so a test sets them before the call they should affect.
 */
#pragma once
// Scripted analyser and sensor drivers: the test keeps the sending ends of
// the channels they hand out and sets the failures they answer with.
#include <memory>
#include <optional>
#include <string>

#include "ble/driver/drivers.h"
#include "ble/driver/live_records.h"

namespace ventalora::testing {

class FakeAnalyserDriver final : public ble::AnalyserDriver {
 public:
  ble::DeviceType kind() const override { return type; }
  void set_adapter(ble::AdapterHandle) override {}

  boost::asio::awaitable<std::expected<ble::DeviceInfo, std::string>> connect(std::string device_id) override {
    ble::DeviceInfo info;
    info.id = std::move(device_id);
    info.connected = true;
    co_return info;
  }

  // Closes the streams but leaves `linked` and the stop count alone.
  boost::asio::awaitable<std::expected<void, std::string>> disconnect() override {
    end_streams();
    co_return std::expected<void, std::string>{};
  }

  boost::asio::awaitable<std::expected<ble::CalibrationTime, std::string>> calibrate() override {
    co_return std::unexpected(std::string("Not connected"));
  }

  boost::asio::awaitable<std::expected<ble::LiveStreams, std::string>> start_live(ble::LiveOptions options) override {
    // Counted and recorded before the error check, so a refused start shows up too.
    ++starts;
    last_options = options;
    if (start_error) co_return std::unexpected(*start_error);
    auto [breath_sender, breath_rx] = runtime::channel<calc::BreathFrame>(ble::kBreathChannelCapacity);
    auto [battery_sender, battery_rx] = runtime::channel<std::uint8_t>(ble::kBatteryChannelCapacity);
    // Replaces the sender of an earlier start, so the test always feeds the newest stream.
    breath_tx = std::move(breath_sender);
    battery_tx = std::move(battery_sender);
    ble::LiveStreams streams{std::move(breath_rx), std::move(battery_rx), std::nullopt};
    // Raw samples need both the caller's wish and the device's ability; otherwise the receiver
    // stays nullopt.
    if (options.raw_wanted && offers_raw) {
      auto [raw_sender, raw_rx] = runtime::channel<ble::Kvx1RawSample>(ble::kRawChannelCapacity);
      raw_tx = std::move(raw_sender);
      streams.raw_rx = std::move(raw_rx);
    }
    co_return streams;
  }

  boost::asio::awaitable<std::expected<void, std::string>> stop_live() override {
    // A stop is counted even when it fails, and it closes no channel; a test that wants the
    // streams to end calls end_streams().
    ++stops;
    if (stop_error) co_return std::unexpected(*stop_error);
    co_return std::expected<void, std::string>{};
  }

  std::optional<ble::RecordingSnapshot> recording_snapshot() const override { return snapshot; }

  boost::asio::awaitable<bool> link_up() override { co_return linked; }

  // Ends the notification loop: every channel closes.
  void end_streams() {
    breath_tx.reset();
    battery_tx.reset();
    raw_tx.reset();
  }

  // The link is lost: the loop ends and a stop fails as a real driver's does
  // when its characteristics are gone.
  void drop_link() {
    linked = false;
    // Stays set, so later stops fail as well until the test clears it.
    stop_error = "Characteristic 7e5a0003 not found";
    end_streams();
  }

  // Script.
  ble::DeviceType type = ble::DeviceType::Kvx1;
  // Both errors apply to each call while set, not just to the next one.
  std::optional<std::string> start_error;
  std::optional<std::string> stop_error;
  bool linked = true;
  bool offers_raw = true;  // the raw characteristic was found
  std::optional<ble::RecordingSnapshot> snapshot;

  // What happened.
  int starts = 0;
  int stops = 0;
  std::optional<ble::LiveOptions> last_options;
  // Empty until a start succeeds, so use the senders only after that.
  std::optional<runtime::Sender<calc::BreathFrame>> breath_tx;
  std::optional<runtime::Sender<std::uint8_t>> battery_tx;
  std::optional<runtime::Sender<ble::Kvx1RawSample>> raw_tx;
};

// Starting a stream always succeeds here, and a repeated call replaces the kept sender.
class FakeSensorDriver final : public ble::SensorDriver {
 public:
  std::optional<runtime::Receiver<ble::HeartRateMeasurement>> stream_heart_rate() override {
    auto [tx, rx] = runtime::channel<ble::HeartRateMeasurement>(ble::kHrChannelCapacity);
    hr_tx = std::move(tx);
    // A structured binding is not moved implicitly on return, so the move must be written out.
    return std::move(rx);
  }
  std::optional<runtime::Receiver<ble::CyclingPowerMeasurement>> stream_power() override {
    auto [tx, rx] = runtime::channel<ble::CyclingPowerMeasurement>(ble::kPowerChannelCapacity);
    power_tx = std::move(tx);
    return std::move(rx);
  }

  std::optional<runtime::Sender<ble::HeartRateMeasurement>> hr_tx;
  std::optional<runtime::Sender<ble::CyclingPowerMeasurement>> power_tx;
};

}  // namespace ventalora::testing
