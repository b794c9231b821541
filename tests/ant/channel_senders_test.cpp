/*
 * Checks the table that passes messages to a queue by channel number: delivery, removal,
 * replacement and a receiver that is gone. The tests keep the receiving ends, since these show
 * both what was delivered and whether the sender still exists.
 */
#include "ant/channel_senders.h"

#include <gtest/gtest.h>

namespace ventalora::ant {
namespace {

AntMessage page(std::uint8_t channel, std::uint8_t number) { return {kMsgBroadcastData, channel, {number}}; }

TEST(ChannelSenders, DeliversByChannelAndEndsAQueueOnRemove) {
  ChannelSenders senders;
  auto [tx3, rx3] = unbounded_queue<AntMessage>();
  senders.insert(3, std::move(tx3));

  senders.deliver(page(3, 1));
  senders.deliver(page(5, 2));  // nobody listens on 5
  EXPECT_TRUE(senders.remove(3));
  EXPECT_FALSE(senders.contains(3));
  EXPECT_FALSE(senders.remove(3));

  // The message queued before the removal still comes out; disconnected follows once the queue is
  // drained.
  EXPECT_EQ(rx3.try_recv(), page(3, 1));
  EXPECT_EQ(rx3.try_recv(), std::unexpected(RecvError::disconnected));
}

TEST(ChannelSenders, ReplacingASenderEndsTheOldQueue) {
  ChannelSenders senders;
  auto [old_tx, old_rx] = unbounded_queue<AntMessage>();
  auto [new_tx, new_rx] = unbounded_queue<AntMessage>();
  senders.insert(0, std::move(old_tx));
  senders.insert(0, std::move(new_tx));
  senders.deliver(page(0, 9));
  // Nothing was queued here before the second insert dropped the old sender.
  EXPECT_EQ(old_rx.try_recv(), std::unexpected(RecvError::disconnected));
  EXPECT_EQ(new_rx.try_recv(), page(0, 9));
}

TEST(ChannelSenders, DeliveryToADroppedReceiverIsHarmless) {
  ChannelSenders senders;
  {
    auto [tx, rx] = unbounded_queue<AntMessage>();
    senders.insert(1, std::move(tx));
  }
  // The receiver went away with the block above, yet delivering leaves the entry in place until it
  // is removed.
  senders.deliver(page(1, 1));
  EXPECT_TRUE(senders.contains(1));
}

}  // namespace
}  // namespace ventalora::ant
