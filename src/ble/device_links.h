#pragma once
// The device side of a connected analyser or sensor, as the manager drives
// it: what starts and stops an analyser's streaming and what streams a
// sensor's values. Each driver implements these; tests script them.
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ble/live_records.h"
#include "ble/vo2master_status.h"
#include "json/event_payloads.h"
#include "runtime/channel.h"

namespace ventalora::ble {

class AnalyserLink {
 public:
  virtual ~AnalyserLink() = default;

  // Subscribes, sends the start sequence (with its fixed waits) and starts the
  // notification loop. `raw_wanted` is the KVX-1's raw-streaming flag. The
  // error is the device's own text.
  virtual boost::asio::awaitable<std::expected<LiveStreams, std::string>> start_live(bool raw_wanted) = 0;

  // Sends the stop sequence. The error is the device's own text.
  virtual boost::asio::awaitable<std::expected<void, std::string>> stop_live() = 0;

  // The VO2 Master's snapshot event for the start of a recording (no code,
  // kind "snapshot"); none from other analysers.
  virtual std::optional<AnalyzerEvent> snapshot_event() const { return std::nullopt; }
};

class SensorLink {
 public:
  virtual ~SensorLink() = default;

  // Starts streaming heart rate into a new channel of kHrChannelCapacity;
  // none when the sensor cannot.
  virtual std::optional<runtime::Receiver<json::HrData>> stream_heart_rate() { return std::nullopt; }

  // Starts streaming power into a new channel of kPowerChannelCapacity;
  // none when the sensor cannot.
  virtual std::optional<runtime::Receiver<PowerMeasurement>> stream_power() { return std::nullopt; }
};

}  // namespace ventalora::ble
