#include "runtime/async_mutex.h"

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "runtime/runtime.h"

namespace {

using boost::asio::awaitable;
using ventalora::runtime::AsyncMutex;
using ventalora::runtime::block_on;
using ventalora::runtime::Runtime;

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
    EXPECT_FALSE(cell.try_lock().has_value());
  }
  EXPECT_EQ(**cell.try_lock(), 5);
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
