/*
 * Checks that offering a raw sample to a bounded channel returns at once, keeps the oldest samples
 * when full and counts only drops caused by a full channel.
 */
#include "ble/driver/live_records.h"

#include <gtest/gtest.h>

namespace ventalora::ble {
namespace {

TEST(RawSamples, AFullChannelDropsTheSampleWithoutWaiting) {
  auto [tx, rx] = runtime::channel<Kvx1RawSample>(kRawChannelCapacity);
  for (std::uint32_t i = 0; i < kRawChannelCapacity; ++i) ASSERT_TRUE(offer_raw_sample(tx, {.dev_t_ms = i}));
  EXPECT_FALSE(offer_raw_sample(tx, {.dev_t_ms = 9999}));
  EXPECT_EQ(rx.size(), kRawChannelCapacity);
  EXPECT_EQ(rx.try_recv()->dev_t_ms, 0u);  // the oldest stay, the newest was dropped
  // The receive above freed one slot, so the next offer succeeds.
  EXPECT_TRUE(offer_raw_sample(tx, {.dev_t_ms = 1024}));
}

TEST(RawSamples, OnlyTheSamplesAFullChannelDropsAreCounted) {
  RawDropCount dropped;
  auto [tx, rx] = runtime::channel<Kvx1RawSample>(2);
  // Two of five samples fit; the other three are counted.
  for (std::uint32_t i = 0; i < 5; ++i) (void)offer_raw_sample(tx, {.dev_t_ms = i}, &dropped);
  EXPECT_EQ(rx.size(), 2u);
  rx.close();
  EXPECT_FALSE(offer_raw_sample(tx, {.dev_t_ms = 9}, &dropped));  // nobody stores them: not the writer's lag
  EXPECT_EQ(dropped.take(), 3u);
  // Taking the count resets it.
  EXPECT_EQ(dropped.take(), 0u);
}

}  // namespace
}  // namespace ventalora::ble
