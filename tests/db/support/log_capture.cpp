/*
 * Hooks a ring buffer sink into the shared store logger on construction and takes it out again on
 * destruction, so a test sees only messages logged in between.
 */
#include "db/support/log_capture.h"

#include <algorithm>

#include "log/log.h"

namespace ventalora::db::testing {

LogCapture::LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
  sink_->set_pattern("%l: %v");
  log::get(log::kStore)->sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
  auto& sinks = log::get(log::kStore)->sinks();
  // Removes this object's own sink by pointer, leaving other sinks attached.
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<std::string> LogCapture::lines() const {
  auto out = sink_->last_formatted();
  for (auto& line : out) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  }
  return out;
}

}  // namespace ventalora::db::testing
