#pragma once
// The shared cells of a live session as the tasks hold them, and the time on
// the live clock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "pipeline/store_failures.h"
#include "runtime/async_mutex.h"
#include "runtime/clock.h"

namespace ventalora::pipeline {

using runtime::Shared;

using SessionIdCell = Shared<std::optional<std::string>>;
using LiveClockCell = Shared<std::optional<runtime::Clock::SteadyTime>>;
using RecordingFlag = std::shared_ptr<std::atomic<bool>>;

// The latest heart rate, power and cadence of one preview's Bluetooth
// sensors; each preview makes fresh, empty ones.
struct LatestValues {
  Shared<std::optional<std::uint16_t>> hr;
  Shared<std::optional<std::int16_t>> power;
  Shared<std::optional<double>> cadence;
};

LatestValues make_latest_values();

// Whole seconds from `start` to `now` (fraction dropped), 0 without a start;
// saturates at the 32-bit range.
std::int32_t whole_seconds_since(std::optional<runtime::Clock::SteadyTime> start, runtime::Clock::SteadyTime now);

// Whole milliseconds from `start` to `now`, 0 without a start.
std::int64_t millis_since(std::optional<runtime::Clock::SteadyTime> start, runtime::Clock::SteadyTime now);

// Where live values are stored during a recording: the database, and the
// cells that say whether a recording runs, under which session and since
// when. Shared by the live commands, the breath loop, the side tasks and the
// demo sources.
struct RecordingTarget {
  std::string db_path;
  RecordingFlag recording;
  SessionIdCell current_session_id;
  LiveClockCell live_clock;
  std::shared_ptr<runtime::Clock> clock;
  // Where failed stores are told to the page; one per program.
  std::shared_ptr<StoreFailures> failures = std::make_shared<StoreFailures>();

  // The session being recorded; none outside a recording.
  boost::asio::awaitable<std::optional<std::string>> recording_session() const;
  // Whole seconds on the live clock now, 0 before it starts.
  boost::asio::awaitable<std::int32_t> live_second() const;
  // Whole milliseconds on the live clock now, 0 before it starts.
  boost::asio::awaitable<std::int64_t> live_millis() const;
};

}  // namespace ventalora::pipeline
