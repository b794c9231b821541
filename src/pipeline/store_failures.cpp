#include "pipeline/store_failures.h"

#include "json/event_payloads.h"

namespace ventalora::pipeline {

void StoreFailures::report(const json::EventSinkPtr& events, const std::string& session_id,
                           const std::string& error) {
  {
    std::lock_guard lock(mutex_);
    if (session_id != session_id_) {
      session_id_ = session_id;
      told_.clear();
    }
    if (told_.size() >= kMaxTold || !told_.insert(error).second) return;
  }
  json::emit(events, json::events::kRecordingStoreFailed, json::RecordingStoreFailed{session_id, error});
}

}  // namespace ventalora::pipeline
