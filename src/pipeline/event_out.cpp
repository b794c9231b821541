#include "pipeline/event_out.h"

namespace ventalora::pipeline {

void emit_json(EventOut* out, std::string_view event, std::string payload_json) noexcept {
  if (out == nullptr) return;
  try {
    out->emit(event, std::move(payload_json));
  } catch (...) {
    // Dropped: no event is repeated.
  }
}

}  // namespace ventalora::pipeline
