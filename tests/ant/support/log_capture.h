#pragma once
// Captures the lines of the ANT manager's logger, for tests that check what the
// manager and its I/O thread log. Installed on first use; call that before any
// I/O thread runs (the logger's sink list is not safe to change while it logs).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>

namespace ventalora::ant::testing {

struct LogLine {
  spdlog::level::level_enum level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

class LogCapture {
 public:
  static LogCapture& instance();

  void clear();
  std::vector<LogLine> lines() const;
  std::vector<std::string> texts() const;
  std::size_t count(std::string_view text) const;
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout, std::size_t times = 1);

  void add(LogLine line);

 private:
  LogCapture() = default;
  mutable std::mutex mutex_;
  std::condition_variable added_;
  std::vector<LogLine> lines_;
};

}  // namespace ventalora::ant::testing
