#include "runtime/stop.h"

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "support/loop.h"
#include "support/thrown.h"

namespace {

using namespace std::chrono_literals;
using namespace ventalora::runtime;
using boost::asio::awaitable;
using ventalora::runtime::testing::finished;
using ventalora::runtime::testing::Loop;
using ventalora::runtime::testing::thrown_so_far;

// Wakes that a token's stop still keeps for waits racing it.
std::size_t kept_wakes(const StopToken& token) { return detail::StopAccess::state(token)->kept(); }

std::vector<int> take_buffered(Receiver<int>& rx) {
  std::vector<int> items;
  while (auto item = rx.try_recv()) items.push_back(*item);
  return items;
}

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

// A receive racing the stop (and, in the rows that say so, the end of a
// consumer's channel), on a loop turned by hand: `before` runs before the
// wait starts, `during` once it waits.
struct RecvFixture {
  RecvFixture() {
    auto [t, r] = channel<int>(1);
    tx.emplace(std::move(t));
    rx.emplace(std::move(r));
    auto [ot, orx] = channel<int>(1);
    out_tx.emplace(std::move(ot));
    out_rx.emplace(std::move(orx));
  }
  std::optional<Sender<int>> tx;
  std::optional<Receiver<int>> rx;
  std::optional<Sender<int>> out_tx;  // the consumer's channel
  std::optional<Receiver<int>> out_rx;
  StopSource source = StopSource::armed();
};

struct RecvCase {
  const char* name;
  void (*before)(RecvFixture&);
  void (*during)(RecvFixture&);  // null: the wait ends without waiting
  bool consumer_only;            // a row about the consumer's end
  std::optional<int> item;
  bool stopped;
  bool consumer_gone;
  std::vector<int> left;  // in the channel afterwards
};

void nothing(RecvFixture&) {}

TEST(Stop, AReceiveEndsWithTheItemTheStopTheChannelsEndOrTheConsumersEndWithoutThrowing) {
  const RecvCase cases[] = {
      {"an item already buffered", [](RecvFixture& f) { (void)f.tx->try_send(7); }, nullptr, false, 7, false, false,
       {}},
      {"an item sent while waiting", nothing, [](RecvFixture& f) { (void)f.tx->try_send(7); }, false, 7, false, false,
       {}},
      {"the stop requested before, an item buffered",
       [](RecvFixture& f) {
         (void)f.tx->try_send(7);
         f.source.request_stop();
       },
       nullptr, false, std::nullopt, true, false, {7}},
      {"the stop requested from another thread while waiting", nothing,
       [](RecvFixture& f) { std::thread([&f] { f.source.request_stop(); }).join(); }, false, std::nullopt, true, false,
       {}},
      {"the source replaced while waiting", nothing, [](RecvFixture& f) { f.source = StopSource::armed(); }, false,
       std::nullopt, true, false, {}},
      {"the channel closed while waiting", nothing, [](RecvFixture& f) { f.tx->close(); }, false, std::nullopt, false,
       false, {}},
      {"the last sender gone while waiting", nothing, [](RecvFixture& f) { f.tx.reset(); }, false, std::nullopt, false,
       false, {}},
      {"the consumer's receiver gone before, an item buffered",
       [](RecvFixture& f) {
         (void)f.tx->try_send(7);
         f.out_rx.reset();
       },
       nullptr, true, std::nullopt, false, true, {7}},
      {"the consumer's receiver gone while waiting", nothing, [](RecvFixture& f) { f.out_rx.reset(); }, true,
       std::nullopt, false, true, {}},
      {"the consumer's channel closed from another thread while waiting", nothing,
       [](RecvFixture& f) { std::thread([&f] { f.out_tx->close(); }).join(); }, true, std::nullopt, false, true, {}},
  };
  for (const auto& c : cases) {
    for (bool with_consumer : {false, true}) {
      if (c.consumer_only && !with_consumer) continue;
      SCOPED_TRACE(std::string(c.name) + (with_consumer ? ", with a consumer" : ""));
      Loop loop;
      RecvFixture f;
      const StopToken token = f.source.token();
      const auto thrown = thrown_so_far();
      c.before(f);
      auto done = with_consumer ? loop.start(recv_or_stop(*f.rx, token, *f.out_tx))
                                : loop.start(recv_or_stop(*f.rx, token));
      if (c.during) {
        ASSERT_FALSE(finished(done)) << "the receive did not wait";
        c.during(f);
      }
      ASSERT_TRUE(loop.settle(done));
      const auto got = done.get();
      EXPECT_EQ(got.item, c.item);
      EXPECT_EQ(got.stopped, c.stopped);
      EXPECT_EQ(got.consumer_gone, c.consumer_gone);
      EXPECT_EQ(thrown_so_far(), thrown);
      EXPECT_EQ(kept_wakes(token), 0u);
      EXPECT_EQ(take_buffered(*f.rx), c.left);
    }
  }
}

// A send racing the stop on a channel of one place, on a loop turned by hand.
struct SendFixture {
  SendFixture() {
    auto [t, r] = channel<int>(1);
    tx.emplace(std::move(t));
    rx.emplace(std::move(r));
  }
  std::optional<Sender<int>> tx;
  std::optional<Receiver<int>> rx;
  StopSource source = StopSource::armed();
};

struct SendCase {
  const char* name;
  bool full;                     // the channel holds 1 before the send of 2
  void (*during)(SendFixture&);  // null: the send ends without waiting
  Delivery expected;
  std::vector<int> left;  // in the channel afterwards (none without a receiver)
};

TEST(Stop, ASendEndsSentStoppedOrRefusedWithoutThrowingAndAStoppedItemIsNotDelivered) {
  const SendCase cases[] = {
      {"room in the channel", false, nullptr, Delivery::sent, {2}},
      {"room made while waiting", true, [](SendFixture& f) { EXPECT_EQ(f.rx->try_recv(), 1); }, Delivery::sent, {2}},
      {"the stop requested from another thread while waiting", true,
       [](SendFixture& f) { std::thread([&f] { f.source.request_stop(); }).join(); }, Delivery::stopped, {1}},
      {"the source dropped while waiting", true, [](SendFixture& f) { f.source = StopSource{}; }, Delivery::stopped,
       {1}},
      {"the receiver gone while waiting", true, [](SendFixture& f) { f.rx.reset(); }, Delivery::refused, {}},
      {"the channel closed while waiting", true, [](SendFixture& f) { f.rx->close(); }, Delivery::refused, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loop loop;
    SendFixture f;
    const StopToken token = f.source.token();
    const auto thrown = thrown_so_far();
    if (c.full) {
      ASSERT_EQ(f.tx->try_send(1), TrySend::ok);
    }
    auto done = loop.start(send_or_stop(*f.tx, 2, token));
    if (c.during) {
      ASSERT_FALSE(finished(done)) << "the send did not wait";
      c.during(f);
    }
    ASSERT_TRUE(loop.settle(done));
    EXPECT_EQ(done.get(), c.expected);
    EXPECT_EQ(thrown_so_far(), thrown);
    EXPECT_EQ(kept_wakes(token), 0u);
    if (f.rx) {
      EXPECT_EQ(take_buffered(*f.rx), c.left);
    }
  }
}

// The counter above does see the throw of a race's loser: the `||` of a
// receive and the stop's wait throws operation_aborted into the receive.
awaitable<std::size_t> raced_with_or(Receiver<int>& rx, StopToken stop) {
  using boost::asio::experimental::awaitable_operators::operator||;
  auto race = rx.recv() || stop.wait();
  auto outcome = co_await std::move(race);
  co_return outcome.index();
}

TEST(Stop, TheThrowCounterSeesTheCancelledLoserOfAnOrRace) {
  Loop loop;
  auto [tx, rx] = channel<int>(1);
  auto source = StopSource::armed();
  const auto thrown = thrown_so_far();
  auto done = loop.start(raced_with_or(rx, source.token()));
  ASSERT_FALSE(finished(done));
  source.request_stop();
  ASSERT_TRUE(loop.settle(done));
  EXPECT_EQ(done.get(), 1u);
  EXPECT_GT(thrown_so_far(), thrown);
}

// A wait cancelled from outside (a time-out's `||`, an abort) still ends, by
// operation_aborted, and leaves nothing behind: the next item goes to the
// next wait and a sent item that was withdrawn is not delivered.
TEST(Stop, AWaitCancelledFromOutsideEndsAndLeavesNoWaiterBehind) {
  Loop loop;
  auto [tx, rx] = channel<int>(1);
  auto source = StopSource::armed();
  const StopToken token = source.token();
  auto aborted = [](auto& future) {
    try {
      future.get();
    } catch (const boost::system::system_error& e) {
      return e.code() == boost::asio::error::operation_aborted;
    }
    return false;
  };

  boost::asio::cancellation_signal cancel_recv;
  auto receiving =
      boost::asio::co_spawn(loop.io(), recv_or_stop(rx, token),
                            boost::asio::bind_cancellation_slot(cancel_recv.slot(), boost::asio::use_future));
  loop.turn();
  ASSERT_FALSE(finished(receiving));
  cancel_recv.emit(boost::asio::cancellation_type::terminal);
  ASSERT_TRUE(loop.settle(receiving));
  EXPECT_TRUE(aborted(receiving));
  EXPECT_EQ(kept_wakes(token), 0u);
  ASSERT_EQ(tx.try_send(5), TrySend::ok);
  auto next = loop.start(recv_or_stop(rx, token));
  ASSERT_TRUE(loop.settle(next));
  EXPECT_EQ(next.get().item, 5);

  ASSERT_EQ(tx.try_send(1), TrySend::ok);
  boost::asio::cancellation_signal cancel_send;
  auto sending =
      boost::asio::co_spawn(loop.io(), send_or_stop(tx, 2, token),
                            boost::asio::bind_cancellation_slot(cancel_send.slot(), boost::asio::use_future));
  loop.turn();
  ASSERT_FALSE(finished(sending));
  cancel_send.emit(boost::asio::cancellation_type::terminal);
  ASSERT_TRUE(loop.settle(sending));
  EXPECT_TRUE(aborted(sending));
  EXPECT_EQ(kept_wakes(token), 0u);
  EXPECT_EQ(take_buffered(rx), std::vector<int>{1});
  EXPECT_EQ(tx.try_send(3), TrySend::ok);
}

// A sender and a receiver task racing one stop on the runtime's threads,
// the stop requested from the main thread at varying moments: neither side
// hangs, every item reported sent is received or still in the channel, in
// order, and none reported stopped arrives.
awaitable<int> send_until_stopped(Sender<int> tx, StopToken stop) {
  for (int i = 0;; ++i) {
    const Delivery d = co_await send_or_stop(tx, i, stop);
    if (d != Delivery::sent) {
      EXPECT_EQ(d, Delivery::stopped);
      co_return i;
    }
  }
}

// The items received, and the receiver with what it still holds.
using ReceivedItems = std::pair<std::vector<int>, std::optional<Receiver<int>>>;

awaitable<ReceivedItems> receive_until_stopped(Receiver<int> rx, StopToken stop, std::atomic<int>* count) {
  std::vector<int> items;
  for (;;) {
    auto next = co_await recv_or_stop(rx, stop);
    if (!next.item) break;  // the stop, or the end once the sender has stopped
    items.push_back(*next.item);
    count->fetch_add(1);
  }
  co_return std::pair{std::move(items), std::optional<Receiver<int>>(std::move(rx))};
}

TEST(Stop, AStopFromAnotherThreadNeitherLosesNorDeliversAStoppedItem) {
  Runtime rt{4};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    auto [tx, rx] = channel<int>(1);
    auto source = StopSource::armed();
    std::atomic<int> count{0};
    auto sending = spawn_future(rt.executor(), send_until_stopped(std::move(tx), source.token()));
    auto receiving = spawn_future(rt.executor(), receive_until_stopped(std::move(rx), source.token(), &count));
    while (count.load() < round % 40) std::this_thread::yield();
    source.request_stop();
    const int sent = sending.get();
    auto [items, rest] = receiving.get();
    for (int item : take_buffered(*rest)) items.push_back(item);
    ASSERT_EQ(static_cast<int>(items.size()), sent);
    for (int i = 0; i < sent; ++i) ASSERT_EQ(items[static_cast<std::size_t>(i)], i);
  }
}

}  // namespace
