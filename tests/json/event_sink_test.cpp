/*
 * Checks how typed payloads reach an event sink: each is written as JSON and handed over under its
 * event name, in call order. A sink that throws, or none at all, must not disturb the caller. A
 * recording sink stands in for the window.
 */
#include "json/event_sink.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "json/event_payloads.h"

namespace {

using namespace ventalora;
using namespace ventalora::json;

class ListSink : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    if (fail) throw std::runtime_error("window gone");
    // The event name is only a view, so it is copied to outlive the call. A failing emit throws
    // before this and records nothing.
    events.emplace_back(std::string(event), std::move(payload_json));
  }
  bool fail = false;
  std::vector<std::pair<std::string, std::string>> events;
};

TEST(EventSink, WritesEachPayloadOnceInOrder) {
  auto sink = std::make_shared<ListSink>();
  // Both pointers own one sink: `out` is what the code under test takes, `sink` gives access to
  // the list.
  const EventSinkPtr out = sink;
  json::emit(out, events::kMetabolicMode, std::optional<MetabolicMode>{});
  json::emit(out, events::kDeviceDisconnected, std::string_view("spiro"));
  json::emit(out, events::kSpiroBattery, BatteryLevel{87});
  json::emit(out, events::kHrData, HrData{61, std::nullopt, {}});
  const std::vector<std::pair<std::string, std::string>> expected{
      {"metabolic-mode", "null"},
      {"device-disconnected", R"("spiro")"},
      {"spiro-battery", R"({"level":87})"},
      {"hr-data", R"({"heartRateBpm":61,"contactDetected":null,"rrIntervalsMs":[]})"},
  };
  EXPECT_EQ(sink->events, expected);
}

TEST(EventSink, AFailingOrMissingSinkIsIgnored) {
  auto sink = std::make_shared<ListSink>();
  const EventSinkPtr out = sink;
  sink->fail = true;
  EXPECT_NO_THROW(json::emit(out, events::kPowerData, PowerData{-5, std::nullopt, std::nullopt}));
  EXPECT_NO_THROW(json::emit(EventSinkPtr{}, events::kPowerData, PowerData{}));
  EXPECT_NO_THROW(emit_json(nullptr, events::kPowerData, "{}"));
  // The same sink works again after a failure; one throw does not switch it off.
  sink->fail = false;
  json::emit(out, events::kPowerData, PowerData{-5, std::nullopt, std::nullopt});
  // ASSERT, since the next line reads element 0. A count of 1 also shows that the failed event was
  // not kept and sent later.
  ASSERT_EQ(sink->events.size(), 1u);
  EXPECT_EQ(sink->events[0].second, R"({"powerWatts":-5,"cadenceRpm":null,"pedalBalancePct":null})");
}

}  // namespace
