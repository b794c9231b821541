#pragma once
// What a recording could not store (a full disk, a damaged database): each
// failure is logged where it happens; the page learns of it here, once per
// distinct error text of a recording, so a recording that is shown but not
// stored never goes unnoticed and a failing disk does not flood the page.
// The page also learns when storing works again, so it shows the failure
// for as long as it lasts.
#include <cstddef>
#include <mutex>
#include <set>
#include <string>

#include "json/event_sink.h"

namespace ventalora::pipeline {

// What a store writes; each recovers on its own (a damaged raw-sample table
// does not stop the breaths from being stored).
enum class StoreKind { readings, raw_samples, analyser_events };

class StoreFailures {
 public:
  // Emits "recording-store-failed" the first time `error` is met while
  // recording `session_id` (the first time again after a recovery).
  // Thread-safe.
  void report(const json::EventSinkPtr& events, const std::string& session_id, const std::string& error,
              StoreKind kind = StoreKind::readings);

  // A store of `kind` for `session_id` worked. When that ends the last
  // failing kind of the recording, emits "recording-store-recovered" once.
  // Cheap when nothing failed. Thread-safe.
  void stored(const json::EventSinkPtr& events, const std::string& session_id, StoreKind kind = StoreKind::readings);

  // Errors told per outage of a recording; further distinct texts are not told.
  static constexpr std::size_t kMaxTold = 16;

 private:
  void follow(const std::string& session_id);

  std::mutex mutex_;
  std::string session_id_;
  std::set<std::string, std::less<>> told_;
  std::set<StoreKind> failing_;
};

}  // namespace ventalora::pipeline
