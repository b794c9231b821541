#pragma once
// An event target that keeps every event in arrival order.
#include <string>
#include <string_view>

#include "pipeline/event_out.h"
#include "support/event_log.h"

namespace ventalora::test {

using Event = ventalora::testing::Event;

class RecordedEvents final : public pipeline::EventOut, public ventalora::testing::EventLog {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    add(std::string(event), std::move(payload_json));
  }
};

}  // namespace ventalora::test
