#pragma once
// The long-running tasks of the live pipeline (breath loop, consumers,
// status forwarders), each on its own strand with a probe, so the exit step
// can let them handle what is buffered for them before a session is closed.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/strand.hpp>

#include "pipeline/task_probe.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"

namespace ventalora::pipeline {

class LiveTasks {
 public:
  LiveTasks() : census_(std::make_shared<Census>()) {}
  LiveTasks(const LiveTasks&) = delete;
  LiveTasks& operator=(const LiveTasks&) = delete;

  // Starts the task that `make(probe)` returns on a new strand of
  // `executor`. An exception escaping it is logged.
  template <class MakeTask>
  void spawn(const boost::asio::any_io_executor& executor, MakeTask make) {
    auto probe = std::make_shared<TaskProbe>(boost::asio::make_strand(executor));
    add(probe);
    runtime::spawn(probe->strand(), watched(make(probe.get()), probe, census_));
  }

  // Completes once every running task has handled what was buffered for it
  // at the call (flushing partial batches), or when `limit` of the clock's
  // time has passed; true when all did in time.
  boost::asio::awaitable<bool> drain(runtime::Clock& clock, runtime::Clock::Duration limit);

  // Tasks started and not yet ended.
  std::size_t running() const;
  // Blocks a plain thread until no task runs; false after `limit` of real
  // time (a guard against a hang).
  bool wait_until_none(std::chrono::milliseconds limit) const;

 private:
  struct Census {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::size_t running = 0;
    std::vector<std::weak_ptr<TaskProbe>> probes;
  };

  void add(const std::shared_ptr<TaskProbe>& probe);
  static void task_ended(Census& census) noexcept;
  static boost::asio::awaitable<void> watched(boost::asio::awaitable<void> task, std::shared_ptr<TaskProbe> probe,
                                              std::shared_ptr<Census> census);

  std::shared_ptr<Census> census_;
};

}  // namespace ventalora::pipeline
