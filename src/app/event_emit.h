#pragma once
// Emitting live events to the page. The payload is written at the call; an
// emission that fails (window gone, shutting down) is dropped and the
// producer goes on.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "calc/metabolic_model.h"
#include "json/event_payloads.h"
#include "json/writer.h"

namespace ventalora::app {

// Hands an already written payload to the sink; never throws.
void emit_json(EventSink* sink, std::string_view event, std::string payload_json) noexcept;

// Writes `payload` (a record, an optional record, or a text) and emits it.
template <class T>
void emit_event(EventSink* sink, std::string_view event, const T& payload) noexcept {
  std::string text;
  try {
    text = json::to_text(payload);
  } catch (...) {
    return;  // only allocation can fail here
  }
  emit_json(sink, event, std::move(text));
}

template <class T>
void emit_event(const std::shared_ptr<EventSink>& sink, std::string_view event, const T& payload) noexcept {
  emit_event(sink.get(), event, payload);
}

// The "metabolic-mode" payload of a model; empty (null) when none is in force.
std::optional<json::MetabolicMode> metabolic_mode_payload(std::optional<calc::MetabolicModel> model);

}  // namespace ventalora::app
