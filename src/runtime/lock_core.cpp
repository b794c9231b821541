#include "runtime/lock_core.h"

#include <utility>

namespace ventalora::runtime::detail {

bool LockCore::try_acquire() {
  std::lock_guard lock(mutex_);
  if (locked_) return false;
  locked_ = true;
  return true;
}

void LockCore::acquire_or_enqueue(Wake wake) {
  {
    std::lock_guard lock(mutex_);
    if (locked_) {
      waiters_.push_back(std::move(wake));
      return;
    }
    locked_ = true;
  }
  wake();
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
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next();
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
