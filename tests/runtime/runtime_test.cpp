#include "runtime/runtime.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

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
