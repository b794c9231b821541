/*
 * Holds a steady and a UTC time that move only through advance(), and a map of pending sleeps.
 * sleep() turns a duration into a deadline and queues a wake, which leaves the map through
 * advance() once due or through cancel() with operation_aborted. Whichever removes the entry under
 * the mutex runs the wake after unlocking. Threads blocked in wait_for_sleepers() are told of each
 * change to the map that could raise the count they wait for.
 */
#include "runtime/manual_clock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "runtime/completion.h"

namespace ventalora::runtime {

namespace detail {

// The manual time and the queue of sleeps, shared with the cancellation
// hooks of the sleeps, which may outlive the ManualClock.
class ManualTimers : public std::enable_shared_from_this<ManualTimers> {
 public:
  using Wake = std::move_only_function<void(boost::system::error_code)>;

  ManualTimers(Clock::SteadyTime start, Clock::UtcTime utc_start) : now_(start), utc_(utc_start) {}

  Clock::SteadyTime now() const {
    std::lock_guard lock(mutex_);
    return now_;
  }

  Clock::UtcTime utc_now() const {
    std::lock_guard lock(mutex_);
    return utc_;
  }

  std::uint64_t next_id() {
    std::lock_guard lock(mutex_);
    return next_id_++;
  }

  void sleep_until(std::uint64_t id, Clock::SteadyTime deadline, Wake wake) {
    {
      std::lock_guard lock(mutex_);
      // Checked again under the mutex because time may have moved since the caller computed the
      // deadline. With now at 10 s and a 1 s sleep the deadline is 11 s; if a 2 s advance lands
      // first, now_ is 12 s and the wake runs at once instead of being queued behind the clock.
      if (deadline > now_) {
        sleeping_.emplace(std::make_pair(deadline, id), std::move(wake));
        changed_.notify_all();
        return;
      }
    }
    wake({});
  }

  void cancel(std::uint64_t id) {
    Wake withdrawn;
    {
      std::lock_guard lock(mutex_);
      // The map is ordered by deadline, so finding an id takes a full scan.
      for (auto it = sleeping_.begin(); it != sleeping_.end(); ++it) {
        if (it->first.second == id) {
          withdrawn = std::move(it->second);
          sleeping_.erase(it);
          break;
        }
      }
    }
    if (withdrawn) withdrawn(boost::asio::error::operation_aborted);
  }

  void advance(Clock::Duration step) {
    if (step <= Clock::Duration::zero()) return;
    std::vector<Wake> due;
    {
      std::lock_guard lock(mutex_);
      now_ += step;
      utc_ += std::chrono::duration_cast<Clock::UtcTime::duration>(step);
      // Pairing now_ with the largest id puts the bound after every sleep whose deadline equals
      // now_. At 11 s, entries (11 s, 3) and (11 s, 7) are due, while (12 s, 1) stays queued.
      auto end = sleeping_.upper_bound(std::make_pair(now_, UINT64_MAX));
      for (auto it = sleeping_.begin(); it != end; ++it) due.push_back(std::move(it->second));
      sleeping_.erase(sleeping_.begin(), end);
      changed_.notify_all();
    }
    // Runs without the mutex, so a wake can queue a new sleep; that sleep is not in `due` and
    // waits for a later advance.
    for (auto& wake : due) wake({});
  }

  std::size_t sleepers() const {
    std::lock_guard lock(mutex_);
    return sleeping_.size();
  }

  bool wait_for_sleepers(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return sleeping_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Clock::SteadyTime now_;
  Clock::UtcTime utc_;
  // Keyed by deadline, then by order of arrival.
  std::map<std::pair<Clock::SteadyTime, std::uint64_t>, Wake> sleeping_;
  std::uint64_t next_id_ = 1;
};

}  // namespace detail

ManualClock::ManualClock(SteadyTime start, UtcTime utc_start)
    : timers_(std::make_shared<detail::ManualTimers>(start, utc_start)) {}

ManualClock::~ManualClock() = default;

Clock::SteadyTime ManualClock::now() const { return timers_->now(); }

Clock::UtcTime ManualClock::utc_now() const { return timers_->utc_now(); }

boost::asio::awaitable<void> ManualClock::sleep(Duration duration) {
  if (duration <= Duration::zero()) co_return;
  detail::ManualTimers* timers = timers_.get();
  const SteadyTime deadline = timers->now() + duration;
  co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&,
                                       void(boost::system::error_code)>(
      // Only trivially copyable captures: g++ 12 destroys a lambda written
      // inside a co_await expression twice, which owning captures do not survive.
      [timers, deadline](auto handler) {
        // Read from the handler before it is moved into the wake below.
        auto slot = boost::asio::get_associated_cancellation_slot(handler);
        auto id = timers->next_id();
        // Set up before queueing, since another thread's advance() may complete the sleep as soon
        // as it is in the map.
        detail::on_cancel(slot, timers->shared_from_this(), id,
                          [](detail::ManualTimers& t, std::uint64_t sleeper) { t.cancel(sleeper); });
        timers->sleep_until(id, deadline, detail::post_later(std::move(handler)));
      },
      boost::asio::use_awaitable);
}

void ManualClock::advance(Duration step) { timers_->advance(step); }

std::size_t ManualClock::sleepers() const { return timers_->sleepers(); }

bool ManualClock::wait_for_sleepers(std::size_t count, std::chrono::milliseconds limit) const {
  return timers_->wait_for_sleepers(count, limit);
}

}  // namespace ventalora::runtime
