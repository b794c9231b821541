#pragma once
// Waiting for a task at most so long, on the clock seam: the task runs on its
// own, and when the time runs out first the waiter goes on without it and the
// task is aborted (its current wait, or its next co_await, throws). Whatever
// the task still ends with is handed to a follow-up, so what it did can be
// undone.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "runtime/channel.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"

namespace ventalora::runtime {

namespace detail {

template <class T>
struct TaskEnd {
  std::optional<T> value;    // the task's result
  std::exception_ptr error;  // or what escaped it
  bool timed_out = false;    // or neither: the time ran out
};

template <class T>
boost::asio::awaitable<void> report_end(boost::asio::awaitable<T> task, Sender<TaskEnd<T>> tx) {
  TaskEnd<T> end;
  try {
    end.value.emplace(co_await std::move(task));
  } catch (...) {
    end.error = std::current_exception();
  }
  (void)tx.try_send(std::move(end));
}

template <class T>
boost::asio::awaitable<void> report_time_out(std::shared_ptr<Clock> clock, Clock::Duration limit,
                                             Sender<TaskEnd<T>> tx) {
  co_await clock->sleep(limit);
  TaskEnd<T> end;
  end.timed_out = true;
  (void)tx.try_send(std::move(end));
}

template <class T>
boost::asio::awaitable<void> hand_on_late_end(Receiver<TaskEnd<T>> rx,
                                              std::function<boost::asio::awaitable<void>(std::optional<T>)> late) {
  std::optional<T> value;
  while (auto end = co_await rx.recv()) {
    if (end->timed_out) continue;
    value = std::move(end->value);  // none when it ended by an exception
    break;
  }
  co_await late(std::move(value));
}

}  // namespace detail

// Runs `task` on `executor` and waits for its result at most `limit` of
// `clock`'s time. An exception escaping the task is rethrown here. When the
// time runs out first: none; the task is aborted, and once it has ended,
// `late` runs (as a task of its own) with its result, none when it ended by
// an exception (an abort among them).
template <class T>
boost::asio::awaitable<std::optional<T>> within(boost::asio::any_io_executor executor,
                                                std::shared_ptr<Clock> clock, Clock::Duration limit,
                                                boost::asio::awaitable<T> task,
                                                std::function<boost::asio::awaitable<void>(std::optional<T>)> late) {
  auto [tx, rx] = channel<detail::TaskEnd<T>>(2);
  TaskHandle worker = spawn_abortable(executor, detail::report_end(std::move(task), tx));
  TaskHandle timer = spawn_abortable(executor, detail::report_time_out<T>(std::move(clock), limit, std::move(tx)));
  auto first = co_await rx.recv();
  timer.abort();
  if (first && !first->timed_out) {
    if (first->error) std::rethrow_exception(first->error);
    co_return std::move(first->value);
  }
  worker.abort();
  spawn(executor, detail::hand_on_late_end<T>(std::move(rx), std::move(late)));
  co_return std::nullopt;
}

}  // namespace ventalora::runtime
