#include "pipeline/breath_loop.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "json/event_payloads.h"
#include "pipeline/breath_records.h"
#include "pipeline/recording_control.h"
#include "pipeline/support/live_fixture.h"

namespace ventalora::test {
namespace {

using pipeline::BreathOutcome;
using runtime::testing::finished;

class BreathLoop : public LiveTest {
 protected:
  pipeline::BreathLoopContext context(calc::MetabolicModel model = calc::MetabolicModel::Calibre) {
    return {events, target, model, latest};
  }

  // Runs one breath through a fresh smoother on the hand-turned loop.
  BreathOutcome process(const pipeline::BreathLoopContext& ctx, const calc::BreathFrame& frame) {
    calc::BreathSmoother smoother;
    auto done = loop.start(pipeline::process_breath(ctx, smoother, frame));
    EXPECT_TRUE(loop.settle(done));
    return done.get();
  }

  pipeline::LatestValues latest = pipeline::make_latest_values();
};

TEST_F(BreathLoop, WhatIsShownAndStoredDependsOnRecordingValidationModelAndSession) {
  calc::BreathFrame too_much_oxygen = resting_breath(1);
  too_much_oxygen.oxygen_pct = 25.0;  // out of range, and above ambient air
  too_much_oxygen.carbon_dioxide_pct = 0.0;
  calc::BreathFrame implausible_ratio = resting_breath(2);
  implausible_ratio.oxygen_pct = 20.7;  // almost no uptake: exchange ratio far above 10
  implausible_ratio.carbon_dioxide_pct = 1.0;
  calc::BreathFrame device_vo2_only = resting_breath(3);
  device_vo2_only.device_vo2_ml_min = 300.0;

  struct Case {
    const char* name;
    calc::BreathFrame frame;
    calc::MetabolicModel model;
    bool recording;
    bool session_id;
    BreathOutcome outcome;
  };
  const Case cases[] = {
      {"previewing an invalid frame", too_much_oxygen, calc::MetabolicModel::Calibre, false, false,
       BreathOutcome::emitted},
      {"recording an invalid frame", too_much_oxygen, calc::MetabolicModel::Calibre, true, true,
       BreathOutcome::invalid},
      {"smoother rejects while previewing", implausible_ratio, calc::MetabolicModel::Calibre, false, false,
       BreathOutcome::rejected_by_smoother},
      {"smoother rejects while recording", implausible_ratio, calc::MetabolicModel::Calibre, true, true,
       BreathOutcome::rejected_by_smoother},
      {"device model without device VCO2, previewing", device_vo2_only, calc::MetabolicModel::DeviceTrusted, false,
       false, BreathOutcome::no_device_values},
      {"device model without device VCO2, recording", device_vo2_only, calc::MetabolicModel::DeviceTrusted, true,
       true, BreathOutcome::no_device_values},
      {"recording without a session id", resting_breath(4), calc::MetabolicModel::Calibre, true, false,
       BreathOutcome::emitted},
      {"recording a good breath", resting_breath(5), calc::MetabolicModel::Calibre, true, true,
       BreathOutcome::stored},
  };
  const std::string session = start_recording_by_hand();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    target.recording->store(c.recording);
    *target.current_session_id->lock_blocking() = c.session_id ? std::optional(session) : std::nullopt;
    const auto shown_before = events->named(json::events::kBreathData).size();
    const int stored_before = count("session_readings", session);

    EXPECT_EQ(process(context(c.model), c.frame), c.outcome);

    const bool shown = c.outcome == BreathOutcome::emitted || c.outcome == BreathOutcome::stored;
    EXPECT_EQ(events->named(json::events::kBreathData).size(), shown_before + (shown ? 1 : 0));
    EXPECT_EQ(count("session_readings", session), stored_before + (c.outcome == BreathOutcome::stored ? 1 : 0));
  }
}

TEST_F(BreathLoop, ReadingCarriesClockSecondAndLatestSensorValuesStoredAsIntegers) {
  const std::string session = start_recording_by_hand();
  *latest.hr->lock_blocking() = 141;
  *latest.power->lock_blocking() = -12;
  *latest.cadence->lock_blocking() = 85.7;
  clock->advance(std::chrono::milliseconds(12'700));

  ASSERT_EQ(process(context(), resting_breath(9)), BreathOutcome::stored);

  const auto shown = nlohmann::json::parse(events->named(json::events::kBreathData).at(0).payload);
  EXPECT_EQ(shown.size(), 31u);
  EXPECT_EQ(shown["second"], 12);
  EXPECT_EQ(shown["breathCount"], 9);
  EXPECT_EQ(shown["heartRateBpm"], 141);
  EXPECT_EQ(shown["powerWatts"], -12);
  EXPECT_EQ(shown["cadenceRpm"], 85.7);
  EXPECT_TRUE(shown["vo2Raw"].is_number());
  EXPECT_TRUE(shown["deviceRer"].is_null());

  auto rows = store.get_readings(session);
  ASSERT_TRUE(rows && rows->size() == 1);
  const db::SessionReading& row = rows->front();
  EXPECT_EQ(row.second, 12);
  EXPECT_EQ(row.heart_rate_bpm, 141);
  EXPECT_EQ(row.power_watts, -12);
  EXPECT_EQ(row.cadence_rpm, 85);
  EXPECT_EQ(row.vo2_ml_min, shown["vo2"].get<double>());
  EXPECT_EQ(row.vo2_ml_min_raw, shown["vo2Raw"].get<double>());
}

TEST_F(BreathLoop, WithoutSensorsOrClockTheReadingHasNullsAndSecondZero) {
  ASSERT_EQ(process(context(), resting_breath(1)), BreathOutcome::emitted);
  const auto shown = nlohmann::json::parse(events->named(json::events::kBreathData).at(0).payload);
  EXPECT_EQ(shown["second"], 0);
  EXPECT_TRUE(shown["heartRateBpm"].is_null());
  EXPECT_TRUE(shown["powerWatts"].is_null());
  EXPECT_TRUE(shown["cadenceRpm"].is_null());
}

TEST_F(BreathLoop, CadenceColumnTruncatesSaturatesAndMapsNotANumberToZero) {
  struct Case {
    double cadence;
    std::int32_t stored;
  };
  const Case cases[] = {{85.7, 85},   {-3.9, -3},        {0.0, 0},           {1e12, 2147483647},
                        {-1e12, -2147483647 - 1}, {std::nan(""), 0}, {INFINITY, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(pipeline::cadence_column(c.cadence), c.stored) << c.cadence;
}

TEST_F(BreathLoop, EndsWhenTheAnalyserGoesWithOneDisconnectAfterTheLastReading) {
  auto [tx, rx] = runtime::channel<calc::BreathFrame>(100);
  for (std::uint32_t n = 1; n <= 3; ++n) ASSERT_TRUE(tx.send_blocking(resting_breath(n)));
  state.tasks->spawn(rt.executor(), [ctx = context(), rx = std::move(rx)](pipeline::TaskProbe* probe) mutable {
    return pipeline::breath_data_loop(ctx, std::move(rx), probe);
  });
  { auto gone = std::move(tx); }

  ASSERT_TRUE(state.tasks->wait_until_none(std::chrono::seconds(30)));
  const auto all = events->all();
  ASSERT_EQ(all.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(all[i].name, json::events::kBreathData);
  EXPECT_EQ(all[3], (Event{"device-disconnected", "\"spiro\""}));
}

// A stop racing with a breath: the breath's row is either written before the
// stop takes the session id (and counted in the session's total), or not at
// all. The test holds the session id while both line up behind it.
TEST_F(BreathLoop, BreathQueuedBeforeTheStopIsStoredAndCounted) {
  const std::string session = start_recording_by_hand();
  auto held = target.current_session_id->lock_blocking();
  const auto ctx = context();
  calc::BreathSmoother smoother;
  auto breath = loop.start(pipeline::process_breath(ctx, smoother, resting_breath(1)));
  auto stop = loop.start(pipeline::stop_live(state, events));
  EXPECT_FALSE(finished(breath));
  EXPECT_FALSE(finished(stop));
  held.unlock();
  ASSERT_TRUE(loop.settle(breath));
  ASSERT_TRUE(loop.settle(stop));

  EXPECT_EQ(breath.get(), BreathOutcome::stored);
  ASSERT_TRUE(stop.get());
  auto row = store.get_session(session);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->status, "completed");
  EXPECT_EQ((*row)->total_breaths, 1);
  EXPECT_EQ(count("session_readings", session), 1);
}

TEST_F(BreathLoop, BreathAfterTheStopBeganStoresNothing) {
  const std::string session = start_recording_by_hand();
  auto held = target.current_session_id->lock_blocking();
  auto stop = loop.start(pipeline::stop_live(state, events));
  EXPECT_FALSE(finished(stop));  // waits for the session id, recording already cleared
  const auto ctx = context();
  calc::BreathSmoother smoother;
  auto breath = loop.start(pipeline::process_breath(ctx, smoother, resting_breath(1)));
  ASSERT_TRUE(loop.settle(breath));
  EXPECT_EQ(breath.get(), BreathOutcome::emitted);
  held.unlock();
  ASSERT_TRUE(loop.settle(stop));
  ASSERT_TRUE(stop.get());

  auto row = store.get_session(session);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->total_breaths, 0);
  EXPECT_EQ(count("session_readings", session), 0);
}

}  // namespace
}  // namespace ventalora::test
