// Closing the program while a recording runs.
#include <thread>

#include "app/live/live_exit.h"
#include "app/support/live_app_fixture.h"
#include "ble/driver/drivers.h"
#include "support/breaths.h"

namespace ventalora::test {
namespace {

using std::chrono::seconds;

using ventalora::testing::resting_breath;

// An analyser whose last breaths arrive while it is being stopped.
class LateBreathsAnalyser final : public ble::AnalyserDriver {
 public:
  // Keeps the sending ends in members and hands out the receiving ends. The test and `stop_live`
  // can then push breaths at will, and the channels stay open until the senders are reset.
  boost::asio::awaitable<std::expected<ble::LiveStreams, std::string>> start_live(ble::LiveOptions) override {
    auto [breath_tx, breath_rx] = runtime::channel<calc::BreathFrame>(ble::kBreathChannelCapacity);
    auto [battery_tx, battery_rx] = runtime::channel<std::uint8_t>(ble::kBatteryChannelCapacity);
    breath_in = std::move(breath_tx);
    battery_in = std::move(battery_tx);
    co_return ble::LiveStreams{std::move(breath_rx), std::move(battery_rx), std::nullopt};
  }
  boost::asio::awaitable<std::expected<void, std::string>> stop_live() override {
    // `try_send` doesn't wait for room and its result is dropped, so `late_breaths` has to fit
    // into the free part of the channel. `start_live` must have run before, as it fills
    // `breath_in`.
    for (std::uint32_t n = 0; n < late_breaths; ++n) breath_in->try_send(resting_breath(++sent));
    ++stops;
    co_return std::expected<void, std::string>{};
  }
  boost::asio::awaitable<bool> link_up() override { co_return true; }
  ble::DeviceType kind() const override { return ble::DeviceType::Kvx1; }
  void set_adapter(ble::AdapterHandle) override {}
  boost::asio::awaitable<std::expected<ble::DeviceInfo, std::string>> connect(std::string) override {
    co_return ble::DeviceInfo{};
  }
  boost::asio::awaitable<std::expected<void, std::string>> disconnect() override {
    co_return std::expected<void, std::string>{};
  }
  boost::asio::awaitable<std::expected<ble::CalibrationTime, std::string>> calibrate() override {
    co_return std::unexpected(std::string("Not connected"));
  }
  std::uint32_t late_breaths = 0;
  std::uint32_t sent = 0;
  // Atomic because the driver's coroutine counts it while the test's thread reads it.
  std::atomic<int> stops{0};
  std::optional<runtime::Sender<calc::BreathFrame>> breath_in;
  std::optional<runtime::Sender<std::uint8_t>> battery_in;
};

class LiveExit : public LiveApp {
 protected:
  // Runs before the base fixture is destroyed. The senders go first: as long as they exist, a task
  // reading the channels sees no end, and the wait below could use up its 30 s. In the demo tests
  // `analyser` is null and there is nothing to reset.
  ~LiveExit() override {
    if (analyser) {
      analyser->breath_in.reset();
      analyser->battery_in.reset();
    }
    ctx.state->live_tasks->wait_until_none(std::chrono::seconds(30));
  }

  // The fixture and the manager share one analyser, so a test can feed breaths into the streams
  // the pipeline reads. The manager's lock is released on return, before the next command needs
  // it.
  void connect(std::shared_ptr<LateBreathsAnalyser> link) {
    analyser = std::move(link);
    auto manager = ctx.state->ble_manager->lock_blocking();
    manager->place_analyser({ble::DeviceType::Calibre, true, analyser}, ble::DeviceInfo{.id = "c-1", .name = "Calibre 1", .device_type = ble::DeviceType::Calibre});
  }

  db::Session session(const std::string& id) {
    auto row = store().get_session(id);
    // Throws because gtest's ASSERT macros can't be used in a function that returns a value; the
    // exception still fails the test.
    if (!row || !*row) throw std::runtime_error("no session");
    return **row;
  }

  std::shared_ptr<LateBreathsAnalyser> analyser;
};

TEST_F(LiveExit, ClosingDuringADemoRecordingFinishesItLikeStopLive) {
  add_active_person();
  ASSERT_EQ(ok("start_demo_device", R"({"deviceType":"calibre"})"), true);
  ok("start_demo_preview");
  const auto id = ok("begin_recording").get<std::string>();
  for (int breath = 0; breath < 2; ++breath) tick(std::chrono::milliseconds(4000), 2);
  ASSERT_TRUE(clock->wait_for_sleepers(2));

  // The row is checked right after this call without any wait, so the exit handler has to close
  // the session before it returns.
  app::on_run_event(*ctx.state, app::RunEvent::Exit);

  const db::Session row = session(id);
  EXPECT_EQ(row.status, "completed");
  EXPECT_EQ(row.total_breaths, 2);
  // Two ticks of 4000 ms.
  EXPECT_EQ(row.duration_seconds, 8);
  EXPECT_TRUE(row.ended_at.has_value());
  EXPECT_FALSE(ctx.state->recording->load());
  EXPECT_FALSE(ctx.state->current_session_id->lock_blocking()->has_value());
}

TEST_F(LiveExit, BreathsStillOnTheirWayAreStoredBeforeTheSessionIsClosed) {
  add_active_person();
  auto link = std::make_shared<LateBreathsAnalyser>();
  link->late_breaths = 5;
  connect(link);
  ASSERT_TRUE(call("start_preview_session").ok);
  const auto id = ok("begin_recording").get<std::string>();
  // This breath proves that the pipeline is running before the exit begins. The five late ones are
  // queued only when the exit calls `stop_live` on the driver.
  ASSERT_TRUE(analyser->breath_in->send_blocking(resting_breath(100)));
  ASSERT_TRUE(sink->wait_for("breath-data", 1));

  EXPECT_EQ(app::finish_recording_at_exit(*ctx.state), pipeline::ExitOutcome::finished);

  EXPECT_EQ(analyser->stops.load(), 1);
  EXPECT_EQ(session(id).status, "completed");
  // 1 breath sent by the test + 5 sent during the stop = 6. The total in the session and the
  // stored rows are checked separately, so a breath that is counted but not stored would show.
  EXPECT_EQ(session(id).total_breaths, 6);
  auto readings = store().get_readings(id);
  ASSERT_TRUE(readings);
  EXPECT_EQ(readings->size(), 6u);
}

TEST_F(LiveExit, ABusyDeviceManagerDoesNotHoldTheExitUp) {
  add_active_person();
  const auto id = ok("begin_recording").get<std::string>();
  // Held until the end of the test, so the session has to be closed without the manager ever
  // becoming free.
  auto busy = ctx.state->ble_manager->lock_blocking();  // for example a connect in progress

  std::atomic<bool> done{false};
  // The exit needs its own thread: it waits on the manual clock, which only this thread advances.
  std::thread exiting([&] {
    app::on_run_event(*ctx.state, app::RunEvent::Exit);
    done = true;
  });
  ASSERT_TRUE(clock->wait_for_sleepers(1));
  // Advancing only after the exit is asleep makes sure the 2 s count towards its wait. If they
  // weren't enough to make it give up on the manager, `join` would hang.
  clock->advance(seconds(2));
  exiting.join();

  EXPECT_TRUE(done);
  EXPECT_EQ(session(id).status, "completed");
}

TEST_F(LiveExit, NothingHappensWithoutARecording) {
  EXPECT_EQ(app::finish_recording_at_exit(*ctx.state), pipeline::ExitOutcome::nothing_recorded);
}

}  // namespace
}  // namespace ventalora::test
