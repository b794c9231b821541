#pragma once
// Collects the lines one named logger writes. A scoped capture adds its sink
// when made and removes it when it goes away; a logger's sink list is not safe
// to change while another thread logs to it, so for loggers written from
// threads of their own use `LogCapture::lasting`, installed on first use
// (before those threads run) and never removed.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>
#include <spdlog/sinks/sink.h>

namespace ventalora::testing {

struct LogLine {
  spdlog::level::level_enum level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

class LogCapture {
 public:
  explicit LogCapture(std::string_view target);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The one capture of `target` that stays for the whole test program.
  static LogCapture& lasting(std::string_view target);

  void clear();
  std::vector<LogLine> lines() const;
  // The message texts alone.
  std::vector<std::string> texts() const;
  // Each line as "<level>: <message>", e.g. "info: [db] UUID migration complete".
  std::vector<std::string> leveled() const;
  std::size_t count(std::string_view text) const;
  // Waits until `text` has been logged at least `times` times.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout, std::size_t times = 1);

  void add(LogLine line);

 private:
  std::string target_;
  std::shared_ptr<spdlog::sinks::sink> sink_;
  mutable std::mutex mutex_;
  std::condition_variable added_;
  std::vector<LogLine> lines_;
};

}  // namespace ventalora::testing
