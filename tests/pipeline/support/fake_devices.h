#pragma once
// Scripted analyser and sensor links: the test keeps the sending ends of the
// channels they hand out.
#include <optional>
#include <string>

#include "ble/device_links.h"
#include "ble/live_records.h"

namespace ventalora::test {

class FakeAnalyser final : public ble::AnalyserLink {
 public:
  boost::asio::awaitable<std::expected<ble::LiveStreams, std::string>> start_live(bool raw_wanted) override;
  boost::asio::awaitable<std::expected<void, std::string>> stop_live() override;
  std::optional<ble::AnalyzerEvent> snapshot_event() const override { return snapshot; }

  // Script.
  std::optional<std::string> start_error;
  std::optional<std::string> stop_error;
  bool offers_raw = true;  // the raw characteristic was found
  std::optional<ble::AnalyzerEvent> snapshot;

  // What happened.
  int starts = 0;
  int stops = 0;
  bool last_raw_wanted = false;
  std::optional<runtime::Sender<calc::BreathFrame>> breath_tx;
  std::optional<runtime::Sender<std::uint8_t>> battery_tx;
  std::optional<runtime::Sender<ble::Kvx1RawSample>> raw_tx;

  // Ends the notification loop: every channel closes.
  void disconnect() {
    breath_tx.reset();
    battery_tx.reset();
    raw_tx.reset();
  }
};

class FakeSensor final : public ble::SensorLink {
 public:
  std::optional<runtime::Receiver<json::HrData>> stream_heart_rate() override;
  std::optional<runtime::Receiver<ble::PowerMeasurement>> stream_power() override;

  std::optional<runtime::Sender<json::HrData>> hr_tx;
  std::optional<runtime::Sender<ble::PowerMeasurement>> power_tx;
};

}  // namespace ventalora::test
