#pragma once
// The Bluetooth event log: the last 500 lines of what happened on the power
// and trainer path (sources chosen, notifications, trainer answers), kept in
// memory beside the process log for the log export. Each line is
// "[HH:MM:SS.mmm] message" in local wall-clock time. Shared by the manager
// and the stream tasks; a push or a copy holds its mutex only briefly.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/clock.h"

namespace ventalora::ble {

class BleEventLog {
 public:
  static constexpr std::size_t kCapacity = 500;

  // The storage of all 500 lines is taken here, once.
  explicit BleEventLog(std::shared_ptr<runtime::Clock> clock);

  // Appends "[{time}] {message}"; the oldest line goes once 500 are held.
  void push(std::string message);

  // A copy of the lines, oldest first.
  std::vector<std::string> lines() const;
  std::size_t size() const;

 private:
  std::shared_ptr<runtime::Clock> clock_;
  mutable std::mutex mutex_;
  std::vector<std::string> ring_;  // kCapacity slots
  std::size_t first_ = 0;          // the oldest line's slot
  std::size_t count_ = 0;
};

using SharedEventLog = std::shared_ptr<BleEventLog>;

// "HH:MM:SS.mmm" of `t` in the process's local time zone.
std::string local_time_of_day(runtime::Clock::UtcTime t);

}  // namespace ventalora::ble
