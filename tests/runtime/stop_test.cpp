#include "runtime/stop.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/runtime.h"

namespace {

using namespace std::chrono_literals;
using namespace ventalora::runtime;

TEST(Stop, ATokenSeesTheStopOfItsSourceFromAnyThreadAndADroppedSourceStopsToo) {
  auto source = StopSource::armed();
  const StopToken token = source.token();
  EXPECT_TRUE(source.active());
  EXPECT_FALSE(token.stop_requested());
  std::thread([&] { source.request_stop(); }).join();
  EXPECT_TRUE(token.stop_requested());
  EXPECT_FALSE(source.active());
  EXPECT_TRUE(source.token().stop_requested());

  StopToken orphan;
  {
    auto gone = StopSource::armed();
    orphan = gone.token();
  }
  EXPECT_TRUE(orphan.stop_requested());
  EXPECT_TRUE(StopToken{}.stop_requested());
  EXPECT_FALSE(StopSource{}.active());
}

TEST(Stop, AWaitForTheNextItemEndsWithTheItemTheEndOfTheChannelOrTheStop) {
  Runtime rt{2};
  auto [tx, rx] = channel<int>(4);
  auto source = StopSource::armed();
  ASSERT_TRUE(tx.send_blocking(7));
  auto first = block_on(rt.executor(), recv_or_stop(rx, source.token()));
  EXPECT_EQ(first.item, 7);
  EXPECT_FALSE(first.stopped);

  // Waiting on an empty channel: the stop ends the wait.
  auto waiting = spawn_future(rt.executor(), recv_or_stop(rx, source.token()));
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  source.request_stop();
  auto stopped = waiting.get();
  EXPECT_EQ(stopped.item, std::nullopt);
  EXPECT_TRUE(stopped.stopped);

  // The channel's end, with no stop, is no stop.
  auto running = StopSource::armed();
  tx.close();
  auto ended = block_on(rt.executor(), recv_or_stop(rx, running.token()));
  EXPECT_EQ(ended.item, std::nullopt);
  EXPECT_FALSE(ended.stopped);
}

TEST(Stop, ASendWaitingForRoomEndsWithTheStopOrIsRefusedWithoutAReceiver) {
  Runtime rt{2};
  auto [tx, rx] = channel<int>(1);
  auto source = StopSource::armed();
  EXPECT_EQ(block_on(rt.executor(), send_or_stop(tx, 1, source.token())), Delivery::sent);
  auto waiting = spawn_future(rt.executor(), send_or_stop(tx, 2, source.token()));
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  source.request_stop();
  EXPECT_EQ(waiting.get(), Delivery::stopped);

  auto running = StopSource::armed();
  { auto gone = std::move(rx); }
  EXPECT_EQ(block_on(rt.executor(), send_or_stop(tx, 3, running.token())), Delivery::refused);
}

}  // namespace
