/*
 * The worker stores its outcome under the mutex and posts deliver(), which finish() also calls
 * after joining; whichever comes first takes the outcome.
 */
#include "platform/setup_thread.h"

#include <QMetaObject>

namespace ventalora::platform {

SetupThread::SetupThread(app::SetupDeps deps, std::function<void(Outcome)> done) : done_(std::move(done)) {
  thread_ = std::thread([this, deps = std::move(deps)] {
    Outcome outcome = app::setup_app(deps);
    {
      std::lock_guard lock(mutex_);
      outcome_ = std::move(outcome);
    }
    QMetaObject::invokeMethod(&receiver_, [this] { deliver(); }, Qt::QueuedConnection);
  });
}

SetupThread::~SetupThread() {
  // Destroying a joinable std::thread would terminate the program.
  if (thread_.joinable()) thread_.join();
}

void SetupThread::finish() {
  if (thread_.joinable()) thread_.join();
  deliver();
}

void SetupThread::deliver() {
  std::optional<Outcome> outcome;
  {
    std::lock_guard lock(mutex_);
    if (delivered_ || !outcome_) return;
    delivered_ = true;
    outcome = std::move(outcome_);
  }
  // Runs after the lock is released, so the callback never holds mutex_.
  done_(std::move(*outcome));
}

}  // namespace ventalora::platform
