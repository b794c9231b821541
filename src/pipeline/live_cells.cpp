/*
 * Creates the sensor cells of a preview and works out times on the live clock, which reads as zero
 * until a start is set.
 */
#include "pipeline/live_cells.h"

#include <algorithm>
#include <limits>

namespace ventalora::pipeline {

LatestValues make_latest_values() {
  return {runtime::make_shared_cell<std::optional<std::uint16_t>>(),
          runtime::make_shared_cell<std::optional<std::int16_t>>(),
          runtime::make_shared_cell<std::optional<double>>()};
}

std::int32_t whole_seconds_since(std::optional<runtime::Clock::SteadyTime> start, runtime::Clock::SteadyTime now) {
  if (!start) return 0;
  // The cast drops the fraction toward zero, so 59,999 ms gives 59.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *start).count();
  // Clamped while still 64 bits wide; narrowing first could wrap a large value.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::int64_t millis_since(std::optional<runtime::Clock::SteadyTime> start, runtime::Clock::SteadyTime now) {
  if (!start) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - *start).count();
}

boost::asio::awaitable<std::optional<std::string>> RecordingTarget::recording_session() const {
  // Without a recording the answer is none, even if an id is still set, and the lock is not waited
  // for.
  if (!recording->load()) co_return std::nullopt;
  co_return *co_await current_session_id->lock();
}

boost::asio::awaitable<std::int32_t> RecordingTarget::live_second() const {
  // The guard lives to the end of the function, and the clock is read after the lock is obtained,
  // so time spent waiting for it counts.
  auto clock_start = co_await live_clock->lock();
  co_return whole_seconds_since(*clock_start, clock->now());
}

boost::asio::awaitable<std::int64_t> RecordingTarget::live_millis() const {
  auto clock_start = co_await live_clock->lock();
  co_return millis_since(*clock_start, clock->now());
}

}  // namespace ventalora::pipeline
