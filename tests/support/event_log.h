#pragma once
// Events as a test's event target received them, in arrival order, safe to
// read from the test's thread while the runtime's threads add to them.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ventalora::testing {

struct Event {
  std::string name;
  std::string payload;
  friend bool operator==(const Event&, const Event&) = default;
};

class EventLog {
 public:
  using Event = testing::Event;

  void add(std::string name, std::string payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::move(name), std::move(payload)});
    changed_.notify_all();
  }

  std::vector<Event> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::vector<Event> named(std::string_view name) const {
    std::vector<Event> out;
    for (auto& e : all()) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }

  std::size_t count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& e : all()) n += e.name == name;
    return n;
  }

  // Waits until `count` events named `name` arrived (a guard against a hang,
  // not a timing assertion); true when they did.
  bool wait_for(std::string_view name, std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      std::size_t n = 0;
      for (const auto& e : events_) n += e.name == name;
      return n >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

}  // namespace ventalora::testing
