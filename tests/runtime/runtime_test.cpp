#include "runtime/runtime.h"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "runtime/blocking.h"
#include "runtime/channel.h"

namespace {

using boost::asio::awaitable;
using namespace ventalora::runtime;

TEST(Runtime, BlockOnReturnsTheValueOrRethrows) {
  Runtime rt(2, 1);
  EXPECT_EQ(block_on(rt.executor(), []() -> awaitable<int> { co_return 42; }()), 42);
  EXPECT_THROW(block_on(rt.executor(), []() -> awaitable<void> {
                 throw std::runtime_error("boom");
                 co_return;
               }()),
               std::runtime_error);
}

TEST(Runtime, FailingTaskIsContainedAndOthersRun) {
  Runtime rt(2, 1);
  rt.spawn([]() -> awaitable<void> {
    throw std::runtime_error("task failed on purpose");
    co_return;
  });
  rt.spawn([]() -> awaitable<int> {
    throw 7;  // not a std::exception
    co_return 0;
  });
  auto [tx, rx] = channel<int>(1);
  rt.spawn([tx = tx]() -> awaitable<void> { co_await tx.send(1); });
  EXPECT_EQ(rx.recv_blocking(), std::optional<int>(1));
}

TEST(Runtime, BlockingPoolRunsApartFromTheWorkers) {
  Runtime rt(1, 1);
  std::atomic<bool> release{false};
  auto [tx, rx] = channel<int>(2);
  // Holds the only blocking thread; the single worker must stay free.
  boost::asio::post(rt.blocking_executor(), [&release, tx = tx] {
    while (!release.load()) std::this_thread::yield();
    tx.send_blocking(2);
  });
  EXPECT_EQ(block_on(rt.executor(), []() -> awaitable<int> { co_return 1; }()), 1);
  release = true;
  EXPECT_EQ(rx.recv_blocking(), std::optional<int>(2));
}

// A task waits for blocking work without holding a worker: with one worker,
// the work itself can have another task run on it meanwhile.
TEST(Runtime, RunBlockingLeavesTheWorkersFreeAndHandsBackTheResult) {
  Runtime rt(1, 1);
  std::atomic<bool> other_task_ran{false};
  auto waited = boost::asio::co_spawn(
      rt.executor(),
      [&]() -> awaitable<int> {
        co_return co_await run_blocking(rt.blocking_executor(), [&] {
          block_on(rt.executor(), [&]() -> awaitable<void> {
            other_task_ran = true;
            co_return;
          }());
          return 7;
        });
      },
      boost::asio::use_future);
  ASSERT_EQ(waited.wait_for(std::chrono::seconds(30)), std::future_status::ready);  // a hang guard
  EXPECT_EQ(waited.get(), 7);
  EXPECT_TRUE(other_task_ran);
  EXPECT_THROW(block_on(rt.executor(),
                        [&]() -> awaitable<int> {
                          co_return co_await run_blocking(rt.blocking_executor(),
                                                          []() -> int { throw std::runtime_error("disk gone"); });
                        }()),
               std::runtime_error);
}

TEST(Runtime, StopIsIdempotentAndSafeFromATask) {
  Runtime rt(2, 1);
  auto [tx, rx] = channel<int>(1);
  rt.spawn([&rt, tx = tx]() -> awaitable<void> {
    tx.try_send(1);
    rt.stop();  // from a worker: stops without joining itself
    co_return;
  });
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.recv_blocking(), std::optional<int>(1));
  rt.stop();
  rt.stop();
}

TEST(Runtime, DefaultWorkerCountIsAtLeastTwo) {
  Runtime rt;
  // Two tasks that each wait for the other can only both finish on two threads.
  std::atomic<int> arrived{0};
  auto meet = [&arrived]() {
    arrived.fetch_add(1);
    while (arrived.load() < 2) std::this_thread::yield();
  };
  auto a = boost::asio::co_spawn(rt.executor(), [&]() -> awaitable<void> { meet(); co_return; }, boost::asio::use_future);
  auto b = boost::asio::co_spawn(rt.executor(), [&]() -> awaitable<void> { meet(); co_return; }, boost::asio::use_future);
  a.get();
  b.get();
}

}  // namespace

namespace {

using boost::asio::awaitable;
using namespace ventalora::runtime;

TEST(Runtime, AbortEndsATaskWaitingOnItsChannelAndClosesWhatItHolds) {
  Runtime rt(2, 1);
  auto [in_tx, in_rx] = channel<int>(4);
  auto [out_tx, out_rx] = channel<int>(4);
  auto task = rt.spawn_abortable([rx = std::move(in_rx), tx = std::move(out_tx)]() mutable -> awaitable<void> {
    // Locals unwind in reverse order: the receiver is gone before the
    // output closes, so once the output has ended our sends are refused.
    auto out = std::move(tx);
    auto in = std::move(rx);
    while (auto v = co_await in.recv()) co_await out.send(*v * 10);
  });
  ASSERT_TRUE(in_tx.send_blocking(1));
  EXPECT_EQ(out_rx.recv_blocking(), std::optional<int>(10));
  EXPECT_FALSE(task.is_finished());
  task.abort();
  // The task unwound: its sender is gone, so the output channel ends, and
  // its receiver is gone, so our sends are refused.
  EXPECT_EQ(out_rx.recv_blocking(), std::nullopt);
  EXPECT_FALSE(in_tx.send_blocking(2));
  while (!task.is_finished()) std::this_thread::yield();
  task.abort();  // repeating it after the end is harmless
}

TEST(Runtime, AbortWhileTheTaskRunsTakesEffectWhenItNextWaits) {
  Runtime rt(2, 1);
  std::atomic<bool> go{false};
  auto [tx, rx] = channel<int>(1);
  ASSERT_EQ(tx.try_send(0), TrySend::ok);  // full: the task's send will have to wait
  auto task = rt.spawn_abortable([&go, tx = tx]() -> awaitable<void> {
    while (!go.load()) std::this_thread::yield();  // busy, not waiting, when aborted
    co_await tx.send(1);                             // this wait is cut short
  });
  { auto gone = std::move(tx); }
  task.abort();  // queued behind the running step
  go = true;
  while (!task.is_finished()) std::this_thread::yield();
  EXPECT_EQ(rx.recv_blocking(), std::optional<int>(0));
  EXPECT_EQ(rx.recv_blocking(), std::nullopt);  // 1 was never delivered
}

// A task waiting on the first of two channels (a || b) while both deliver at
// once from other threads: the losing wait is cancelled while its own
// completion may be under way. Every round must end with one winner and no
// harm to the process (the pool has four threads, so the two completions can
// meet on two of them).
TEST(Runtime, ARaceOfTwoWaitsEndsCleanlyWhenBothCompleteAtOnce) {
  using boost::asio::experimental::awaitable_operators::operator||;
  Runtime rt(4, 1);
  for (int round = 0; round < 2000; ++round) {
    auto [a_tx, a_rx] = channel<int>(1);
    auto [b_tx, b_rx] = channel<int>(1);
    std::promise<std::size_t> winner;
    auto won = winner.get_future();
    rt.spawn([a = std::move(a_rx), b = std::move(b_rx), &winner]() mutable -> awaitable<void> {
      auto race = a.recv() || b.recv();
      auto outcome = co_await std::move(race);
      winner.set_value(outcome.index());
    });
    std::atomic<int> ready{0};
    auto deliver = [&ready](Sender<int>& tx) {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      (void)tx.try_send(1);
    };
    // Give the task a moment to start waiting on both, then deliver to both.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    std::thread first(deliver, std::ref(a_tx));
    std::thread second(deliver, std::ref(b_tx));
    first.join();
    second.join();
    ASSERT_EQ(won.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "round " << round;
    EXPECT_LT(won.get(), 2U);
  }
}

}  // namespace
