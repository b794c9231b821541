#pragma once
// The thread every Qt Bluetooth object of the program lives on, and the one
// way the async runtime reaches it: run_on() posts a step to that thread and
// the awaiting task resumes on its own executor once the step (or a Qt signal
// it waits for) calls `done`. Nothing ever waits on a Qt thread for the
// runtime, and Qt's own short D-Bus round trips never stall the window.
//
// The thread starts on first use, so nothing of Qt Bluetooth is created while
// the program starts.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <QObject>
#include <QThread>
#include <QTimer>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ventalora::ble::qt {

class BleThread {
 public:
  BleThread() = default;
  ~BleThread();  // ends the thread's event loop; waits at most a second
  BleThread(const BleThread&) = delete;
  BleThread& operator=(const BleThread&) = delete;

  // The object whose thread runs the steps; starts the thread on first use.
  QObject* home();

 private:
  std::once_flag started_;
  QThread* thread_ = nullptr;
  QObject* home_ = nullptr;
};

// Completes an awaited step once: later calls (a signal after its time-out,
// say) do nothing. Copies share the one completion. Safe from any thread.
template <class T>
class Done {
 public:
  explicit Done(std::function<void(T)> resume) : state_(std::make_shared<State>(std::move(resume))) {}
  void operator()(T value) const {
    std::function<void(T)> resume;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->resume) return;
      resume = std::move(state_->resume);
      state_->resume = nullptr;
    }
    resume(std::move(value));
  }
  bool done() const {
    std::lock_guard lock(state_->mutex);
    return !state_->resume;
  }

 private:
  struct State {
    explicit State(std::function<void(T)> r) : resume(std::move(r)) {}
    std::mutex mutex;
    std::function<void(T)> resume;
  };
  std::shared_ptr<State> state_;
};

// Runs `step(done)` on `home`'s thread and resumes with what `done` is given.
// When `limit` passes first, resumes with `on_timeout()` instead.
template <class T, class Step, class Timeout>
boost::asio::awaitable<T> run_on(QObject* home, std::chrono::milliseconds limit, Step step, Timeout on_timeout) {
  auto initiate = [home, limit, step = std::move(step), on_timeout = std::move(on_timeout)](auto handler) mutable {
    auto executor = boost::asio::get_associated_executor(handler);
    auto held = std::make_shared<decltype(handler)>(std::move(handler));
    Done<T> done([executor, held](T value) {
      boost::asio::post(executor, [held, value = std::move(value)]() mutable { std::move (*held)(std::move(value)); });
    });
    QMetaObject::invokeMethod(
        home,
        [home, limit, done, step = std::move(step), on_timeout = std::move(on_timeout)]() mutable {
          QTimer::singleShot(limit, home, [done, on_timeout]() { done(on_timeout()); });
          step(done);
        },
        Qt::QueuedConnection);
  };
  co_return co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(T)>(
      initiate, boost::asio::use_awaitable);
}

}  // namespace ventalora::ble::qt
