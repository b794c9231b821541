#pragma once
// Work that blocks on purpose (a long file write, a search), run from a task
// without holding up the threads of the async runtime: the task waits for it
// on the blocking pool and goes on with its result.
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ventalora::runtime {

// Runs `work()` on `blocking` (Runtime::blocking_executor()) and resumes the
// calling task with its value once it is done; an exception it throws is
// rethrown in the task.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> run_blocking(boost::asio::any_io_executor blocking, F work) {
  using R = std::invoke_result_t<F&>;
  // Named, not a temporary of the co_await expression: g++ 12 destroys such
  // a temporary twice.
  auto job = [work = std::move(work)]() mutable -> boost::asio::awaitable<R> { co_return work(); };
  co_return co_await boost::asio::co_spawn(std::move(blocking), std::move(job), boost::asio::use_awaitable);
}

}  // namespace ventalora::runtime
