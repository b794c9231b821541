/*
 * Remembers, under one mutex, which kinds of store are failing and which error texts were told for
 * the current session. Events go out after the lock is released.
 */
#include "pipeline/store_failures.h"

#include "json/event_payloads.h"

namespace ventalora::pipeline {

// The caller holds mutex_. A new session starts with nothing told or failing.
void StoreFailures::follow(const std::string& session_id) {
  if (session_id == session_id_) return;
  session_id_ = session_id;
  told_.clear();
  failing_.clear();
}

void StoreFailures::report(const json::EventSinkPtr& events, const std::string& session_id,
                           const std::string& error, StoreKind kind) {
  {
    std::lock_guard lock(mutex_);
    follow(session_id);
    failing_.insert(kind);
    // The kind is already marked failing, so recovery is still announced when the text is a repeat
    // or over the limit.
    if (told_.size() >= kMaxTold || !told_.insert(error).second) return;
  }
  json::emit(events, json::events::kRecordingStoreFailed, json::RecordingStoreFailed{session_id, error});
}

void StoreFailures::stored(const json::EventSinkPtr& events, const std::string& session_id, StoreKind kind) {
  {
    std::lock_guard lock(mutex_);
    if (session_id != session_id_ || failing_.erase(kind) == 0 || !failing_.empty()) return;
    // A later outage is told from its first error again.
    told_.clear();
  }
  json::emit(events, json::events::kRecordingStoreRecovered, json::RecordingStoreRecovered{session_id});
}

}  // namespace ventalora::pipeline
