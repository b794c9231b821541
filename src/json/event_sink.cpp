#include "json/event_sink.h"

namespace ventalora::json {

void emit_json(EventSink* sink, std::string_view event, std::string payload_json) noexcept {
  if (sink == nullptr) return;
  try {
    sink->emit(event, std::move(payload_json));
  } catch (...) {
    // Dropped: no event is repeated.
  }
}

}  // namespace ventalora::json
