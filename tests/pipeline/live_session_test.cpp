#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "json/event_payloads.h"
#include "json/time_text.h"
#include "log/log.h"
#include "pipeline/preview_control.h"
#include "pipeline/recording_control.h"
#include "pipeline/support/live_fixture.h"
#include "support/log_capture.h"

namespace ventalora::test {
namespace {

class LiveSession : public LiveTest {
 protected:
  ~LiveSession() override {
    for (auto& link : analysers) link->end_streams();
    for (auto& sensor : sensors) {
      sensor->hr_tx.reset();
      sensor->power_tx.reset();
    }
    state.tasks->wait_until_none(std::chrono::seconds(30));
  }

  std::shared_ptr<FakeAnalyser> analyser(ble::DeviceType type) {
    return analysers.emplace_back(connect_analyser(type));
  }
  std::shared_ptr<FakeSensor> sensor(const std::string& id, ble::DeviceType type, const std::string& name) {
    return sensors.emplace_back(connect_sensor(id, type, name));
  }

  std::expected<void, std::string> start_preview(bool record_raw = false) {
    return run(pipeline::start_preview_session(state, events, rt.executor(), record_raw));
  }
  std::expected<std::string, std::string> begin(pipeline::RecordingArgs args = {}) {
    return run(pipeline::begin_recording(state, std::move(args)));
  }
  db::Session session(const std::string& id) {
    auto row = store.get_session(id);
    if (!row || !*row) throw std::runtime_error("no session " + id);
    return **row;
  }
  std::optional<std::string> mode_id() {
    auto model = run(pipeline::get_metabolic_mode(state));
    if (!model) return std::nullopt;
    return std::string(calc::model_id(*model));
  }

  std::vector<std::shared_ptr<FakeAnalyser>> analysers;
  std::vector<std::shared_ptr<FakeSensor>> sensors;
};

TEST_F(LiveSession, WithoutAConnectedAnalyserNoModelIsChosenAndNothingStarts) {
  auto none = start_preview();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No spirometry device connected");

  auto link = analyser(ble::DeviceType::Calibre);
  link->start_error = "Failed to subscribe to breath data: gone";
  auto refused = start_preview();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Failed to subscribe to breath data: gone");

  link->start_error.reset();
  devices->analyser->connected = false;
  auto unmarked = start_preview();
  ASSERT_FALSE(unmarked);
  EXPECT_EQ(unmarked.error(), "No spirometry device connected \u2014 cannot select a metabolic model");
  ASSERT_TRUE(link->breath_tx);
  EXPECT_TRUE(link->breath_tx->is_closed());  // the receivers were dropped

  EXPECT_EQ(mode_id(), std::nullopt);
  EXPECT_TRUE(events->all().empty());
  EXPECT_EQ(state.tasks->running(), 0u);
  EXPECT_TRUE(target.live_clock->lock_blocking()->has_value());  // set before the device was asked
}

TEST_F(LiveSession, ModelAndRawConsumerFollowTheAnalyser) {
  struct Case {
    ble::DeviceType type;
    bool record_raw;
    bool offers_raw;
    const char* model;
    bool raw_consumer;
  };
  const Case cases[] = {
      {ble::DeviceType::Calibre, false, false, "calibre", false},
      {ble::DeviceType::Vo2Master, false, false, "device-trusted", false},
      {ble::DeviceType::Kvx1, false, true, "kvx1", false},
      {ble::DeviceType::Kvx1, true, false, "kvx1", false},  // no raw characteristic
      {ble::DeviceType::Kvx1, true, true, "kvx1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model + std::string(c.record_raw ? " raw" : ""));
    auto link = analyser(c.type);
    link->offers_raw = c.offers_raw;
    const auto events_before = events->all().size();
    ASSERT_TRUE(start_preview(c.record_raw));

    EXPECT_EQ(mode_id(), c.model);
    const auto sent = events->all();
    ASSERT_EQ(sent.size(), events_before + 1);
    EXPECT_EQ(sent.back().name, "metabolic-mode");
    EXPECT_EQ(nlohmann::json::parse(sent.back().payload)["id"], c.model);
    ASSERT_TRUE(link->last_options);
    EXPECT_EQ(link->last_options->raw_wanted, c.record_raw);
    // battery forwarder and breath loop, and the raw consumer when there are raw samples
    EXPECT_EQ(state.tasks->running(), c.raw_consumer ? 3u : 2u);

    link->end_streams();
    ASSERT_TRUE(state.tasks->wait_until_none(std::chrono::seconds(30)));
  }
}

TEST_F(LiveSession, AStreamThatALaterPreviewEndedDoesNotReportTheAnalyserGone) {
  auto link = analyser(ble::DeviceType::Calibre);
  ASSERT_TRUE(start_preview());
  // The second start replaces the analyser's streams: the first preview's
  // breath loop and battery forwarder end, quietly.
  ASSERT_TRUE(start_preview());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (state.tasks->running() > 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_EQ(state.tasks->running(), 2u);
  // A start that fails gives its turn back: the running preview still
  // reports the analyser's end.
  link->start_error = "Failed to subscribe to breath data: gone";
  ASSERT_FALSE(start_preview());
  EXPECT_EQ(events->count("device-disconnected"), 0u);

  link->end_streams();
  ASSERT_TRUE(state.tasks->wait_until_none(std::chrono::seconds(30)));
  EXPECT_EQ(events->named("device-disconnected"), (std::vector<Event>{{"device-disconnected", "\"spiro\""}}));
}

TEST_F(LiveSession, TheSensorsValuesShownAreTheOnesTheBreathsTakeAndALostStrapLeavesNone) {
  auto link = analyser(ble::DeviceType::Calibre);
  auto strap = sensor("hr-1", ble::DeviceType::HeartRate, "Strap");
  auto meter = sensor("pm-1", ble::DeviceType::CyclingPower, "Crank");
  ASSERT_TRUE(start_preview());
  EXPECT_EQ(state.tasks->running(), 2u);  // the battery forwarder and the breath loop: no second road for sensors
  ASSERT_TRUE(
      strap->hr_tx->send_blocking({.heart_rate_bpm = 150, .contact_detected = true, .rr_intervals_ms = {400.0}}));
  ASSERT_TRUE(meter->power_tx->send_blocking({.instantaneous_power_w = 210, .cadence_rpm = 88.0}));
  ASSERT_TRUE(events->wait_for("hr-data", 1));
  ASSERT_TRUE(events->wait_for("power-data", 1));
  ASSERT_TRUE(link->breath_tx->send_blocking(resting_breath(1)));
  ASSERT_TRUE(events->wait_for("breath-data", 1));
  auto first = nlohmann::json::parse(events->named("breath-data").back().payload);
  EXPECT_EQ(first["heartRateBpm"], 150);
  EXPECT_EQ(first["powerWatts"], 210);
  EXPECT_EQ(first["cadenceRpm"], 88.0);
  EXPECT_EQ(events->count("hr-data"), 1u);  // each record goes out once

  // The strap's link is lost: the page hears of it, later breaths have no heart rate.
  strap->hr_tx.reset();
  ASSERT_TRUE(events->wait_for("device-disconnected", 1));
  EXPECT_EQ(events->named("device-disconnected").front().payload, "\"hr\"");
  ASSERT_TRUE(link->breath_tx->send_blocking(resting_breath(2)));
  ASSERT_TRUE(events->wait_for("breath-data", 2));
  auto second = nlohmann::json::parse(events->named("breath-data").back().payload);
  EXPECT_TRUE(second["heartRateBpm"].is_null());
  EXPECT_EQ(second["powerWatts"], 210);
}

TEST_F(LiveSession, RecordingStoresEveryBreathAndStopFinishesTheSession) {
  auto link = analyser(ble::DeviceType::Calibre);
  auto strap = sensor("hr-1", ble::DeviceType::HeartRate, "Strap");
  ASSERT_TRUE(start_preview());
  ASSERT_TRUE(link->breath_tx->send_blocking(resting_breath(1)));  // preview only
  ASSERT_TRUE(events->wait_for("breath-data", 1));

  clock->advance(std::chrono::seconds(30));
  auto id = begin({.activity_type = "cycling", .protocol_config = R"({"type":"vo2max_ramp","stages":[]})"});
  ASSERT_TRUE(id) << id.error();
  EXPECT_TRUE(target.recording->load());
  for (std::uint32_t n = 2; n <= 5; ++n) {
    clock->advance(std::chrono::seconds(5));
    ASSERT_TRUE(link->breath_tx->send_blocking(resting_breath(n)));
    ASSERT_TRUE(events->wait_for("breath-data", n));
  }
  ASSERT_TRUE(run(state.tasks->drain(*clock, std::chrono::seconds(2))));  // the last row is written after its event
  clock->advance(std::chrono::milliseconds(75'600));  // 95.6 s after the start of the recording
  ASSERT_TRUE(run(pipeline::stop_live(state, events)));

  const db::Session row = session(*id);
  EXPECT_EQ(row.status, "completed");
  EXPECT_EQ(row.total_breaths, 4);
  EXPECT_EQ(row.duration_seconds, 95);
  EXPECT_EQ(row.ended_at, json::rfc3339_utc(clock->utc_now()));
  EXPECT_EQ(row.activity_type, "cycling");
  EXPECT_TRUE(row.name.starts_with("Cycling ")) << row.name;
  EXPECT_EQ(row.protocol, "vo2max_ramp");
  EXPECT_EQ(row.metabolic_model, "calibre");
  EXPECT_EQ(row.spiro_device_name, "Calibre 0042");
  EXPECT_EQ(row.spiro_device_type, "Calibre");
  EXPECT_EQ(row.spiro_serial, "SN42");
  EXPECT_EQ(row.spiro_battery_pct, 77);
  EXPECT_TRUE(row.has_hr);
  EXPECT_EQ(row.hr_device_name, "Strap");
  EXPECT_FALSE(row.has_power);
  EXPECT_EQ(row.venturi_size, std::nullopt);

  auto readings = store.get_readings(*id);
  ASSERT_TRUE(readings && readings->size() == 4);
  EXPECT_EQ(readings->front().second, 5);  // counted from the recording's start
  EXPECT_EQ(readings->back().second, 20);

  EXPECT_FALSE(target.recording->load());
  EXPECT_EQ(mode_id(), std::nullopt);
  EXPECT_FALSE(target.current_session_id->lock_blocking()->has_value());
  EXPECT_FALSE(target.live_clock->lock_blocking()->has_value());
  EXPECT_EQ(events->all().back(), (Event{"metabolic-mode", "null"}));
  EXPECT_EQ(link->stops, 1);

  // Frames after the stop are shown, not stored.
  ASSERT_TRUE(link->breath_tx->send_blocking(resting_breath(6)));
  ASSERT_TRUE(events->wait_for("breath-data", 6));
  EXPECT_EQ(count("session_readings", *id), 4);

  link->end_streams();
  ASSERT_TRUE(state.tasks->wait_until_none(std::chrono::seconds(30)));
  EXPECT_EQ(events->all().back(), (Event{"device-disconnected", "\"spiro\""}));
}

TEST_F(LiveSession, RecordingRowTakesItsProtocolAndNameFromTheArguments) {
  struct Case {
    std::optional<std::string> activity;
    std::optional<std::string> config;
    const char* activity_stored;
    const char* name_start;
    std::optional<std::string> protocol;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "general", "Session ", std::nullopt},
      {"rest", "not json {", "rest", "RMR ", std::nullopt},
      {"Rest", R"({"type":7})", "Rest", "Session ", std::nullopt},
      {"running", R"(["type"])", "running", "Running ", std::nullopt},
      {"cycling", R"({"type":"ftp_20"})", "cycling", "Cycling ", "ftp_20"},
  };
  for (const auto& c : cases) {
    auto id = begin({c.activity, c.config});
    ASSERT_TRUE(id) << id.error();
    const db::Session row = session(*id);
    EXPECT_EQ(row.activity_type, c.activity_stored);
    EXPECT_TRUE(row.name.starts_with(c.name_start)) << row.name;
    EXPECT_EQ(row.protocol_config, c.config);
    EXPECT_EQ(row.protocol, c.protocol);
    EXPECT_EQ(row.metabolic_model, std::nullopt);  // no preview ran
  }
}

TEST_F(LiveSession, AVo2MasterRecordingStoresItsSizesAndSnapshot) {
  auto link = analyser(ble::DeviceType::Vo2Master);
  link->snapshot = ble::RecordingSnapshot{.venturi_code = 2,  // large
                                          .mask_code = 1,     // x_small
                                          .event = {std::nullopt, "snapshot", "fw=1.4 calibration=valid"}};
  devices->demo = {.analyser = false, .heart_rate = true, .power = true};
  auto id = begin();
  ASSERT_TRUE(id) << id.error();
  const db::Session row = session(*id);
  EXPECT_EQ(row.venturi_size, "medium");
  EXPECT_EQ(row.mask_size, "x_small");
  EXPECT_EQ(row.spiro_device_type, "Vo2Master");
  EXPECT_FALSE(row.spiro_is_demo);
  EXPECT_TRUE(row.hr_is_demo);
  EXPECT_TRUE(row.power_is_demo);
  auto events_stored = store.get_analyzer_events(*id);
  ASSERT_TRUE(events_stored && events_stored->size() == 1);
  EXPECT_EQ(events_stored->front().t_ms, 0);
  EXPECT_EQ(events_stored->front().analyzer, "vo2master");
  EXPECT_EQ(events_stored->front().kind, "snapshot");
  EXPECT_EQ(events_stored->front().code, std::nullopt);
  EXPECT_EQ(events_stored->front().message, "fw=1.4 calibration=valid");
}

TEST_F(LiveSession, WithoutAnActivePersonNothingIsRecorded) {
  ASSERT_TRUE(store.set_active_person("nobody"));
  auto refused = begin();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No active person. Create a person first.");
  EXPECT_FALSE(target.recording->load());
  EXPECT_FALSE(target.current_session_id->lock_blocking()->has_value());
}

TEST_F(LiveSession, AFailedAnalyserStopLeavesTheSessionForALaterStop) {
  auto link = analyser(ble::DeviceType::Calibre);
  auto id = begin();
  ASSERT_TRUE(id);
  link->stop_error = "Failed to write CMD_STOP: timeout";
  auto failed = run(pipeline::stop_live(state, events));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to write CMD_STOP: timeout");
  EXPECT_EQ(session(*id).status, "active");
  EXPECT_EQ(*target.current_session_id->lock_blocking(), id);

  link->stop_error.reset();
  ASSERT_TRUE(run(pipeline::stop_live(state, events)));
  EXPECT_EQ(session(*id).status, "completed");
  // A further stop has nothing to finish.
  ASSERT_TRUE(run(pipeline::stop_live(state, events)));
}

TEST_F(LiveSession, AnAnalyserWhoseLinkIsLostMidRecordingStillEndsWithAFinishedSession) {
  ventalora::testing::LogCapture log{log::kApp};
  auto link = analyser(ble::DeviceType::Kvx1);
  ASSERT_TRUE(start_preview());
  auto id = begin();
  ASSERT_TRUE(id);
  for (std::uint32_t n = 1; n <= 3; ++n) {
    clock->advance(std::chrono::seconds(4));
    ASSERT_TRUE(link->breath_tx->send_blocking(resting_breath(n)));
    ASSERT_TRUE(events->wait_for("breath-data", n));
  }
  ASSERT_TRUE(run(state.tasks->drain(*clock, std::chrono::seconds(2))));
  link->drop_link();
  ASSERT_TRUE(events->wait_for("device-disconnected", 1));

  // The page stops on the lost analyser: its stop fails, the session is finished anyway.
  ASSERT_TRUE(run(pipeline::stop_live(state, events)));
  EXPECT_EQ(link->stops, 1);
  const db::Session row = session(*id);
  EXPECT_EQ(row.status, "completed");
  EXPECT_EQ(row.total_breaths, 3);
  EXPECT_EQ(row.duration_seconds, 12);
  EXPECT_FALSE(target.current_session_id->lock_blocking()->has_value());
  EXPECT_THAT(log.lines(), ::testing::Contains(ventalora::testing::LogLine{
                               spdlog::level::warn, "The analyser's link is gone; its stop failed: Characteristic 7e5a0003 not found"}));
}

TEST_F(LiveSession, StopPreviewClearsThePreviewButNotTheSessionId) {
  auto link = analyser(ble::DeviceType::Calibre);
  ASSERT_TRUE(start_preview());
  *target.current_session_id->lock_blocking() = "kept";
  ASSERT_TRUE(run(pipeline::stop_preview(state, events)));
  EXPECT_EQ(mode_id(), std::nullopt);
  EXPECT_FALSE(target.live_clock->lock_blocking()->has_value());
  EXPECT_EQ(*target.current_session_id->lock_blocking(), "kept");
  EXPECT_EQ(events->all().back(), (Event{"metabolic-mode", "null"}));
  EXPECT_EQ(link->stops, 1);

  // stop_live after a preview without a recording writes nothing and keeps the clock.
  *target.current_session_id->lock_blocking() = std::nullopt;
  ASSERT_TRUE(start_preview());
  ASSERT_TRUE(run(pipeline::stop_live(state, events)));
  EXPECT_TRUE(target.live_clock->lock_blocking()->has_value());
}

}  // namespace
}  // namespace ventalora::test
