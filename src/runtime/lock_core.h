#pragma once
// The lock word and FIFO queue of waiters behind AsyncMutex. Not a template, so
// the bookkeeping lives in one place; AsyncMutex only adds the value and the
// awaitable front end.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include <boost/system/error_code.hpp>

namespace ventalora::runtime::detail {

class LockCore {
 public:
  // Called once per waiter: with no error when the waiter now owns the lock,
  // with operation_aborted when its wait was cancelled.
  using Wake = std::move_only_function<void(boost::system::error_code)>;

  LockCore() = default;
  LockCore(const LockCore&) = delete;
  LockCore& operator=(const LockCore&) = delete;

  // Takes the lock if it is free. Never waits.
  bool try_acquire();

  // A fresh waiter id, so a cancellation hook can be set up before queueing.
  std::uint64_t next_id();

  // Queues `wake` under `id` for the lock. The lock is handed to waiters in
  // arrival order: when it is a waiter's turn it already owns the lock and
  // its `wake` is run (outside the internal mutex). A free lock is taken at
  // once and `wake` runs before this returns.
  void acquire_or_enqueue(std::uint64_t id, Wake wake);

  // Withdraws a queued waiter; its `wake` gets operation_aborted. Does
  // nothing when the waiter was already given the lock.
  void cancel(std::uint64_t id);

  // Releases the lock, or hands it straight to the oldest waiter.
  void release();

  bool locked() const;
  std::size_t waiting() const;

 private:
  struct Waiter {
    std::uint64_t id;
    Wake wake;
  };
  mutable std::mutex mutex_;
  bool locked_ = false;
  std::uint64_t next_id_ = 1;  // guarded by mutex_
  std::deque<Waiter> waiters_;
};

}  // namespace ventalora::runtime::detail
