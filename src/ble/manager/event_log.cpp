/*
 * Keeps the newest lines in a ring of fixed size, where `first_` marks the oldest line and
 * `count_` how many slots are filled. Pushing and reading take the same mutex.
 */
#include "ble/manager/event_log.h"

#include <chrono>
#include <ctime>
#include <utility>

#include <fmt/format.h>

namespace ventalora::ble {

std::string local_time_of_day(runtime::Clock::UtcTime t) {
  using namespace std::chrono;
  const auto since = duration_cast<milliseconds>(t.time_since_epoch());
  // Rounds down rather than toward zero, so the milliseconds stay within 0 to 999 even before
  // 1970: -1 ms splits into -1 s and 999 ms.
  auto whole = floor<seconds>(since);
  const auto ms = (since - whole).count();
  const std::time_t secs = static_cast<std::time_t>(whole.count());
  std::tm local{};
  localtime_r(&secs, &local);
  return fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec, ms);
}

BleEventLog::BleEventLog(std::shared_ptr<runtime::Clock> clock) : clock_(std::move(clock)), ring_(kCapacity) {}

void BleEventLog::push(std::string message) {
  std::string line = fmt::format("[{}] {}", local_time_of_day(clock_->utc_now()), message);
  std::lock_guard lock(mutex_);
  if (count_ < kCapacity) {
    ring_[(first_ + count_) % kCapacity] = std::move(line);
    ++count_;
  } else {
    // When full, the oldest slot is overwritten and the start moves on: with `first_` at 499 it
    // wraps to 0.
    ring_[first_] = std::move(line);
    first_ = (first_ + 1) % kCapacity;
  }
}

std::vector<std::string> BleEventLog::lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) out.push_back(ring_[(first_ + i) % kCapacity]);
  return out;
}

std::size_t BleEventLog::size() const {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace ventalora::ble
