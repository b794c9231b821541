#pragma once
// The drivers of connected devices, as the manager drives them: an
// analyser's connect, streaming, calibration and disconnect, and what
// streams a sensor's values. Each device protocol implements these; tests
// script them.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "ble/driver/device_info.h"
#include "ble/link/link.h"
#include "ble/sensors/cycling_power.h"
#include "ble/sensors/heart_rate.h"
#include "ble/driver/live_records.h"
#include "runtime/channel.h"

namespace ventalora::ble {

struct Kvx1SensorStatus;
struct Vo2MasterStatusUpdate;
class Vo2MasterDevice;

using CalibrationTime = std::chrono::system_clock::time_point;

// What a start of streaming is asked for.
struct LiveOptions {
  bool raw_wanted = false;  // raw samples (KVX-1 only)
};

class AnalyserDriver {
 public:
  virtual ~AnalyserDriver() = default;

  // The kind of analyser it drives.
  virtual DeviceType kind() const = 0;

  // The adapter connect looks for the device on; set before connect.
  virtual void set_adapter(AdapterHandle adapter) = 0;

  // Finds the device by id, links and identifies it. The error is the
  // device's own text.
  virtual boost::asio::awaitable<std::expected<DeviceInfo, std::string>> connect(std::string device_id) = 0;

  // Lets go of the link. Error: "Failed to disconnect: {}" (the record then
  // unchanged).
  virtual boost::asio::awaitable<std::expected<void, std::string>> disconnect() = 0;

  // Ends whatever of the record runs on its own (loops, senders) without
  // asking the device: what is left to do when a disconnect failed.
  virtual void teardown() {}

  // Calibrates the gas sensors in place; the time is when the device's step
  // finished. Error: "Not connected" without a link, else the device's text.
  virtual boost::asio::awaitable<std::expected<CalibrationTime, std::string>> calibrate() = 0;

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

  // The latest gas-sensor status of an analyser that reports one (a
  // KVX-1); none before the first, while not connected and from others.
  virtual boost::asio::awaitable<std::optional<Kvx1SensorStatus>> sensor_status();

  // The channel of status updates that connect opened, once; none from
  // analysers without one.
  virtual std::optional<runtime::Receiver<Vo2MasterStatusUpdate>> take_status_updates();

  // The record as a VO2 Master, for its own settings and status commands;
  // null from every other analyser.
  virtual std::shared_ptr<Vo2MasterDevice> vo2master() { return nullptr; }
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
