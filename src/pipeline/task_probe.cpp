/*
 * Completes drain requests when a task runs out of items. Requests are posted to the task's strand
 * and either finish at once or wait for the next idle() or ended().
 */
#include "pipeline/task_probe.h"

#include <boost/asio/post.hpp>

namespace ventalora::pipeline {

void TaskProbe::idle() {
  idle_ = true;
  if (!waiting_.empty()) complete_waiting();
}

void TaskProbe::busy() { idle_ = false; }

void TaskProbe::ended() {
  ended_ = true;
  idle_ = false;
  flush_ = nullptr;
  ended_flag_.store(true);
  // Moving the list out first keeps the loop intact if a callback changes waiting_.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& done : waiting) done();
}

void TaskProbe::set_flush(std::function<void()> flush) { flush_ = std::move(flush); }

void TaskProbe::when_drained(std::move_only_function<void()> done) {
  boost::asio::post(strand_, [self = shared_from_this(), done = std::move(done)]() mutable {
    self->check(std::move(done));
  });
}

void TaskProbe::check(std::move_only_function<void()> done) {
  if (ended_) {
    done();
    return;
  }
  waiting_.push_back(std::move(done));
  if (idle_) complete_waiting();
}

void TaskProbe::complete_waiting() {
  // Runs first, so that a completed request finds the partial batch already handled.
  if (flush_) flush_();
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& done : waiting) done();
}

}  // namespace ventalora::pipeline
