/*
 * Keeps a shared census of the running tasks: a start adds a probe and raises the count, and the
 * end of the task lowers it and wakes waiters. The census holds its probes weakly, as each task's
 * wrapper coroutine owns its own. Draining asks the live probes to signal through a channel and
 * races those signals against the clock.
 */
#include "pipeline/live_tasks.h"

#include <algorithm>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "runtime/channel.h"
#include "runtime/runtime.h"

namespace ventalora::pipeline {

namespace {

// Counts `expected` signals from `rx` into `*count`.
boost::asio::awaitable<void> count_signals(runtime::Receiver<int>& rx, std::size_t expected, std::size_t* count) {
  // Counts through the pointer so that drain can still read a partial count after the timer has
  // won and this coroutine is cancelled.
  while (*count < expected) {
    auto signal = co_await rx.recv();
    if (!signal) co_return;
    ++*count;
  }
}

}  // namespace

void LiveTasks::add(const std::shared_ptr<TaskProbe>& probe) {
  std::lock_guard lock(census_->mutex);
  // Ended probes are pruned here, at the next start, so the list does not grow with every preview.
  std::erase_if(census_->probes, [](const std::weak_ptr<TaskProbe>& p) {
    auto alive = p.lock();
    return !alive || alive->has_ended();
  });
  census_->probes.push_back(probe);
  ++census_->running;
}

void LiveTasks::task_ended(Census& census) noexcept {
  std::lock_guard lock(census.mutex);
  if (census.running > 0) --census.running;
  census.changed.notify_all();
}

// The census comes in as a shared pointer, not through a LiveTasks object, so a task may outlive
// the registry that started it.
boost::asio::awaitable<void> LiveTasks::watched(boost::asio::awaitable<void> task, std::shared_ptr<TaskProbe> probe,
                                                std::shared_ptr<Census> census) {
  // Ends the probe and the count however the task ends.
  struct Finally {
    TaskProbe* probe;
    Census* census;
    ~Finally() {
      probe->ended();
      task_ended(*census);
    }
  } finally{probe.get(), census.get()};
  co_await std::move(task);
}

boost::asio::awaitable<bool> LiveTasks::drain(runtime::Clock& clock, runtime::Clock::Duration limit) {
  using namespace boost::asio::experimental::awaitable_operators;
  std::vector<std::shared_ptr<TaskProbe>> probes;
  {
    std::lock_guard lock(census_->mutex);
    for (const auto& weak : census_->probes) {
      // The shared pointers keep the chosen probes alive after the mutex is released.
      if (auto probe = weak.lock(); probe && !probe->has_ended()) probes.push_back(std::move(probe));
    }
  }
  if (probes.empty()) co_return true;

  // One slot per probe, so a signal finds room even if the receiver has not run yet.
  auto [tx, rx] = runtime::channel<int>(probes.size());
  for (const auto& probe : probes) {
    probe->when_drained([tx]() { tx.try_send(1); });
  }
  std::size_t drained = 0;
  co_await (count_signals(rx, probes.size(), &drained) || clock.sleep(limit));
  // With three probes and two signals before the limit, drained is 2 and the result is false.
  co_return drained == probes.size();
}

std::size_t LiveTasks::running() const {
  std::lock_guard lock(census_->mutex);
  return census_->running;
}

bool LiveTasks::wait_until_none(std::chrono::milliseconds limit) const {
  std::unique_lock lock(census_->mutex);
  return census_->changed.wait_for(lock, limit, [&] { return census_->running == 0; });
}

}  // namespace ventalora::pipeline
