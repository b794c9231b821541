#pragma once
// What a recording could not store (a full disk, a damaged database): each
// failure is logged where it happens; the page learns of it here, once per
// distinct error text of a recording, so a recording that is shown but not
// stored never goes unnoticed and a failing disk does not flood the page.
#include <cstddef>
#include <mutex>
#include <set>
#include <string>

#include "json/event_sink.h"

namespace ventalora::pipeline {

class StoreFailures {
 public:
  // Emits "recording-store-failed" the first time `error` is met while
  // recording `session_id`. Thread-safe.
  void report(const json::EventSinkPtr& events, const std::string& session_id, const std::string& error);

  // Errors told per recording; further distinct texts are not told.
  static constexpr std::size_t kMaxTold = 16;

 private:
  std::mutex mutex_;
  std::string session_id_;
  std::set<std::string, std::less<>> told_;
};

}  // namespace ventalora::pipeline
