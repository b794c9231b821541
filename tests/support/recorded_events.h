#pragma once
// An event sink that keeps every event in arrival order.
#include <string>
#include <string_view>

#include "json/event_sink.h"
#include "support/event_log.h"

namespace ventalora::testing {

class RecordedEvents final : public json::EventSink, public EventLog {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    add(std::string(event), std::move(payload_json));
  }
};

}  // namespace ventalora::testing

namespace ventalora::test {
using Event = ventalora::testing::Event;
using ventalora::testing::RecordedEvents;
}  // namespace ventalora::test
