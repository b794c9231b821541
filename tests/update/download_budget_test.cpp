/*
 * Exercises the byte limits on an update download. A budget takes the announced length, or none,
 * in start, counts each arriving piece in add, and judges in finish whether the download is
 * complete. The expected error texts pin which limit was hit.
 */
#include "update/download_budget.h"

#include <gtest/gtest.h>

namespace ventalora::update {
namespace {

TEST(DownloadBudgetTest, AnAnnouncedLengthOverTheCapIsRefusedAtOnce) {
  DownloadBudget budget(1000);
  // The message gives the cap in whole MiB, so 1000 bytes shows as 0.
  EXPECT_EQ(budget.start(1001).error(), "The update download is larger than the 0 MiB an update may have");
  EXPECT_TRUE(DownloadBudget(1000).start(1000).has_value());
}

TEST(DownloadBudgetTest, AnEndlessDownloadStopsAtTheCap) {
  DownloadBudget budget;  // the real cap, no announced length
  ASSERT_TRUE(budget.start(std::nullopt).has_value());
  std::uint64_t pieces = 0;
  while (budget.add(1024 * 1024).has_value()) ++pieces;
  // 256 pieces of 1 MiB fit exactly; the 257th fails, ends the loop and is not counted.
  EXPECT_EQ(pieces, kMaxUpdateBytes / (1024 * 1024));
  EXPECT_EQ(budget.add(1).error(), "The update download is larger than the 256 MiB an update may have");
}

TEST(DownloadBudgetTest, TruncatedAndOverlongDownloadsFail) {
  DownloadBudget cut;
  ASSERT_TRUE(cut.start(100).has_value());
  ASSERT_TRUE(cut.add(60).has_value());
  EXPECT_EQ(cut.finish().error(), "The update download ended early: 60 of 100 bytes arrived");

  DownloadBudget overlong;
  ASSERT_TRUE(overlong.start(100).has_value());
  // 101 bytes is far below the cap, so only the announced 100 can refuse it.
  EXPECT_EQ(overlong.add(101).error(), "The update download is longer than the server announced");

  DownloadBudget empty;
  ASSERT_TRUE(empty.start(std::nullopt).has_value());
  EXPECT_EQ(empty.finish().error(), "The update download is empty");

  DownloadBudget whole;
  ASSERT_TRUE(whole.start(100).has_value());
  ASSERT_TRUE(whole.add(100).has_value());
  EXPECT_TRUE(whole.finish().has_value());
}

}  // namespace
}  // namespace ventalora::update
