#pragma once
// The heart-rate and power streams of connected Bluetooth sensors: the
// SensorDriver of a heart-rate strap and of a power device (power meter or
// smart trainer), reached through the Bluetooth interface of link.h.
//
// Each start of a stream spawns one task with its own notification stream of
// the peripheral: it decodes every value of the subscribed characteristic
// (heart_rate.h, cycling_power.h, indoor_bike.h), derives a power meter's
// cadence from its crank data (crank_cadence.h) and sends the records, in
// notification order, on a new channel of 64 that waits while full. The
// platform hands every notification to every open stream, so two running
// streams of one sensor (the page's forwarder and a preview) decode each
// notification twice and give two records.
//
// A task ends, closing its channel, when its notification stream ends (link
// lost, disconnected), when its receiver is dropped (noticed at once, even
// while the sensor is silent) or when its driver is gone (the sensor was
// removed from the manager's map). Decode failures never end a task: they are
// logged (target ventalora_lib::ble::manager) and the value is dropped.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "ble/driver/drivers.h"
#include "ble/manager/event_log.h"
#include "ble/link/link.h"
#include "ble/sensors/power_stats.h"
#include "runtime/channel.h"
#include "runtime/stop.h"

namespace ventalora::ble {

namespace uuids {
inline constexpr Uuid kHeartRateMeasurement = Uuid::sig(0x2A37);
inline constexpr Uuid kCyclingPowerMeasurement = Uuid::sig(0x2A63);
inline constexpr Uuid kIndoorBikeData = Uuid::sig(0x2AD2);
}  // namespace uuids

// The characteristic to read a power device's watts from, among every one
// discovered on it: Cycling Power Measurement wherever it is offered, else a
// trainer's Indoor Bike Data. The error: "Device exposes neither Cycling
// Power Measurement (0x2A63) nor FTMS Indoor Bike Data (0x2AD2) — no way to
// read power from it".
std::expected<std::pair<Uuid, PowerSource>, std::string> choose_power_source(std::span<const Uuid> discovered);

// The characteristic a power stream of this source listens to.
Uuid power_characteristic(PowerSource source);

// What ends the tasks of one driver when it goes.
class StreamStops {
 public:
  // A new task's stop: requested when this object is destroyed.
  runtime::StopToken add() const;

 private:
  runtime::StopSource source_ = runtime::StopSource::armed();
};

class HeartRateStream final : public SensorDriver {
 public:
  HeartRateStream(boost::asio::any_io_executor executor, PeripheralHandle peripheral);

  // Never none: the task reports a refused notification stream itself.
  std::optional<runtime::Receiver<HeartRateMeasurement>> stream_heart_rate() override;

 private:
  boost::asio::any_io_executor executor_;
  PeripheralHandle peripheral_;
  StreamStops stops_;
};

class PowerStream final : public SensorDriver {
 public:
  // No source counts as Cycling Power Measurement. The event log and the
  // counters are the manager's.
  PowerStream(boost::asio::any_io_executor executor, PeripheralHandle peripheral, std::optional<PowerSource> source,
              SharedEventLog event_log, std::shared_ptr<PowerStatsCell> stats);

  // Resets the counters to a started stream of this source and logs the start
  // ("power stream started, source {}, char {}"); never none.
  std::optional<runtime::Receiver<CyclingPowerMeasurement>> stream_power() override;

 private:
  boost::asio::any_io_executor executor_;
  PeripheralHandle peripheral_;
  PowerSource source_;
  SharedEventLog event_log_;
  std::shared_ptr<PowerStatsCell> stats_;
  StreamStops stops_;
};

}  // namespace ventalora::ble
