/*
 * Passes written payloads to the event sink and builds the metabolic mode record.
 */
#include "app/event_emit.h"

namespace ventalora::app {

void emit_json(EventSink* sink, std::string_view event, std::string payload_json) noexcept {
  if (sink == nullptr) return;
  try {
    // The name is copied inside the try because an exception leaving a noexcept function ends the
    // program.
    sink->emit(std::string(event), std::move(payload_json));
  } catch (...) {
    // Dropped: no event is repeated.
  }
}

std::optional<json::MetabolicMode> metabolic_mode_payload(std::optional<calc::MetabolicModel> model) {
  if (!model) return std::nullopt;
  const calc::ModelDescriptor d = calc::descriptor(*model);
  return json::MetabolicMode{d.id, d.label};
}

}  // namespace ventalora::app
