/*
 * Checks a mutex that owns the value it protects and hands it out through guards, taken by
 * coroutines, by blocking threads or by a try that doesn't wait. Tests about order and
 * cancellation use a Loop that they turn by hand, so each step can be examined between turns.
 * Those about real contention use a Runtime with several threads.
 */
#include "runtime/async_mutex.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "support/loop.h"

namespace {

using boost::asio::awaitable;
using ventalora::runtime::AsyncMutex;
using ventalora::runtime::channel;
using ventalora::runtime::Receiver;
using ventalora::runtime::Runtime;
using ventalora::runtime::testing::finished;
using ventalora::runtime::testing::Loop;

TEST(AsyncMutex, HoldsMoveOnlyValue) {
  AsyncMutex<std::unique_ptr<int>> cell(std::make_unique<int>(7));
  auto guard = cell.lock_blocking();
  ASSERT_TRUE(*guard);
  EXPECT_EQ(**guard, 7);
}

TEST(AsyncMutex, TryLockFailsWhileHeldAndSucceedsAfterRelease) {
  AsyncMutex<int> cell(1);
  {
    auto held = cell.try_lock();
    ASSERT_TRUE(held.has_value());
    // The second try comes back empty instead of waiting, which would hang this thread, as the
    // same thread holds the guard.
    EXPECT_FALSE(cell.try_lock().has_value());
  }
  auto again = cell.try_lock();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(**again, 1);
}

TEST(AsyncMutex, MovedGuardReleasesOnce) {
  AsyncMutex<int> cell;
  {
    auto a = cell.lock_blocking();
    auto b = std::move(a);
    *b = 5;
    // The lock now belongs to b alone. When the block ends both guards are destroyed, but the one
    // moved from must not unlock again.
    EXPECT_FALSE(cell.try_lock().has_value());
  }
  EXPECT_EQ(**cell.try_lock(), 5);
}

TEST(AsyncMutex, WaitersAreServedInArrivalOrderWithoutBarging) {
  Loop loop;
  AsyncMutex<std::vector<std::string>> cell;
  auto held = cell.lock_blocking();
  auto waiter = [&](std::string name) -> awaitable<void> {
    auto guard = co_await cell.lock();
    guard->push_back(name);
  };
  std::vector<std::future<void>> done;
  // The lock is already held, so each waiter runs up to its lock call and queues there, in the
  // order a, b, c.
  for (auto name : {"a", "b", "c"}) done.push_back(loop.start(waiter(name)));
  for (auto& d : done) EXPECT_FALSE(finished(d));
  held.unlock();
  // The lock went straight to "a": a newcomer cannot take it in between.
  EXPECT_FALSE(cell.try_lock().has_value());
  loop.turn();
  for (auto& d : done) EXPECT_TRUE(finished(d));
  EXPECT_EQ(*cell.lock_blocking(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(AsyncMutex, GuardHeldAcrossAwaitKeepsOthersOut) {
  Loop loop;
  AsyncMutex<int> cell(0);
  auto [tx, rx] = channel<int>(1);
  auto holder = loop.start([&cell, &rx = rx]() -> awaitable<void> {
    auto guard = co_await cell.lock();
    *guard = 1;
    // Nothing has been sent yet, so the holder stops here with 1 stored. The other task must not
    // see that 1, only the 42 written after the wait.
    auto v = co_await rx.recv();  // suspends while holding the lock
    *guard = *v;
  });
  auto other = loop.start([&cell]() -> awaitable<int> {
    auto guard = co_await cell.lock();
    co_return *guard;
  });
  EXPECT_FALSE(finished(holder));
  EXPECT_FALSE(finished(other));
  ASSERT_TRUE(tx.send_blocking(42));
  loop.turn();
  holder.get();
  EXPECT_EQ(other.get(), 42);  // it saw the value only after the holder let go
}

TEST(AsyncMutex, CancelledWaitDoesNotKeepTheLock) {
  using namespace boost::asio::experimental::awaitable_operators;
  Loop loop;
  AsyncMutex<int> cell;
  auto held = cell.lock_blocking();
  auto outcome = loop.start([&]() -> awaitable<std::size_t> {
    boost::asio::steady_timer timer(loop.io(), std::chrono::milliseconds(0));
    // The first operation to finish cancels the other, and the index tells which it was: 0 for the
    // lock, 1 for the timer. The lock can't win while this test holds it.
    auto first = co_await (cell.lock() || timer.async_wait(boost::asio::use_awaitable));
    co_return first.index();
  });
  ASSERT_TRUE(loop.settle(outcome));  // the expired timer wins the race
  EXPECT_EQ(outcome.get(), 1u);
  held.unlock();
  // Unlocking hands the lock to the next waiter, so a cancelled one still in the queue would keep
  // it taken here.
  EXPECT_TRUE(cell.try_lock().has_value());
}

TEST(AsyncMutex, LockBlockingWaitsForTheTaskThatHoldsIt) {
  Runtime rt(2, 1);
  AsyncMutex<int> cell(0);
  auto [tx, rx] = channel<int>(1);
  auto [started_tx, started_rx] = channel<int>(1);
  rt.spawn([&cell, &rx = rx, started = started_tx]() -> awaitable<void> {
    auto guard = co_await cell.lock();
    // Sent only once the lock is held. The main thread waits for this message, so its
    // lock_blocking can't get in first and read 0.
    co_await started.send(0);
    *guard = *co_await rx.recv();
  });
  ASSERT_TRUE(started_rx.recv_blocking().has_value());
  std::thread releaser([&tx = tx] { tx.send_blocking(9); });
  EXPECT_EQ(*cell.lock_blocking(), 9);
  releaser.join();
}

TEST(AsyncMutex, ManyTasksIncrementingLoseNothing) {
  AsyncMutex<long> counter(0);
  Runtime rt(4, 1);
  constexpr int kTasks = 64;
  constexpr int kSteps = 500;
  std::vector<std::future<void>> done;
  for (int t = 0; t < kTasks; ++t) {
    done.push_back(boost::asio::co_spawn(
        rt.executor(),
        [&]() -> awaitable<void> {
          for (int i = 0; i < kSteps; ++i) {
            auto guard = co_await counter.lock();
            // Read and write are separate steps so that a broken lock shows: two tasks that both
            // read 10 would both write 11. With the lock the sum is 64 * 500 = 32000.
            long seen = *guard;
            *guard = seen + 1;
          }
        },
        boost::asio::use_future));
  }
  for (auto& f : done) f.get();
  EXPECT_EQ(*counter.lock_blocking(), long{kTasks} * kSteps);
}

}  // namespace
