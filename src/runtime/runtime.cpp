/*
 * Sizes, hands out and shuts down two thread pools, and logs exceptions that escape detached
 * tasks. The spawn templates in the header pass the log functions a task's exception from its
 * completion callback. TaskHandle reaches a running task through state shared with that callback.
 */
#include "runtime/runtime.h"

#include <algorithm>
#include <thread>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include "log/log.h"

namespace ventalora::runtime {

namespace {
std::size_t worker_count(std::size_t requested) {
  if (requested != 0) return requested;
  // hardware_concurrency() may return 0 when the count is unknown; the maximum then gives 2.
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}
}  // namespace

namespace detail {
void log_task_failure(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ventalora::log::get(ventalora::log::kApp)->error("task failed: {}", e.what());
  } catch (...) {
    ventalora::log::get(ventalora::log::kApp)->error("task failed with an unknown exception");
  }
}
void log_aborted_task_failure(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& e) {
    // Just the code an abort produces is dropped; other system errors are still logged.
    if (e.code() == boost::asio::error::operation_aborted) return;
    log_task_failure(error);
  } catch (...) {
    log_task_failure(error);
  }
}
}  // namespace detail

void TaskHandle::abort() const {
  if (!state_) return;
  // Emitting on the strand keeps the signal off other threads, and the captured copy keeps it
  // alive if the handle is dropped first.
  boost::asio::post(state_->strand, [state = state_] {
    state->signal.emit(boost::asio::cancellation_type::terminal);
  });
}

// An empty handle counts as finished.
bool TaskHandle::is_finished() const { return !state_ || state_->finished.load(); }

Runtime::Runtime(std::size_t worker_threads, std::size_t blocking_threads)
    : workers_(worker_count(worker_threads)), blocking_(std::max<std::size_t>(1, blocking_threads)) {}

Runtime::~Runtime() { stop(); }

boost::asio::any_io_executor Runtime::executor() { return workers_.get_executor(); }

boost::asio::any_io_executor Runtime::blocking_executor() { return blocking_.get_executor(); }

void Runtime::stop() {
  if (stopped_.exchange(true)) return;
  workers_.stop();
  blocking_.stop();
  // A pool thread cannot join itself; the owner's destructor joins later.
  if (workers_.get_executor().running_in_this_thread() ||
      blocking_.get_executor().running_in_this_thread()) {
    return;
  }
  workers_.join();
  blocking_.join();
}

}  // namespace ventalora::runtime
