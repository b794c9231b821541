/*
 * Tests the queue's order and its endings: empty, timed out, last sender gone, receiver gone.
 * Structured bindings hold both ends, so a test ends one side by moving it away or assigning over
 * it.
 */
#include "ant/unbounded_queue.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace ventalora::ant {
namespace {

using namespace std::chrono_literals;
constexpr auto kPatience = 10s;

TEST(UnboundedQueue, DeliversInOrderAndReportsEmpty) {
  auto [tx, rx] = unbounded_queue<int>();
  EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::empty));
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(tx.send(i));
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_EQ(rx.recv(kPatience), 2);
  EXPECT_EQ(rx.try_recv(), 3);
  // The one wait meant to run out, hence the short time.
  EXPECT_EQ(rx.recv(1ms), std::unexpected(RecvError::timeout));
}

TEST(UnboundedQueue, ReceiverDrainsBeforeSeeingTheLastSenderGone) {
  auto [tx, rx] = unbounded_queue<int>();
  {
    auto copy = tx;
    tx = UnboundedSender<int>();  // the copy still holds the queue open
    EXPECT_TRUE(copy.send(7));
    EXPECT_EQ(rx.try_recv(), 7);
    EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::empty));
    EXPECT_TRUE(copy.send(8));
  }
  // The 8 was sent before the last sender went, and must still arrive ahead of the disconnect.
  EXPECT_EQ(rx.recv(kPatience), 8);
  EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::disconnected));
  EXPECT_EQ(rx.recv(kPatience), std::unexpected(RecvError::disconnected));
}

TEST(UnboundedQueue, SendsAfterTheReceiverIsGoneAreDropped) {
  auto [tx, rx] = unbounded_queue<int>();
  EXPECT_TRUE(tx.is_connected());
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.is_connected());
  EXPECT_FALSE(tx.send(1));
  EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::disconnected));  // moved-from end is inert
}

TEST(UnboundedQueue, BlockedReceiverWakesForAnItemOrTheEnd) {
  auto [tx, rx] = unbounded_queue<int>();
  // The sender is moved in, not copied. A copy left in the test would keep the queue open, and the
  // second recv would time out instead of reporting the end.
  std::thread sender([tx = std::move(tx)]() mutable {
    tx.send(42);
    tx = UnboundedSender<int>();
  });
  EXPECT_EQ(rx.recv(kPatience), 42);
  EXPECT_EQ(rx.recv(kPatience), std::unexpected(RecvError::disconnected));
  sender.join();
}

}  // namespace
}  // namespace ventalora::ant
