/*
 * Checks a clock that moves only when told to, which lets tests of sleeps and timeouts run without
 * real waiting. A sleep registers a sleeper with a deadline; advancing the clock makes due
 * sleepers ready, and their coroutines continue when their loop or runtime runs them. The last
 * test covers the real clock.
 */
#include "runtime/manual_clock.h"

#include <chrono>
#include <string>
#include <vector>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include "runtime/async_mutex.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "support/loop.h"

namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;
using namespace ventalora::runtime;
using ventalora::runtime::testing::finished;
using ventalora::runtime::testing::Loop;

TEST(ManualClock, TimeStandsStillUntilAdvancedAndBothClocksMove) {
  ManualClock clock;
  auto start = clock.now();
  auto utc_start = clock.utc_now();
  EXPECT_EQ(clock.now(), start);
  clock.advance(1500ms);
  EXPECT_EQ(clock.now() - start, 1500ms);
  EXPECT_EQ(clock.utc_now() - utc_start, 1500ms);
  clock.advance(-5s);  // ignored: time never runs back
  EXPECT_EQ(clock.now() - start, 1500ms);
}

TEST(ManualClock, SleepCompletesOnlyWhenItsDeadlineIsReached) {
  Loop loop;
  ManualClock clock;
  auto slept = loop.start(clock.sleep(2s));
  // Starting the task already ran it up to its sleep, so the deadline is fixed before the clock
  // moves: 1999 ms is too early, and 1 ms more reaches the 2 s.
  EXPECT_EQ(clock.sleepers(), 1u);
  clock.advance(1999ms);
  loop.turn();
  EXPECT_FALSE(finished(slept));
  clock.advance(1ms);
  loop.turn();
  EXPECT_TRUE(finished(slept));
  EXPECT_EQ(clock.sleepers(), 0u);
}

TEST(ManualClock, OneAdvanceWakesDueSleepsInDeadlineOrder) {
  Loop loop;
  ManualClock clock;
  AsyncMutex<std::vector<std::string>> woke;
  auto sleeper = [&](std::string name, Clock::Duration d) -> awaitable<void> {
    co_await clock.sleep(d);
    (*co_await woke.lock()).push_back(name);
  };
  auto late = loop.start(sleeper("late", 3s));
  auto early = loop.start(sleeper("early", 1s));
  auto later = loop.start(sleeper("not yet", 10s));
  // One jump passes the deadlines at 1 s and 3 s but not the one at 10 s. The 3 s sleeper was
  // started first, so the result shows order by deadline, not by start.
  clock.advance(5s);
  loop.turn();
  EXPECT_EQ(*woke.lock_blocking(), (std::vector<std::string>{"early", "late"}));
  EXPECT_FALSE(finished(later));
}

TEST(ManualClock, ZeroSleepDoesNotWait) {
  Loop loop;
  ManualClock clock;
  auto slept = loop.start(clock.sleep(0s));
  // Finished without a turn of the loop or a move of the clock.
  EXPECT_TRUE(finished(slept));
}

TEST(ManualClock, SleepLosesARaceWithAChannelAndLeavesNoSleeper) {
  using namespace boost::asio::experimental::awaitable_operators;
  Loop loop;
  ManualClock clock;
  auto [tx, rx] = channel<int>(1);
  auto outcome = loop.start([&clock, &rx = rx]() -> awaitable<int> {
    auto first = co_await (rx.recv() || clock.sleep(1500ms));
    // Index 0 means the channel won. One star then reads the variant's member and the other the
    // received item; -1 would mean that the sleep won.
    co_return first.index() == 0 ? **std::get_if<0>(&first) : -1;
  });
  EXPECT_EQ(clock.sleepers(), 1u);
  ASSERT_EQ(tx.try_send(4), TrySend::ok);
  loop.turn();
  EXPECT_EQ(outcome.get(), 4);
  EXPECT_EQ(clock.sleepers(), 0u);  // the losing sleep was withdrawn
}

TEST(ManualClock, TimeoutFiresWhenTheClockPassesIt) {
  using namespace boost::asio::experimental::awaitable_operators;
  Loop loop;
  ManualClock clock;
  auto [tx, rx] = channel<int>(1);
  auto outcome = loop.start([&clock, &rx = rx]() -> awaitable<std::size_t> {
    auto first = co_await (rx.recv() || clock.sleep(1500ms));
    co_return first.index();
  });
  clock.advance(1500ms);
  loop.turn();
  EXPECT_EQ(outcome.get(), 1u);
  // The receive that lost must be withdrawn, so that this item goes to the try_recv below.
  EXPECT_EQ(tx.try_send(5), TrySend::ok);
  EXPECT_EQ(rx.try_recv().value(), 5);
}

TEST(ManualClock, TicksOfATaskOnTheRuntime) {
  Runtime rt(2, 1);
  ManualClock clock;
  auto [tx, rx] = channel<long>(8);
  rt.spawn([&clock, tx = tx]() -> awaitable<void> {
    auto start = clock.now();
    for (int i = 0; i < 3; ++i) {
      co_await clock.sleep(1s);
      co_await tx.send(std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start).count());
    }
  });
  { auto gone = std::move(tx); }
  for (long second = 1; second <= 3; ++second) {
    // The task runs on another thread. Advancing before it sleeps would set its deadline a second
    // after the new time, and with no further advance the receive below would never return.
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(1s);
    EXPECT_EQ(rx.recv_blocking(), std::optional<long>(second));
  }
  // After three ticks the task ends and its sender goes with it, which closes the channel.
  EXPECT_EQ(rx.recv_blocking(), std::nullopt);
}

TEST(SystemClock, ShortSleepCompletes) {
  Runtime rt(2, 1);
  auto clock = system_clock();
  auto before = clock->now();
  block_on(rt.executor(), clock->sleep(1ms));
  // Only the lower bound is checked, since a real sleep may last longer than asked.
  EXPECT_GE(clock->now() - before, 1ms);
}

}  // namespace
