#pragma once
// Where events to the page go: the window's bridge in the program, a
// recorder in tests. Every producer (commands, pipeline tasks, demo sources,
// device forwarders) emits through this one contract. An emission that fails
// (window gone, shutting down) is dropped and the producer goes on.
#include <memory>
#include <string>
#include <string_view>

#include "json/writer.h"

namespace ventalora::json {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Thread-safe. Events of one producer arrive in the order emitted.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

using EventSinkPtr = std::shared_ptr<EventSink>;

// Hands an already written payload on; never throws. A null sink drops it.
void emit_json(EventSink* sink, std::string_view event, std::string payload_json) noexcept;

// Writes `payload` (a record, an optional record, or a text) and emits it.
template <class T>
void emit(const EventSinkPtr& sink, std::string_view event, const T& payload) noexcept {
  if (!sink) return;
  std::string text;
  try {
    text = to_text(payload);
  } catch (...) {
    return;  // only allocation can fail here
  }
  emit_json(sink.get(), event, std::move(text));
}

}  // namespace ventalora::json
