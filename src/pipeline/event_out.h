#pragma once
// Where the live tasks send their events: the window in the program, a
// recorder in tests. An emission that fails is dropped; the producer goes on.
#include <memory>
#include <string>
#include <string_view>

#include "json/writer.h"

namespace ventalora::pipeline {

class EventOut {
 public:
  virtual ~EventOut() = default;
  // Thread-safe. Events of one producer arrive in the order emitted.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

using EventOutPtr = std::shared_ptr<EventOut>;

// Hands an already written payload on; never throws. A null target drops it.
void emit_json(EventOut* out, std::string_view event, std::string payload_json) noexcept;

// Writes `payload` (a record, an optional record, or a text) and emits it.
template <class T>
void emit(const EventOutPtr& out, std::string_view event, const T& payload) noexcept {
  if (!out) return;
  std::string text;
  try {
    text = json::to_text(payload);
  } catch (...) {
    return;  // only allocation can fail here
  }
  emit_json(out.get(), event, std::move(text));
}

}  // namespace ventalora::pipeline
