/*
 * Copies what a logger writes into memory so that tests can query it or block until it appears. A
 * sink attached to the logger passes each message to add(), which stores it under the capture's
 * mutex and wakes waiters. The queries take the same mutex and return copies or counts, so they
 * may run while other threads log.
 */
#include "support/log_capture.h"

#include <algorithm>
#include <map>

#include <spdlog/sinks/base_sink.h>

#include "log/log.h"

namespace ventalora::testing {

namespace {
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit CaptureSink(LogCapture& capture) : capture_(capture) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // The payload is a view into the logger's buffer, so the text is copied to outlive this call.
    capture_.add({msg.level, std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

 private:
  LogCapture& capture_;
};
}  // namespace

LogCapture::LogCapture(std::string_view target)
    : target_(target), sink_(std::make_shared<CaptureSink>(*this)) {
  log::get(target_)->sinks().push_back(sink_);
}

// Compares sink pointers, so another capture of the same target keeps its own sink.
LogCapture::~LogCapture() { std::erase(log::get(target_)->sinks(), sink_); }

LogCapture& LogCapture::lasting(std::string_view target) {
  static std::mutex mutex;
  // Never deleted, so no destructor runs at exit and the sinks' references to their captures stay
  // valid for threads still logging.
  static auto* captures = new std::map<std::string, LogCapture*, std::less<>>();
  std::lock_guard lock(mutex);
  auto found = captures->find(target);
  if (found == captures->end()) found = captures->emplace(std::string(target), new LogCapture(target)).first;
  return *found->second;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const auto& line : lines_) texts.push_back(line.text);
  return texts;
}

std::vector<std::string> LogCapture::leveled() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& line : lines_) {
    const auto level = spdlog::level::to_string_view(line.level);
    out.push_back(std::string(level.data(), level.size()) + ": " + line.text);
  }
  return out;
}

std::size_t LogCapture::count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& line) { return line.text == text; }));
}

// Matches whole texts at any level and counts lines already stored: with times = 2 and one match
// held, one more suffices. Returns false on timeout.
bool LogCapture::wait_for(std::string_view text, std::chrono::milliseconds timeout, std::size_t times) {
  std::unique_lock lock(mutex_);
  return added_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& line) {
             return line.text == text;
           })) >= times;
  });
}

void LogCapture::add(LogLine line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  added_.notify_all();
}

}  // namespace ventalora::testing
