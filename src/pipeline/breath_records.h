#pragma once
// The live reading and the stored row of one processed breath.
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "calc/breath_frame.h"
#include "calc/gas_exchange.h"
#include "db/reading.h"
#include "json/event_payloads.h"
#include "pipeline/live_cells.h"

namespace ventalora::pipeline {

// The latest sensor values attached to a breath.
struct SensorValues {
  std::optional<std::uint16_t> hr;
  std::optional<std::int16_t> power;
  std::optional<double> cadence;
};

// The latest values as a breath takes them now.
boost::asio::awaitable<SensorValues> read_sensor_values(const LatestValues& latest);

// The "breath-data" payload of a breath: `g` is the gas exchange as it is
// shown (smoothed by the breath loop, unsmoothed from the demo analyser);
// its eight values before smoothing go along as they are.
json::LiveReading live_reading(const calc::GasExchange& g, std::int32_t second, const SensorValues& sensors);

// The stored row of the same breath.
db::NewReading new_reading(const std::string& session_id, const calc::GasExchange& g, std::int32_t second,
                           const SensorValues& sensors);

// A cadence as stored: truncated toward zero, saturating at the 32-bit
// range, not-a-number giving 0.
std::int32_t cadence_column(double cadence_rpm);

}  // namespace ventalora::pipeline
