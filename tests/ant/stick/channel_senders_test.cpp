/*
 * Checks the table that routes each message to the queue registered for its channel. Inserting
 * moves a sender in and returns a token for that registration; removing or replacing it destroys
 * the sender, which closes the queue for its receiver. Tokens let a late clean-up leave a newer
 * registration on the same channel alone.
 */
#include "ant/stick/channel_senders.h"

#include <gtest/gtest.h>

namespace ventalora::ant {
namespace {

AntMessage page(std::uint8_t channel, std::uint8_t number) { return {kMsgBroadcastData, channel, {number}}; }

TEST(ChannelSenders, DeliversByChannelAndEndsAQueueOnRemove) {
  ChannelSenders senders;
  auto [tx3, rx3] = runtime::unbounded_channel<AntMessage>();
  senders.insert(3, std::move(tx3));

  senders.deliver(page(3, 1));
  senders.deliver(page(5, 2));  // nobody listens on 5
  EXPECT_TRUE(senders.remove(3));
  EXPECT_FALSE(senders.contains(3));
  EXPECT_FALSE(senders.remove(3));

  // Removal does not discard what was delivered before it: the receiver drains its queue first and
  // sees closed only then.
  EXPECT_EQ(rx3.try_recv(), page(3, 1));
  EXPECT_EQ(rx3.try_recv(), std::unexpected(runtime::TryRecv::closed));
}

TEST(ChannelSenders, ReplacingASenderEndsTheOldQueue) {
  ChannelSenders senders;
  auto [old_tx, old_rx] = runtime::unbounded_channel<AntMessage>();
  auto [new_tx, new_rx] = runtime::unbounded_channel<AntMessage>();
  senders.insert(0, std::move(old_tx));
  senders.insert(0, std::move(new_tx));
  senders.deliver(page(0, 9));
  // Closed at once and without a message, so page 9 went to the new sender only.
  EXPECT_EQ(old_rx.try_recv(), std::unexpected(runtime::TryRecv::closed));
  EXPECT_EQ(new_rx.try_recv(), page(0, 9));
}

TEST(ChannelSenders, ATokenRemovesOnlyItsOwnRegistration) {
  ChannelSenders senders;
  auto [old_tx, old_rx] = runtime::unbounded_channel<AntMessage>();
  auto [new_tx, new_rx] = runtime::unbounded_channel<AntMessage>();
  const auto old_token = senders.insert(2, std::move(old_tx));
  const auto new_token = senders.insert(2, std::move(new_tx));
  EXPECT_FALSE(senders.holds(2, old_token));
  // Without the token this late removal would end the new receiver's queue.
  EXPECT_FALSE(senders.remove_if(2, old_token));  // the channel was registered anew meanwhile
  EXPECT_TRUE(senders.holds(2, new_token));
  EXPECT_TRUE(senders.remove_if(2, new_token));
  EXPECT_FALSE(senders.contains(2));
  EXPECT_EQ(new_rx.try_recv(), std::unexpected(runtime::TryRecv::closed));
}

TEST(ChannelSenders, DeliveryToADroppedReceiverIsHarmless) {
  ChannelSenders senders;
  {
    auto [tx, rx] = runtime::unbounded_channel<AntMessage>();
    senders.insert(1, std::move(tx));
  }
  senders.deliver(page(1, 1));
  // A failed delivery does not unregister the channel; that takes an explicit removal.
  EXPECT_TRUE(senders.contains(1));
}

}  // namespace
}  // namespace ventalora::ant
