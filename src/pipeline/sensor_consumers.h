#pragma once
// The preview's small forwarding tasks: the Bluetooth heart-rate and power
// streams (which also keep the latest values for the breath readings) and
// the analyser's battery reports. Each ends when its channel closes.
#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "ble/cycling_power.h"
#include "ble/heart_rate.h"
#include "json/event_sink.h"
#include "pipeline/live_cells.h"
#include "pipeline/task_probe.h"
#include "runtime/channel.h"

namespace ventalora::pipeline {

// Per record: latest_hr := its heart rate, then "hr-data" with the record.
boost::asio::awaitable<void> hr_stream_consumer(json::EventSinkPtr events,
                                                runtime::Receiver<ble::HeartRateMeasurement> hr_rx,
                                                Shared<std::optional<std::uint16_t>> latest_hr,
                                                TaskProbe* probe = nullptr);

// Per record: latest_power := its power, latest_cadence := its cadence when
// it has one, then "power-data".
boost::asio::awaitable<void> power_stream_consumer(json::EventSinkPtr events,
                                                   runtime::Receiver<ble::CyclingPowerMeasurement> power_rx,
                                                   Shared<std::optional<std::int16_t>> latest_power,
                                                   Shared<std::optional<double>> latest_cadence,
                                                   TaskProbe* probe = nullptr);

// Per report: "spiro-battery" with {"level": percent}.
boost::asio::awaitable<void> spiro_battery_forwarder(json::EventSinkPtr events, runtime::Receiver<std::uint8_t> battery_rx,
                                                     TaskProbe* probe = nullptr);

}  // namespace ventalora::pipeline
