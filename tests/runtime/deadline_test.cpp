// Waiting for a task at most so long: its value in time, none when the time
// runs out (the task aborted and what it still ends with handed on), and an
// escaping exception rethrown.
#include "runtime/deadline.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "runtime/manual_clock.h"
#include "runtime/runtime.h"

namespace {

using boost::asio::awaitable;
using namespace std::chrono_literals;
using namespace ventalora::runtime;

using Late = std::function<awaitable<void>(std::optional<int>)>;

struct DeadlineTest : ::testing::Test {
  // The late value lands in `late_rx`, wrapped: none when the task threw.
  Late late() {
    return [tx = late_channel.first](std::optional<int> v) -> awaitable<void> { (void)tx.try_send(std::move(v)); co_return; };
  }

  std::future<std::optional<int>> wait_for(awaitable<int> task, Clock::Duration limit) {
    return spawn_future(rt.executor(), within<int>(rt.executor(), clock, limit, std::move(task), late()));
  }

  Runtime rt{2, 1};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::pair<Sender<std::optional<int>>, Receiver<std::optional<int>>> late_channel = channel<std::optional<int>>(4);
  Receiver<std::optional<int>>& late_rx = late_channel.second;
};

awaitable<int> sleeps_then(std::shared_ptr<ManualClock> clock, Clock::Duration d, int v) {
  co_await clock->sleep(d);
  co_return v;
}

TEST_F(DeadlineTest, ATaskWithinTheLimitGivesItsValueAndNothingIsHandedOn) {
  auto waited = wait_for(sleeps_then(clock, 2s, 7), 30s);
  ASSERT_TRUE(clock->wait_for_sleepers(2));  // the task and the time limit
  clock->advance(2s);
  EXPECT_EQ(waited.get(), std::optional<int>(7));
  clock->advance(60s);
  EXPECT_EQ(late_rx.try_recv().error(), TryRecv::empty);
}

TEST_F(DeadlineTest, ATaskThatOutlastsTheLimitIsAbortedAndItsEndHandedOn) {
  auto waited = wait_for(sleeps_then(clock, 40s, 7), 30s);
  ASSERT_TRUE(clock->wait_for_sleepers(2));
  clock->advance(30s);
  EXPECT_EQ(waited.get(), std::nullopt);
  // The abort cut the task's sleep short: it ended without a value.
  EXPECT_EQ(late_rx.recv_blocking(), std::optional<std::optional<int>>(std::optional<int>()));
  EXPECT_EQ(clock->sleepers(), 0u);
}

TEST_F(DeadlineTest, AValueReachedAfterTheLimitIsHandedOnToBeUndone) {
  // Busy, not waiting, when the limit passes: the abort cannot stop it.
  std::promise<void> release;
  auto go = release.get_future().share();
  auto busy = [](std::shared_future<void> go) -> awaitable<int> {
    // Past its last wait: a start runs a task up to its first suspension.
    co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
    go.wait();
    co_return 9;
  };
  auto waited = wait_for(busy(go), 30s);
  ASSERT_TRUE(clock->wait_for_sleepers(1));
  clock->advance(30s);
  EXPECT_EQ(waited.get(), std::nullopt);
  release.set_value();
  EXPECT_EQ(late_rx.recv_blocking(), std::optional<std::optional<int>>(9));
}

TEST_F(DeadlineTest, AnExceptionOfTheTaskIsRethrown) {
  auto fails = []() -> awaitable<int> {
    throw std::runtime_error("boom");
    co_return 0;
  };
  auto waited = wait_for(fails(), 30s);
  EXPECT_THROW(waited.get(), std::runtime_error);
}

}  // namespace
