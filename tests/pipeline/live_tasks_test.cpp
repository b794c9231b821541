/*
 * Exercises draining of spawned live tasks against the real breath loop and raw-sample consumer.
 * The tests spawn a task on the fixture's loop, feed it through its channel, then check what the
 * drain reports and what reached the store. Holding the heart-rate cell's lock freezes the breath
 * loop inside a frame, so the test decides whether work is pending, not timing.
 */
#include "pipeline/live_tasks.h"

#include "pipeline/breath_loop.h"
#include "pipeline/raw_stream_consumer.h"
#include "pipeline/support/live_fixture.h"

namespace ventalora::test {
namespace {

using runtime::testing::finished;

class Drain : public LiveTest {
 protected:
  // The returned sender keeps the loop alive: dropping it closes the channel and the task ends.
  // The turn lets the new task start before a test sends frames.
  runtime::Sender<calc::BreathFrame> start_breath_loop() {
    auto [tx, rx] = runtime::channel<calc::BreathFrame>(ble::kBreathChannelCapacity);
    pipeline::BreathLoopContext ctx{events, target, calc::MetabolicModel::Calibre, latest};
    state.tasks->spawn(loop.io().get_executor(), [ctx, rx = std::move(rx)](pipeline::TaskProbe* probe) mutable {
      return pipeline::breath_data_loop(ctx, std::move(rx), probe);
    });
    loop.turn();
    return std::move(tx);
  }

  std::future<bool> drain(std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    return loop.start(state.tasks->drain(*clock, limit));
  }

  pipeline::LatestValues latest = pipeline::make_latest_values();
};

TEST_F(Drain, WaitsUntilTheFramesBufferedAtTheRequestAreStored) {
  const std::string session = start_recording_by_hand();
  auto tx = start_breath_loop();
  // The loop stalls inside its first frame; two more wait in the channel.
  auto stall = latest.hr->lock_blocking();
  for (std::uint32_t n = 1; n <= 3; ++n) ASSERT_TRUE(tx.send_blocking(resting_breath(n)));
  loop.turn();

  auto drained = drain();
  EXPECT_FALSE(finished(drained));
  EXPECT_EQ(count("session_readings", session), 0);
  stall.unlock();
  ASSERT_TRUE(loop.settle(drained));
  EXPECT_TRUE(drained.get());
  EXPECT_EQ(count("session_readings", session), 3);
  EXPECT_EQ(state.tasks->running(), 1u);  // draining does not end the loop
}

TEST_F(Drain, StoresARawConsumersPartialBatch) {
  const std::string session = start_recording_by_hand();
  auto [tx, rx] = runtime::channel<ble::Kvx1RawSample>(ble::kRawChannelCapacity);
  state.tasks->spawn(loop.io().get_executor(),
                     [events = events, ctx = target, rx = std::move(rx)](pipeline::TaskProbe* probe) mutable {
                       return pipeline::raw_stream_consumer(events, ctx, std::move(rx), probe);
  });
  // Seven samples do not fill a batch, and the sender stays open, so neither a full batch nor a
  // close can store them; only the drain can.
  for (std::uint32_t i = 1; i <= 7; ++i) ASSERT_EQ(tx.try_send({i, 20.0, 0.5, {}, 1.0, 1, 1}), runtime::TrySend::ok);

  auto drained = drain();
  ASSERT_TRUE(loop.settle(drained));
  EXPECT_TRUE(drained.get());
  EXPECT_EQ(count("session_raw_samples", session), 7);
}

TEST_F(Drain, GivesUpWhenATaskDoesNotSettleInTime) {
  start_recording_by_hand();
  auto tx = start_breath_loop();
  auto stall = latest.hr->lock_blocking();
  ASSERT_TRUE(tx.send_blocking(resting_breath(1)));
  loop.turn();

  auto drained = drain(std::chrono::seconds(2));
  // The drain must already be asleep on the fixture's clock. Advancing earlier would move the time
  // before its deadline is set, and the two seconds would never run out.
  ASSERT_TRUE(clock->wait_for_sleepers(1));
  clock->advance(std::chrono::seconds(2));
  ASSERT_TRUE(loop.settle(drained));
  EXPECT_FALSE(drained.get());
  stall.unlock();
  loop.turn();
}

TEST_F(Drain, EndedTasksAreNotWaitedFor) {
  { auto tx = start_breath_loop(); }
  loop.turn();
  EXPECT_EQ(state.tasks->running(), 0u);
  auto drained = drain();
  ASSERT_TRUE(loop.settle(drained));
  EXPECT_TRUE(drained.get());
}

}  // namespace
}  // namespace ventalora::test
