#pragma once
// A mutex for coroutines that guards one value. lock() is awaited, never spun;
// waiters are served first come, first served; a Guard may be held across
// co_await. Works from any executor or thread; lock_blocking() is for plain
// threads (main thread, tests) and must never be called on a runtime worker.
//
// A lock() wait can be cancelled through the awaiting coroutine's
// cancellation slot (for example by `||` with a timeout): it then throws
// boost::system::system_error(operation_aborted) and does not own the lock.
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "runtime/completion.h"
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
      if (owner_) std::exchange(owner_, nullptr)->core_->release();
    }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* owner) : owner_(owner) {}
    AsyncMutex* owner_;
  };

  explicit AsyncMutex(T value = T{})
      : core_(std::make_shared<detail::LockCore>()), value_(std::move(value)) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  boost::asio::awaitable<Guard> lock() {
    if (core_->try_acquire()) co_return Guard(this);
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&,
                                         void(boost::system::error_code)>(
        // Only trivially copyable captures: g++ 12 destroys a lambda written
        // inside a co_await expression twice, which owning captures do not survive.
        [this](auto handler) {
          auto slot = boost::asio::get_associated_cancellation_slot(handler);
          // The cancellation hook goes in before the waiter is queued: once
          // queued, this coroutine may be resumed on another thread at once.
          auto id = core_->next_id();
          detail::on_cancel(slot, core_, id,
                            [](detail::LockCore& c, std::uint64_t waiter) { c.cancel(waiter); });
          // The lock may have been freed since the fast path: then the
          // handler is posted at once.
          core_->acquire_or_enqueue(id, detail::post_later(std::move(handler)));
        },
        boost::asio::use_awaitable);
    co_return Guard(this);
  }

  std::optional<Guard> try_lock() {
    if (core_->try_acquire()) return Guard(this);
    return std::nullopt;
  }

  Guard lock_blocking() {
    if (core_->try_acquire()) return Guard(this);
    auto granted = std::make_shared<std::promise<void>>();
    auto ready = granted->get_future();
    core_->acquire_or_enqueue(core_->next_id(),
                              [granted](boost::system::error_code) { granted->set_value(); });
    ready.wait();
    return Guard(this);
  }

 private:
  std::shared_ptr<detail::LockCore> core_;
  T value_;
};

// A value shared between tasks behind its own async mutex.
template <class T>
using Shared = std::shared_ptr<AsyncMutex<T>>;

template <class T>
Shared<T> make_shared_cell(T value = T{}) {
  return std::make_shared<AsyncMutex<T>>(std::move(value));
}

}  // namespace ventalora::runtime
