/*
 * Checks channels with many senders and one receiver, bounded and unbounded, from coroutines and
 * from plain threads. Most cases turn on who is waiting and how a channel ends: by an explicit
 * close, by the loss of the receiver, or by the last sender going away. Tests that need an exact
 * order of steps run on a Loop turned by hand; those about draining and contention use a Runtime
 * or real threads. Moving an end into a short-lived local is how a test drops it.
 */
#include "runtime/channel.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "support/loop.h"

namespace {

using boost::asio::awaitable;
using namespace ventalora::runtime;
using ventalora::runtime::testing::finished;
using ventalora::runtime::testing::Loop;

// Drains a receiver on the runtime and returns everything it got.
template <class T>
std::vector<T> drain(Runtime& rt, Receiver<T>& rx) {
  // Runs until recv returns nothing, which happens only once the channel is closed and empty. A
  // caller that still keeps an open sender would therefore block here for good.
  return block_on(rt.executor(), [](Receiver<T>& r) -> awaitable<std::vector<T>> {
    std::vector<T> got;
    while (auto item = co_await r.recv()) got.push_back(std::move(*item));
    co_return got;
  }(rx));
}

TEST(Channel, ReceiverDrainsBufferedItemsBeforeSeeingTheEnd) {
  struct Case {
    const char* name;
    bool close_explicitly;
  };
  // The two ways to end differ in the fourth item. After close() it is refused and 1, 2, 3 remain;
  // after dropping only one of two senders it is still accepted, and all four are delivered.
  for (auto c : {Case{"last sender dropped", false}, Case{"close()", true}}) {
    SCOPED_TRACE(c.name);
    Runtime rt(2, 1);
    auto [tx, rx] = channel<int>(4);
    auto tx2 = tx;
    EXPECT_EQ(tx.try_send(1), TrySend::ok);
    EXPECT_EQ(tx2.try_send(2), TrySend::ok);
    EXPECT_EQ(tx.try_send(3), TrySend::ok);
    if (c.close_explicitly) {
      rx.close();
      EXPECT_EQ(tx.try_send(4), TrySend::closed);
    } else {
      { auto gone = std::move(tx); }
      EXPECT_EQ(tx2.try_send(4), TrySend::ok);  // one sender is still there
      { auto gone = std::move(tx2); }
    }
    auto expected = c.close_explicitly ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 2, 3, 4};
    EXPECT_EQ(drain(rt, rx), expected);
    // The end is reported as closed rather than empty, so a receiver can tell that nothing more
    // will come.
    EXPECT_EQ(rx.try_recv().error(), TryRecv::closed);
  }
}

TEST(Channel, TrySendOnFullChannelDropsTheItemAndCapacityIsRespected) {
  auto [tx, rx] = channel<int>(2);
  EXPECT_EQ(tx.try_send(1), TrySend::ok);
  EXPECT_EQ(tx.try_send(2), TrySend::ok);
  // A refused item is gone and is not queued for later. Taking 1 frees one slot, which 4 fills, so
  // the receiver sees 1, 2, 4.
  EXPECT_EQ(tx.try_send(3), TrySend::full);
  EXPECT_EQ(rx.size(), 2u);
  EXPECT_EQ(rx.try_recv().value(), 1);
  EXPECT_EQ(tx.try_send(4), TrySend::ok);
  EXPECT_EQ(rx.try_recv().value(), 2);
  EXPECT_EQ(rx.try_recv().value(), 4);  // 3 was dropped
  EXPECT_EQ(rx.try_recv().error(), TryRecv::empty);
}

TEST(Channel, ZeroCapacityHoldsOneItem) {
  // A capacity of 0 behaves like 1: the first item is buffered without a receiver waiting for it,
  // and the second finds the channel full.
  auto [tx, rx] = channel<int>(0);
  EXPECT_EQ(tx.try_send(1), TrySend::ok);
  EXPECT_EQ(tx.try_send(2), TrySend::full);
}

TEST(Channel, SendToDroppedReceiverFails) {
  Runtime rt(2, 1);
  auto [tx, rx] = channel<std::unique_ptr<int>>(4);
  EXPECT_EQ(tx.try_send(std::make_unique<int>(1)), TrySend::ok);
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  // Only one of four slots was used, so the refusals come from the missing receiver and not from a
  // lack of room. The waiting forms must return false at once instead of blocking.
  EXPECT_EQ(tx.try_send(std::make_unique<int>(2)), TrySend::closed);
  EXPECT_FALSE(block_on(rt.executor(), tx.send(std::make_unique<int>(3))));
  EXPECT_FALSE(tx.send_blocking(std::make_unique<int>(4)));
}

TEST(Channel, BlockedSenderWaitsForRoomAndKeepsOrder) {
  Loop loop;
  auto [tx, rx] = channel<int>(1);
  ASSERT_EQ(tx.try_send(1), TrySend::ok);
  auto second = loop.start(tx.send(2));
  auto third = loop.start(tx.send(3));
  EXPECT_FALSE(finished(second));
  EXPECT_FALSE(finished(third));
  EXPECT_EQ(rx.size(), 1u);  // capacity 1: the waiting items are not buffered
  // Taking 1 frees the only slot, and the oldest waiting send moves its 2 into it. The send of 3
  // has to wait until 2 is taken.
  EXPECT_EQ(rx.try_recv().value(), 1);
  loop.turn();
  EXPECT_TRUE(second.get());
  EXPECT_FALSE(finished(third));
  EXPECT_EQ(rx.try_recv().value(), 2);
  // The loop has not turned since 2 was taken, yet 3 is already there: the receive itself moves a
  // waiting item in, without the sender's coroutine having to run first.
  EXPECT_EQ(rx.try_recv().value(), 3);
  loop.turn();
  EXPECT_TRUE(third.get());
}

TEST(Channel, BlockedSenderIsWokenWithFalse) {
  struct Case {
    const char* name;
    bool drop_receiver;
  };
  for (auto c : {Case{"receiver dropped", true}, Case{"closed", false}}) {
    SCOPED_TRACE(c.name);
    Loop loop;
    auto [tx, rx] = channel<int>(1);
    ASSERT_EQ(tx.try_send(1), TrySend::ok);
    auto blocked = loop.start(tx.send(2));
    ASSERT_FALSE(finished(blocked));
    // The optional lets one branch destroy the receiver at a chosen moment and the other keep it
    // for the checks at the end.
    std::optional<Receiver<int>> keep(std::move(rx));
    if (c.drop_receiver) {
      keep.reset();
    } else {
      keep->close();
    }
    loop.turn();
    ASSERT_TRUE(finished(blocked));
    EXPECT_FALSE(blocked.get());
    if (keep) {  // closing keeps what was buffered, not what was waiting
      EXPECT_EQ(keep->try_recv().value(), 1);
      EXPECT_EQ(keep->try_recv().error(), TryRecv::closed);
    }
  }
}

TEST(Channel, BlockedReceiverIsWokenByCloseAndByLastSenderGone) {
  for (bool close_explicitly : {true, false}) {
    SCOPED_TRACE(close_explicitly ? "close()" : "last sender gone");
    Loop loop;
    auto [tx, rx] = channel<int>(4);
    auto waiting = loop.start(rx.recv());
    ASSERT_FALSE(finished(waiting));
    // Holds the only sender, so the reset below leaves the channel with none. The other branch
    // shows that a sender can close the channel too.
    std::optional<Sender<int>> keep(std::move(tx));
    if (close_explicitly) {
      keep->close();
    } else {
      keep.reset();
    }
    loop.turn();
    ASSERT_TRUE(finished(waiting));
    EXPECT_EQ(waiting.get(), std::nullopt);
  }
}

TEST(Channel, BlockedReceiverGetsTheNextItemFromAPlainThread) {
  Loop loop;
  auto [tx, rx] = channel<std::string>(4);
  auto waiting = loop.start(rx.recv());
  ASSERT_FALSE(finished(waiting));
  // The thread has ended before the loop turns, so the item has to be stored for the waiting
  // receiver until its coroutine runs again.
  std::thread([tx = tx] { EXPECT_TRUE(tx.send_blocking("breath")); }).join();
  loop.turn();
  EXPECT_EQ(waiting.get(), std::optional<std::string>("breath"));
  EXPECT_EQ(rx.size(), 0u);  // handed over, not buffered
}

TEST(Channel, InFlightSendKeepsTheChannelOpenAfterItsSenderIsGone) {
  Loop loop;
  auto [tx, rx] = channel<int>(1);
  ASSERT_EQ(tx.try_send(1), TrySend::ok);
  // The send waits because 1 fills the only slot. From here on it alone keeps the channel open, as
  // the sender is dropped next; its 2 must still arrive before the channel counts as closed.
  auto pending = loop.start(tx.send(2));
  { auto gone = std::move(tx); }
  ASSERT_FALSE(finished(pending));
  EXPECT_EQ(rx.try_recv().value(), 1);
  loop.turn();
  EXPECT_TRUE(pending.get());
  EXPECT_EQ(rx.try_recv().value(), 2);
  EXPECT_EQ(rx.try_recv().error(), TryRecv::closed);  // closed once the send was done
}

TEST(Channel, UnboundedSendNeverWaits) {
  auto [tx, rx] = unbounded_channel<int>();
  boost::asio::io_context io;
  for (int i = 0; i < 10000; ++i) EXPECT_EQ(tx.try_send(i), TrySend::ok);
  auto sent = boost::asio::co_spawn(io, tx.send(10000), boost::asio::use_future);
  io.poll();  // runs what is ready; a send that waited would not be
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(sent.get());
  // 10000 items from the loop and one from the coroutine, none of them received.
  EXPECT_EQ(rx.size(), 10001u);
}

TEST(Channel, RecvCancelledByTimeoutLosesNoLaterItem) {
  using namespace boost::asio::experimental::awaitable_operators;
  Loop loop;
  auto [tx, rx] = channel<int>(4);
  auto outcome = loop.start([&loop, &rx = rx]() -> awaitable<std::size_t> {
    boost::asio::steady_timer timer(loop.io(), std::chrono::milliseconds(0));
    // The channel is empty, so only the timer can finish. It cancels the receive, which must leave
    // the queue of waiters, or the 7 sent below would go to a receiver that is no longer there.
    auto first = co_await (rx.recv() || timer.async_wait(boost::asio::use_awaitable));
    co_return first.index();
  });
  ASSERT_TRUE(loop.settle(outcome));
  EXPECT_EQ(outcome.get(), 1u);  // the timer won
  EXPECT_EQ(tx.try_send(7), TrySend::ok);
  EXPECT_EQ(rx.try_recv().value(), 7);  // the cancelled wait did not take it
}

TEST(Channel, SendCancelledByTimeoutIsNotDelivered) {
  using namespace boost::asio::experimental::awaitable_operators;
  Loop loop;
  auto [tx, rx] = channel<int>(1);
  ASSERT_EQ(tx.try_send(1), TrySend::ok);
  auto outcome = loop.start([&loop, &tx = tx]() -> awaitable<std::size_t> {
    boost::asio::steady_timer timer(loop.io(), std::chrono::milliseconds(0));
    // The channel is full, so the send waits and the timer wins. Cancelling must withdraw the
    // waiting 2 as well; otherwise it would slip in when 1 is taken.
    auto first = co_await (tx.send(2) || timer.async_wait(boost::asio::use_awaitable));
    co_return first.index();
  });
  ASSERT_TRUE(loop.settle(outcome));
  EXPECT_EQ(outcome.get(), 1u);
  EXPECT_EQ(rx.try_recv().value(), 1);
  EXPECT_EQ(rx.try_recv().error(), TryRecv::empty);  // the withdrawn 2 never arrives
  EXPECT_EQ(tx.try_send(3), TrySend::ok);
}

TEST(Channel, AnIdleSenderLearnsThatTheChannelClosed) {
  struct Case {
    const char* name;
    bool drop_receiver;
  };
  for (auto c : {Case{"receiver dropped", true}, Case{"close()", false}}) {
    SCOPED_TRACE(c.name);
    Loop loop;
    auto [tx, rx] = channel<int>(1);
    // Waits for the end of the channel without sending anything, so a producer with nothing to
    // deliver can still learn that it should stop.
    auto told = loop.start(tx.wait_closed());
    EXPECT_FALSE(finished(told));
    ASSERT_EQ(tx.try_send(1), TrySend::ok);  // traffic is not an end
    EXPECT_EQ(rx.try_recv().value(), 1);
    loop.turn();
    EXPECT_FALSE(finished(told));
    if (c.drop_receiver) {
      // The receiver is destroyed at the closing brace, before the wait is settled below.
      auto gone = std::move(rx);
    } else {
      rx.close();
    }
    ASSERT_TRUE(loop.settle(told));
    // Once closed, a later wait completes at once.
    EXPECT_TRUE(loop.settle(loop.start(tx.wait_closed()), 1));
  }
}

TEST(Channel, WaitForCloseCancelledByTimeoutLeavesTheChannelUsable) {
  using namespace boost::asio::experimental::awaitable_operators;
  Loop loop;
  auto [tx, rx] = channel<int>(1);
  auto outcome = loop.start([&loop, &tx = tx]() -> awaitable<std::size_t> {
    boost::asio::steady_timer timer(loop.io(), std::chrono::milliseconds(0));
    auto first = co_await (tx.wait_closed() || timer.async_wait(boost::asio::use_awaitable));
    co_return first.index();
  });
  ASSERT_TRUE(loop.settle(outcome));
  EXPECT_EQ(outcome.get(), 1u);
  // A cancelled wait for the close must not itself close the channel: sending and receiving go on
  // as before.
  EXPECT_EQ(tx.try_send(2), TrySend::ok);
  EXPECT_EQ(rx.try_recv().value(), 2);
}

TEST(Channel, ManyProducersLoseNothing) {
  Runtime rt(4, 1);
  constexpr int kProducers = 8;
  constexpr int kEach = 2000;
  auto [tx, rx] = channel<int>(16);
  for (int p = 0; p < kProducers; ++p) {
    rt.spawn([tx, p]() -> awaitable<void> {
      // Gives each producer its own range: producer 3 sends 6000 to 7999, so dividing a value by
      // 2000 tells who sent it. Sixteen slots for 16000 items make the producers wait often.
      for (int i = 0; i < kEach; ++i) co_await tx.send(p * kEach + i);
    });
  }
  { auto gone = std::move(tx); }
  // Ends once the tasks have let go of their copies of the sender. The test's own sender had to be
  // dropped first, or this would wait forever.
  auto got = drain(rt, rx);
  ASSERT_EQ(got.size(), std::size_t{kProducers} * kEach);
  // A set drops duplicates, so equal sizes mean that no item was delivered twice.
  EXPECT_EQ(std::set<int>(got.begin(), got.end()).size(), got.size());
  // Each producer's items arrive in the order it sent them.
  std::vector<int> last(kProducers, -1);
  for (int v : got) {
    // Starting from -1 lets the very first value, 0, pass. Items of different producers may mix
    // freely; only the order within one producer is checked.
    EXPECT_GT(v, last[v / kEach]);
    last[v / kEach] = v;
  }
}

TEST(Channel, PlainThreadsOnBothEnds) {
  auto [tx, rx] = channel<int>(2);
  // The sender moves into the thread and goes away with it. That ends the receive loop below, so
  // the join can come after it.
  std::thread producer([tx = std::move(tx)] {
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send_blocking(i));
  });
  int expected = 0;
  while (auto v = rx.recv_blocking()) EXPECT_EQ(*v, expected++);
  producer.join();
  EXPECT_EQ(expected, 1000);
}

}  // namespace
