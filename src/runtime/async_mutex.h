#pragma once
// A mutex for coroutines that guards one value. lock() is awaited, never spun;
// waiters are served first come, first served; a Guard may be held across
// co_await. Works from any executor or thread; lock_blocking() is for plain
// threads (main thread, tests) and must never be called on a runtime worker.
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "runtime/lock_core.h"

namespace ventalora::runtime {

template <class T>
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        owner_ = std::exchange(other.owner_, nullptr);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { unlock(); }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

    // Releases early; the guard is empty afterwards.
    void unlock() {
      if (owner_) std::exchange(owner_, nullptr)->core_.release();
    }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* owner) : owner_(owner) {}
    AsyncMutex* owner_;
  };

  explicit AsyncMutex(T value = T{}) : value_(std::move(value)) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  boost::asio::awaitable<Guard> lock() {
    if (core_.try_acquire()) co_return Guard(this);
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
        [this](auto handler) {
          auto ex = boost::asio::get_associated_executor(handler);
          // The waiter resumes on its own executor, never inside release().
          auto wake = [h = std::move(handler), ex]() mutable {
            boost::asio::post(ex, std::move(h));
          };
          // The lock may have been freed since the fast path: then this
          // posts at once.
          core_.acquire_or_enqueue(std::move(wake));
        },
        boost::asio::use_awaitable);
    co_return Guard(this);
  }

  std::optional<Guard> try_lock() {
    if (core_.try_acquire()) return Guard(this);
    return std::nullopt;
  }

  Guard lock_blocking() {
    if (core_.try_acquire()) return Guard(this);
    auto granted = std::make_shared<std::promise<void>>();
    auto ready = granted->get_future();
    core_.acquire_or_enqueue([granted] { granted->set_value(); });
    ready.wait();
    return Guard(this);
  }

 private:
  detail::LockCore core_;
  T value_;
};

}  // namespace ventalora::runtime
