#pragma once
// The small forwarding tasks of the live pipeline: a Bluetooth heart-rate or
// power stream into the sensor hub and the page, and the analyser's battery
// reports. Each ends when its channel closes.
#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "ble/sensors/cycling_power.h"
#include "ble/sensors/heart_rate.h"
#include "json/event_sink.h"
#include "pipeline/sensor_hub.h"
#include "pipeline/task_probe.h"
#include "runtime/channel.h"

namespace ventalora::pipeline {

// Per record: the hub's heart rate, then "hr-data". Once another source took
// over the kind it stops, dropping its receiver (which ends the stream). When
// the stream ends while it still feeds the hub, the device was lost: its
// value is cleared and "device-disconnected" goes out with "hr".
boost::asio::awaitable<void> hr_stream_consumer(json::EventSinkPtr events,
                                                runtime::Receiver<ble::HeartRateMeasurement> hr_rx, SensorFeed feed,
                                                TaskProbe* probe = nullptr);

// The same for power ("power-data"; cadence only when the record has one;
// "device-disconnected" with "power").
boost::asio::awaitable<void> power_stream_consumer(json::EventSinkPtr events,
                                                   runtime::Receiver<ble::CyclingPowerMeasurement> power_rx,
                                                   SensorFeed feed, TaskProbe* probe = nullptr);

// Per report: "spiro-battery" with {"level": percent}.
boost::asio::awaitable<void> analyser_battery_forwarder(json::EventSinkPtr events, runtime::Receiver<std::uint8_t> battery_rx,
                                                     TaskProbe* probe = nullptr);

}  // namespace ventalora::pipeline
