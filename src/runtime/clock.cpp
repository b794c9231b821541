/*
 * Reads the standard clocks directly and gives each sleep a timer of its own, so concurrent sleeps
 * share no state.
 */
#include "runtime/clock.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ventalora::runtime {

Clock::SteadyTime SystemClock::now() const { return std::chrono::steady_clock::now(); }

Clock::UtcTime SystemClock::utc_now() const { return std::chrono::system_clock::now(); }

boost::asio::awaitable<void> SystemClock::sleep(Duration duration) {
  if (duration <= Duration::zero()) co_return;
  // The timer lives in the coroutine frame, so destroying a suspended sleep also cancels its wait.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

std::shared_ptr<Clock> system_clock() {
  // Built once, on the first call, even when several threads race here.
  static const auto clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace ventalora::runtime
