/*
 * Keeps a lock flag and a queue of waiting callbacks behind one mutex. A waiter leaves the queue
 * through release(), which gives it the lock, or through cancel(), which reports
 * operation_aborted. Both remove it under the mutex, so its callback runs once. Callbacks run
 * after the mutex is dropped, so they may call back into this object.
 */
#include "runtime/lock_core.h"

#include <boost/asio/error.hpp>
#include <utility>

namespace ventalora::runtime::detail {

bool LockCore::try_acquire() {
  std::lock_guard lock(mutex_);
  if (locked_) return false;
  locked_ = true;
  return true;
}

std::uint64_t LockCore::next_id() {
  std::lock_guard lock(mutex_);
  return next_id_++;
}

void LockCore::acquire_or_enqueue(std::uint64_t id, Wake wake) {
  {
    std::lock_guard lock(mutex_);
    if (locked_) {
      waiters_.push_back({id, std::move(wake)});
      return;
    }
    locked_ = true;
  }
  wake({});
}

void LockCore::cancel(std::uint64_t id) {
  Wake withdrawn;
  {
    std::lock_guard lock(mutex_);
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
      if (it->id == id) {
        withdrawn = std::move(it->wake);
        waiters_.erase(it);
        break;
      }
    }
  }
  // Empty when no queued waiter has this id, for instance because release() already took it.
  if (withdrawn) withdrawn(boost::asio::error::operation_aborted);
}

void LockCore::release() {
  Wake next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // Ownership passes directly to the next waiter: locked_ stays true, so a
    // newcomer cannot barge in ahead of the queue.
    next = std::move(waiters_.front().wake);
    waiters_.pop_front();
  }
  next({});
}

bool LockCore::locked() const {
  std::lock_guard lock(mutex_);
  return locked_;
}

std::size_t LockCore::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

}  // namespace ventalora::runtime::detail
