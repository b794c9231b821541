#pragma once
// The drivers of connected devices, as the manager drives them: what starts
// and stops an analyser's streaming and what streams a sensor's values.
// Each device protocol implements these; tests script them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ble/cycling_power.h"
#include "ble/heart_rate.h"
#include "ble/live_records.h"
#include "runtime/channel.h"

namespace ventalora::ble {

// What a start of streaming is asked for.
struct LiveOptions {
  bool raw_wanted = false;  // raw samples (KVX-1 only)
};

class AnalyserDriver {
 public:
  virtual ~AnalyserDriver() = default;

  // Subscribes, sends the start sequence (with its fixed waits) and starts
  // the notification loop; hands back every stream it fills. The error is
  // the device's own text.
  virtual boost::asio::awaitable<std::expected<LiveStreams, std::string>> start_live(LiveOptions options) = 0;

  // Sends the stop sequence. The error is the device's own text.
  virtual boost::asio::awaitable<std::expected<void, std::string>> stop_live() = 0;

  // Whether the device is still linked; false once its link is lost (a stop
  // that failed then failed for want of a device, not by its refusal).
  virtual boost::asio::awaitable<bool> link_up() = 0;

  // A VO2 Master's settings and status for a new recording; none from other
  // analysers.
  virtual std::optional<RecordingSnapshot> recording_snapshot() const { return std::nullopt; }
};

class SensorDriver {
 public:
  virtual ~SensorDriver() = default;

  // Starts streaming heart rate into a new channel of kHrChannelCapacity;
  // none when the sensor cannot.
  virtual std::optional<runtime::Receiver<HeartRateMeasurement>> stream_heart_rate() { return std::nullopt; }

  // Starts streaming power into a new channel of kPowerChannelCapacity;
  // none when the sensor cannot.
  virtual std::optional<runtime::Receiver<CyclingPowerMeasurement>> stream_power() { return std::nullopt; }
};

}  // namespace ventalora::ble
