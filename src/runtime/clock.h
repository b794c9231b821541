#pragma once
// The time seam: every clock read and every wait of the program's tasks goes
// through a Clock, so tests can swap in a ManualClock (manual_clock.h) and
// never wait for real seconds.
#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

namespace ventalora::runtime {

class Clock {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;
  using UtcTime = std::chrono::system_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;

  // Monotonic time, for elapsed times (the live clock, time-outs).
  virtual SteadyTime now() const = 0;
  // Wall-clock time, for stored dates.
  virtual UtcTime utc_now() const = 0;
  // Completes after `duration` of this clock's time has passed, resuming on
  // the awaiting coroutine's executor; zero or less completes at once. A
  // cancelled sleep throws boost::system::system_error(operation_aborted).
  virtual boost::asio::awaitable<void> sleep(Duration duration) = 0;
};

// The real clocks; sleeps are Asio steady timers.
class SystemClock final : public Clock {
 public:
  SteadyTime now() const override;
  UtcTime utc_now() const override;
  boost::asio::awaitable<void> sleep(Duration duration) override;
};

// The process-wide real clock.
std::shared_ptr<Clock> system_clock();

}  // namespace ventalora::runtime
