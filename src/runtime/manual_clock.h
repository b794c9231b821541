#pragma once
// A clock for tests: time stands still until the test advances it, and a
// sleep completes when the test has advanced the clock past its deadline.
//
//   auto clock = std::make_shared<ManualClock>();
//   rt.spawn(task_that_sleeps_one_second(clock));
//   clock->wait_for_sleepers(1);          // the task is asleep now
//   clock->advance(std::chrono::seconds(1));
//
// advance() wakes the due sleeps in deadline order (equal deadlines in the
// order they began); a task woken by it that sleeps again counts from the new
// time, so a loop sleeping 1 s needs one advance per second.
#include <chrono>
#include <cstddef>
#include <memory>

#include "runtime/clock.h"

namespace ventalora::runtime {

namespace detail {
class ManualTimers;
}

class ManualClock final : public Clock {
 public:
  // Starts at the given instants; the defaults are fixed, not the real time.
  explicit ManualClock(SteadyTime start = SteadyTime{} + std::chrono::hours(1),
                       UtcTime utc_start = UtcTime{} + std::chrono::seconds(1'700'000'000));
  ~ManualClock() override;

  SteadyTime now() const override;
  UtcTime utc_now() const override;
  boost::asio::awaitable<void> sleep(Duration duration) override;

  // Moves both clocks forward (a negative step is ignored) and completes the
  // sleeps that are due.
  void advance(Duration step);

  // Sleeps waiting now.
  std::size_t sleepers() const;

  // Blocks the calling plain thread until at least `count` sleeps are
  // waiting; false if that did not happen within `limit` of real time
  // (a guard against a hung test, not a measurement).
  bool wait_for_sleepers(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  std::shared_ptr<detail::ManualTimers> timers_;
};

}  // namespace ventalora::runtime
