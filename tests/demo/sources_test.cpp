/*
 * Runs the demo sources on a real runtime but with a clock moved by hand, and checks the events
 * and the database rows they produce. A test starts a device through env(), waits for its first
 * event, and then moves time on with tick(). The sources must be asleep on the clock before each
 * advance, otherwise a step could pass before a source has begun to wait for it. The recording
 * flag, session id and live clock are shared between test and sources, so a test can begin a
 * recording while a source is running.
 */
#include "demo/sources.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db/store.h"
#include "demo/demo_control.h"
#include "support/recorded_events.h"
#include "runtime/manual_clock.h"
#include "runtime/runtime.h"
#include "support/temp_dir.h"

namespace ventalora::demo {
namespace {

using test::RecordedEvents;

class DemoSources : public ::testing::Test {
 protected:
  // Failures are thrown because a gtest ASSERT cannot be used in a constructor; gtest reports the
  // exception as a failure of the test.
  DemoSources() {
    db_path = folder.file("ventalora.db");
    if (auto opened = db::Store::open(db_path); !opened) throw std::runtime_error(opened.error());
    auto person = store().create_person({.name = "Ada", .avatar_color = "#3B82F6"});
    if (!person) throw std::runtime_error(person.error());
    person_id = person->id;
  }

  // The sources use members of this fixture, so they have to end before it goes. A stopped source
  // ends only once it wakes: wait until the live ones sleep, move the clock 5 s, which is past the
  // 4 s breath step, and wait for the count to reach zero.
  ~DemoSources() override {
    stop_all(devices);
    clock->wait_for_sleepers(devices.live_sources());
    clock->advance(std::chrono::seconds(5));
    devices.wait_until_at_most(0, std::chrono::seconds(30));
  }

  db::Store store() const { return db::Store{db_path}; }

  DemoEnv env() {
    DemoEnv e;
    e.events = events;
    e.target = {db_path, recording, session_id, live_clock, clock};
    // The fixed seed gives each source the same draws in every run; the bytes not listed are zero.
    e.seed = [] { return Seed{7, 1, 2, 3}; };
    // A plain pointer into the fixture, which is why the destructor waits for the sources.
    e.devices = &devices;
    return e;
  }

  // Advances one step once the `sleeping` sources are all asleep.
  void tick(std::chrono::milliseconds step, std::size_t sleeping = 1) {
    // A failed ASSERT here returns from tick() only: the clock stays where it is and the calling
    // test goes on.
    ASSERT_TRUE(clock->wait_for_sleepers(sleeping));
    clock->advance(step);
  }

  ventalora::testing::TempDir folder;
  std::string db_path;
  std::string person_id;
  DemoDevices devices;
  std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  pipeline::RecordingFlag recording = std::make_shared<std::atomic<bool>>(false);
  pipeline::SessionIdCell session_id = std::make_shared<runtime::AsyncMutex<std::optional<std::string>>>();
  pipeline::LiveClockCell live_clock =
      std::make_shared<runtime::AsyncMutex<std::optional<runtime::Clock::SteadyTime>>>();
  // Declared last and so destroyed first, while the clock, events and devices still exist.
  runtime::Runtime rt{2};
};

TEST_F(DemoSources, OneHeartRateSourceEvenAfterAQuickStopAndStart) {
  EXPECT_TRUE(start_device(env(), rt.executor(), "heart_rate"));
  EXPECT_FALSE(start_device(env(), rt.executor(), "heart_rate"));
  ASSERT_TRUE(events->wait_for("hr-data", 1));
  const auto first = nlohmann::json::parse(events->named("hr-data").front().payload);
  EXPECT_GE(first["heartRateBpm"], 70);
  EXPECT_LE(first["heartRateBpm"], 74);
  EXPECT_EQ(first["contactDetected"], true);
  EXPECT_EQ(first["rrIntervalsMs"].size(), 1u);

  stop_device(devices, "heart_rate");
  EXPECT_TRUE(start_device(env(), rt.executor(), "heart_rate"));
  ASSERT_TRUE(events->wait_for("hr-data", 2));
  for (int second = 1; second <= 3; ++second) {
    // The stopped source is still asleep at the first step, so two sleepers are awaited. It wakes,
    // finds its ticket stale and ends, which leaves one for the later steps.
    tick(std::chrono::seconds(1), second == 1 ? 2 : 1);
    ASSERT_TRUE(events->wait_for("hr-data", 2 + second));
  }
  // Once the source sleeps again no further event is on its way, so the exact count can be taken:
  // one from the first source, one from the second at its start, and three for the seconds.
  ASSERT_TRUE(clock->wait_for_sleepers(1));
  EXPECT_EQ(events->named("hr-data").size(), 5u);  // one per second, not two
  EXPECT_TRUE(devices.wait_until_at_most(1, std::chrono::seconds(30)));  // the old source ended
}

TEST_F(DemoSources, PowerAndCadenceStayInTheirRangesFourTimesASecond) {
  ASSERT_TRUE(start_device(env(), rt.executor(), "cycling_power"));
  // 200 steps of 250 ms, plus the event sent at the start, make the 201 events awaited below.
  for (int i = 0; i < 200; ++i) tick(std::chrono::milliseconds(250));
  ASSERT_TRUE(events->wait_for("power-data", 201));
  for (const auto& e : events->named("power-data")) {
    const auto p = nlohmann::json::parse(e.payload);
    ASSERT_GE(p["powerWatts"], 50);
    ASSERT_LE(p["powerWatts"], 500);
    ASSERT_GE(p["cadenceRpm"], 40.0);
    ASSERT_LE(p["cadenceRpm"], 130.0);
    ASSERT_NEAR(p["pedalBalancePct"].get<double>(), 50.0, 3.0);
  }
}

TEST_F(DemoSources, AnalyserStoresItsBreathsOnlyDuringARecording) {
  ASSERT_TRUE(start_device(env(), rt.executor(), "calibre"));
  ASSERT_TRUE(events->wait_for("breath-data", 1));  // at once, while not recording

  auto session = store().create_session({.person_id = person_id, .name = "Demo", .activity_type = "cycling"});
  ASSERT_TRUE(session);
  *session_id->lock_blocking() = session->id;
  *live_clock->lock_blocking() = clock->now();
  // Set last, so that a source which sees the flag also finds the session id and the start time.
  recording->store(true);
  tick(std::chrono::seconds(4));
  ASSERT_TRUE(events->wait_for("breath-data", 2));
  ASSERT_TRUE(clock->wait_for_sleepers(1));  // the breath is stored before the next sleep

  auto rows = store().get_readings(session->id);
  ASSERT_TRUE(rows && rows->size() == 1);
  const db::SessionReading& row = rows->front();
  const auto shown = nlohmann::json::parse(events->named("breath-data").back().payload);
  EXPECT_EQ(shown["breathCount"], 2);  // counted from the analyser's start
  // The live clock was set just before a step of 4 s, so the breath lies at second 4 of the
  // session, although it is the analyser's second breath.
  EXPECT_EQ(row.second, 4);
  EXPECT_NEAR(*row.device_rer - *row.rer, 0.012, 1e-12);
  EXPECT_NEAR(shown["deviceRer"].get<double>() - shown["rer"].get<double>(), 0.012, 1e-12);
  EXPECT_TRUE(shown["heartRateBpm"].is_null());
  EXPECT_TRUE(shown["vo2Raw"].is_null());
  EXPECT_FALSE(row.heart_rate_bpm || row.vo2_ml_min_raw);
  EXPECT_TRUE(row.end_tidal_o2_pct && row.end_tidal_co2_pct);
}

TEST_F(DemoSources, ARepeatedPreviewReplacesTheRunningPreviewSource) {
  auto model = std::make_shared<runtime::AsyncMutex<std::optional<calc::MetabolicModel>>>();
  runtime::block_on(rt.executor(), start_demo_preview(env(), rt.executor(), model));  // analyser off: no source
  EXPECT_TRUE(events->named("preview-data").empty());
  ASSERT_TRUE(start_device(env(), rt.executor(), "vo2master"));
  runtime::block_on(rt.executor(), start_demo_preview(env(), rt.executor(), model));
  runtime::block_on(rt.executor(), start_demo_preview(env(), rt.executor(), model));
  ASSERT_TRUE(events->wait_for("preview-data", 2));
  // The first star goes through the lock, the second through the optional.
  EXPECT_EQ(**model->lock_blocking(), calc::MetabolicModel::Calibre);
  EXPECT_TRUE(live_clock->lock_blocking()->has_value());
  // The mode is announced on each of the three calls, also on the one that started no source.
  EXPECT_EQ(events->named("metabolic-mode").size(), 3u);

  tick(std::chrono::seconds(4), 3);  // breath source and both preview sources asleep
  ASSERT_TRUE(events->wait_for("preview-data", 3));
  ASSERT_TRUE(clock->wait_for_sleepers(2));
  // The replaced preview source wakes with a stale ticket and sends nothing, so the step adds one
  // event to the two sent at the starts.
  EXPECT_EQ(events->named("preview-data").size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(events->named("preview-data").back().payload)["breathCount"], 2);
  EXPECT_TRUE(devices.wait_until_at_most(2, std::chrono::seconds(30)));  // breath source and one preview source
}

}  // namespace
}  // namespace ventalora::demo
