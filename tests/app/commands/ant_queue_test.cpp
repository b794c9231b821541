// Searches queued behind a slow stick: the one that runs holds a thread of
// the blocking pool, the ones waiting their turn hold none, so other
// blocking work (an export, the exit's) is not held up behind the queue.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "ant/support/fake_usb.h"
#include "app/invoke_handler.h"
#include "app/support/app_fixture.h"
#include "app/support/call_recorder.h"
#include "runtime/blocking.h"
#include "runtime/runtime.h"
#include "support/recorded_events.h"

namespace ventalora::test {
namespace {

using namespace std::chrono_literals;

// A stick whose pauses hold the calling thread until the test lets them go.
class SlowStick {
 public:
  void pause(std::chrono::milliseconds length) {
    std::unique_lock lock(mutex_);
    ++paused_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    --paused_;
    elapsed_ += length.count();
  }
  bool wait_until_paused() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return paused_ > 0; });
  }
  void hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    changed_.notify_all();
  }
  std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(elapsed_.load())); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int paused_ = 0;
  bool held_ = false;
  std::atomic<std::int64_t> elapsed_{0};
};

TEST(AntQueue, SearchesWaitingTheirTurnHoldNoThreadOfTheBlockingPool) {
  runtime::Runtime rt{2, 3};
  app::AppContext ctx;
  ctx.state = make_test_state();
  ctx.runtime = &rt;
  ctx.events = std::make_shared<RecordedEvents>();
  ant::testing::FakeUsb usb;
  usb.add();
  SlowStick stick;
  ant::AntManagerOptions options;
  options.network_key = ant::NetworkKey{1, 2, 3, 4, 5, 6, 7, 8};
  options.sleep = [&](std::chrono::milliseconds pause) { stick.pause(pause); };
  options.now = [&] { return stick.now(); };
  auto manager = ant::AntManager::create(usb, options);
  ASSERT_TRUE(manager) << manager.error();
  *ctx.state->ant_manager->lock_blocking() = std::move(*manager);

  stick.hold(true);
  std::vector<CallRecorder> searches(5);
  for (auto& rec : searches) ASSERT_TRUE(app::invoke_handler(ctx, "scan_ant_devices", "{}", rec.responder()));
  ASSERT_TRUE(stick.wait_until_paused());  // the first search is in its pause, the others wait

  // More blocking work than the pool has threads besides the running search.
  std::vector<std::future<int>> others;
  for (int n = 0; n < 3; ++n) {
    others.push_back(runtime::spawn_future(rt.executor(), runtime::run_blocking(rt.blocking_executor(), [n] { return n; })));
  }
  for (auto& other : others) EXPECT_EQ(other.wait_for(10s), std::future_status::ready);

  stick.hold(false);
  for (auto& rec : searches) {
    auto answers = rec.wait_for(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok) << answers[0].text;
  }
  ctx.state->ant_manager->lock_blocking()->reset();
}

}  // namespace
}  // namespace ventalora::test
