/*
 * Checks how typed events become JSON text and reach a sink. emit_event takes the sink, an event
 * and its payload, and the recording sink keeps each name and text in the order of arrival, so the
 * tests can compare the whole sequence. A sink that throws or is null must not disturb the caller,
 * and the metabolic mode payload must agree with the model's descriptor.
 */
#include "app/event_emit.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace ventalora;
using namespace ventalora::app;

class RecordingSink : public EventSink {
 public:
  void emit(std::string event, std::string payload_json) override {
    // Throws before recording, so a failed emit leaves no entry behind.
    if (fail) throw std::runtime_error("window gone");
    events.emplace_back(std::move(event), std::move(payload_json));
  }
  bool fail = false;
  std::vector<std::pair<std::string, std::string>> events;
};

TEST(EmitEvent, WritesThePayloadOnceInOrder) {
  auto sink = std::make_shared<RecordingSink>();
  // Without a model the payload is an empty optional, which is written as null; the event is still
  // sent.
  emit_event(sink, json::events::kMetabolicMode, metabolic_mode_payload(std::nullopt));
  emit_event(sink, json::events::kDeviceDisconnected, std::string_view("spiro"));
  emit_event(sink, json::events::kSpiroBattery, json::BatteryLevel{87});
  emit_event(sink, json::events::kHrData, json::HrData{61, std::nullopt, {}});
  const std::vector<std::pair<std::string, std::string>> expected{
      {"metabolic-mode", "null"},
      {"device-disconnected", R"("spiro")"},
      {"spiro-battery", R"({"level":87})"},
      {"hr-data", R"({"heartRateBpm":61,"contactDetected":null,"rrIntervalsMs":[]})"},
  };
  EXPECT_EQ(sink->events, expected);
}

TEST(EmitEvent, AFailingOrMissingSinkIsIgnored) {
  auto sink = std::make_shared<RecordingSink>();
  sink->fail = true;
  EXPECT_NO_THROW(emit_event(sink, json::events::kPowerData, json::PowerData{-5, std::nullopt, std::nullopt}));
  // The cast gives the null pointer the sink's type, so this call passes a plain pointer where the
  // others pass a shared one.
  EXPECT_NO_THROW(emit_event(static_cast<EventSink*>(nullptr), json::events::kPowerData, json::PowerData{}));
  sink->fail = false;
  emit_event(sink, json::events::kPowerData, json::PowerData{-5, std::nullopt, std::nullopt});
  // Exactly one entry: the event that failed earlier is dropped, not kept for a later attempt.
  ASSERT_EQ(sink->events.size(), 1u);
  EXPECT_EQ(sink->events[0].second, R"({"powerWatts":-5,"cadenceRpm":null,"pedalBalancePct":null})");
}

TEST(MetabolicModePayload, CarriesTheModelsIdAndLabel) {
  for (auto model : {calc::MetabolicModel::Calibre, calc::MetabolicModel::Kvx1, calc::MetabolicModel::DeviceTrusted}) {
    const auto payload = metabolic_mode_payload(model);
    // Stops the test on an empty payload, which the next line would otherwise dereference.
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->id, calc::descriptor(model).id);
    EXPECT_EQ(json::to_text(payload),
              R"({"id":")" + calc::descriptor(model).id + R"(","label":")" + calc::descriptor(model).label + R"("})");
  }
}

}  // namespace
