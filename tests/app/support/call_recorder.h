#pragma once
// Records the answers of calls for dispatcher tests.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/dispatch/responder.h"

namespace ventalora::test {

struct Answer {
  bool ok;
  std::string text;
};

class CallRecorder {
 public:
  app::Responder responder() {
    return [this](bool ok, std::string text) {
      std::lock_guard lock(mutex_);
      answers_.push_back({ok, std::move(text)});
      changed_.notify_all();
    };
  }

  // Waits until `count` answers arrived (a generous guard against a hang,
  // not a timing assertion) and returns all answers so far.
  std::vector<Answer> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return answers_.size() >= count; });
    return answers_;
  }

  std::vector<Answer> answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

}  // namespace ventalora::test
