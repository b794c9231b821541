#pragma once
// The process's async runtime: a multi-threaded pool running coroutine tasks
// and a second pool for work that blocks on purpose (ANT+ search and connect).
#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <memory>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

namespace ventalora::runtime {

namespace detail {
// Logs an exception that escaped a detached task (target "ventalora_lib").
void log_task_failure(std::exception_ptr error) noexcept;
// The same, except that the operation_aborted of an aborted task is quiet.
void log_aborted_task_failure(std::exception_ptr error) noexcept;

struct AbortState {
  explicit AbortState(boost::asio::any_io_executor executor) : strand(std::move(executor)) {}
  boost::asio::strand<boost::asio::any_io_executor> strand;
  boost::asio::cancellation_signal signal;  // only touched on `strand`
  std::atomic<bool> finished{false};
};
}  // namespace detail

class TaskHandle;
template <class F>
TaskHandle spawn_abortable(const boost::asio::any_io_executor& executor, F&& task);

// A task started with spawn_abortable. Dropping the handle neither
// aborts nor detaches anything: the task runs on.
class TaskHandle {
 public:
  TaskHandle() = default;

  // Asks the task to end: the wait it is in, or its next co_await, throws
  // boost::system::system_error(operation_aborted), which unwinds the task
  // (destructors run, channels it holds close). Safe from any thread;
  // repeating it does nothing more.
  void abort() const;
  // True once the task has ended, by finishing, failing or being aborted.
  bool is_finished() const;

 private:
  template <class F>
  friend TaskHandle spawn_abortable(const boost::asio::any_io_executor& executor, F&& task);
  explicit TaskHandle(std::shared_ptr<detail::AbortState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::AbortState> state_;
};

// Starts a detached task on a strand of `executor`: an awaitable or a
// callable returning one. An exception escaping the task is logged, not
// rethrown. The strand keeps the task's own steps from running at the same
// time on two threads of the pool: the branches of a race (`a || b`) run as
// tasks of their own, and the cancellation the winner sends the loser must
// not meet the loser's completion on another thread.
template <class Executor, class F>
void spawn(const Executor& executor, F&& task) {
  boost::asio::co_spawn(boost::asio::make_strand(executor), std::forward<F>(task),
                        [](std::exception_ptr error, auto&&...) {
                          if (error) detail::log_task_failure(error);
                        });
}

// Starts a detached task on a strand of `executor` that can be aborted
// through the handle (an abort never races the task's steps). An exception
// escaping the task is logged, not rethrown; an abort is quiet.
template <class F>
TaskHandle spawn_abortable(const boost::asio::any_io_executor& executor, F&& task) {
  auto state = std::make_shared<detail::AbortState>(executor);
  auto done = [state](std::exception_ptr error, auto&&...) {
    state->finished.store(true);
    if (error) detail::log_aborted_task_failure(error);
  };
  boost::asio::co_spawn(state->strand, std::forward<F>(task),
                        boost::asio::bind_cancellation_slot(state->signal.slot(), std::move(done)));
  return TaskHandle(state);
}

class Runtime {
 public:
  // worker_threads 0: the hardware concurrency, at least 2.
  explicit Runtime(std::size_t worker_threads = 0, std::size_t blocking_threads = 4);
  ~Runtime();  // stops and joins both pools
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::any_io_executor executor();           // for co_spawn of tasks
  boost::asio::any_io_executor blocking_executor();  // for work that blocks on purpose

  // Starts a detached task on executor(): either an awaitable or a callable
  // returning one. An exception escaping the task is logged, not rethrown.
  template <class F>
  void spawn(F&& task);

  // Like spawn(), and the task can be aborted through the handle. The task
  // runs on a strand of executor() (so an abort never races its steps).
  template <class F>
  TaskHandle spawn_abortable(F&& task) {
    return runtime::spawn_abortable(executor(), std::forward<F>(task));
  }

  // Stops both pools; queued and suspended tasks are abandoned. Idempotent.
  // Called from one of the pools' own threads it stops without joining.
  void stop();

 private:
  boost::asio::thread_pool workers_;
  boost::asio::thread_pool blocking_;
  std::atomic<bool> stopped_{false};
};

template <class F>
void Runtime::spawn(F&& task) {
  runtime::spawn(executor(), std::forward<F>(task));
}

// Starts `task` on a strand of `executor` (as spawn() does) and returns the
// future of its value or exception. For the main thread and tests.
template <class T, class Executor>
std::future<T> spawn_future(const Executor& executor, boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(boost::asio::make_strand(executor), std::move(task), boost::asio::use_future);
}

// Runs `task` as spawn_future() does and blocks the calling thread until it
// finishes, returning its value or rethrowing its exception. Never call it on
// a thread of the pool that runs `task`.
template <class T, class Executor>
T block_on(const Executor& executor, boost::asio::awaitable<T> task) {
  return spawn_future(executor, std::move(task)).get();
}

}  // namespace ventalora::runtime
