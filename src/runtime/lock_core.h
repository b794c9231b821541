#pragma once
// The lock word and FIFO queue of waiters behind AsyncMutex. Not a template, so
// the bookkeeping lives in one place; AsyncMutex only adds the value and the
// awaitable front end.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace ventalora::runtime::detail {

class LockCore {
 public:
  using Wake = std::move_only_function<void()>;

  LockCore() = default;
  LockCore(const LockCore&) = delete;
  LockCore& operator=(const LockCore&) = delete;

  // Takes the lock if it is free. Never waits.
  bool try_acquire();

  // Queues `wake` for the lock. The lock is handed to waiters in arrival
  // order: when it is a waiter's turn it already owns the lock and its `wake`
  // is run (outside the internal mutex) to resume it. A free lock is taken at
  // once and `wake` runs before this returns.
  void acquire_or_enqueue(Wake wake);

  // Releases the lock, or hands it straight to the oldest waiter.
  void release();

  bool locked() const;
  std::size_t waiting() const;

 private:
  mutable std::mutex mutex_;
  bool locked_ = false;
  std::deque<Wake> waiters_;
};

}  // namespace ventalora::runtime::detail
