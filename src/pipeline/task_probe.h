#pragma once
// Lets others learn when a channel-draining task has handled everything that
// was buffered for it, without ever taking an item from its channel.
//
// The task runs on the probe's strand and marks itself idle just before it
// waits on an empty channel and busy as soon as it resumes. A drain request
// is checked on the same strand: an item handed to the waiting task is
// resumed on the strand before the check runs, so "idle" at the check means
// every item sent before the request has been handled.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>

namespace ventalora::pipeline {

class TaskProbe : public std::enable_shared_from_this<TaskProbe> {
 public:
  using Strand = boost::asio::strand<boost::asio::any_io_executor>;

  explicit TaskProbe(Strand strand) : strand_(std::move(strand)) {}

  const Strand& strand() const { return strand_; }

  // ---- called by the task, on its strand
  // About to wait on an empty channel: runs the flush hook and completes the
  // drain requests waiting for this moment.
  void idle();
  // Resumed with an item (or the end of its channel).
  void busy();
  // The task is over; completes every waiting request, now and later.
  void ended();
  // Run before drain requests complete, while the task lives (a consumer
  // that holds a partial batch stores it here).
  void set_flush(std::function<void()> flush);

  // ---- from anywhere
  // `done` runs on the task's strand once the task has handled every item
  // buffered for it now, or at once when it has ended.
  void when_drained(std::move_only_function<void()> done);
  bool has_ended() const { return ended_flag_.load(); }

 private:
  void check(std::move_only_function<void()> done);
  void complete_waiting();

  Strand strand_;
  // Only touched on the strand.
  bool idle_ = false;
  bool ended_ = false;
  std::function<void()> flush_;
  std::vector<std::move_only_function<void()>> waiting_;
  std::atomic<bool> ended_flag_{false};
};

}  // namespace ventalora::pipeline
