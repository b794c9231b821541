#include "log/log.h"

#include <gtest/gtest.h>

namespace {

TEST(Log, SameTargetGivesSameLoggerAtInfo) {
  auto a = ventalora::log::get(ventalora::log::kApp);
  auto b = ventalora::log::get("ventalora_lib");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->name(), "ventalora_lib");
  EXPECT_FALSE(a->should_log(spdlog::level::debug));
  EXPECT_TRUE(a->should_log(spdlog::level::info));
}

}  // namespace
