/*
 * Pushes lines into the event log under a manual clock and checks their local time stamps and the
 * limit of 500 lines. The time zone is process-wide state, so the fixture sets it before each test
 * and restores it afterwards.
 */
#include "ble/manager/event_log.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "runtime/manual_clock.h"

namespace ventalora::ble {
namespace {

using namespace std::chrono_literals;

// Lines carry local time: run these in a fixed zone two hours east of UTC.
class EventLog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    // In a POSIX TZ value the sign counts westwards, so -2 is two hours ahead of UTC and 22:13:20
    // shows as 00:13:20.
    setenv("TZ", "XYZ-2", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // 2023-11-14 22:13:20 UTC.
  std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();

 private:
  // Empty when TZ was not set, which TearDown restores by unsetting it.
  std::optional<std::string> saved_;
};

TEST_F(EventLog, LinesCarryTheLocalTimeOfThePushWithMilliseconds) {
  BleEventLog log(clock);
  log.push("power stream started");
  clock->advance(1h + 2min + 3s + 45ms);
  log.push("");
  // 23.045 s plus 0.999 s carries into the next second: 24.044.
  clock->advance(999ms);
  log.push("third");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[00:13:20.000] power stream started", "[01:15:23.045] ",
                                                   "[01:15:24.044] third"}));
}

TEST_F(EventLog, KeepsTheLast500LinesOldestFirst) {
  BleEventLog log(clock);
  for (int i = 1; i <= 501; ++i) log.push(std::to_string(i));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines.front(), "[00:13:20.000] 2");
  EXPECT_EQ(lines.back(), "[00:13:20.000] 501");
  for (int i = 502; i <= 1250; ++i) log.push(std::to_string(i));
  lines = log.lines();
  ASSERT_EQ(lines.size(), 500u);
  // After 1250 pushes the oldest line kept is 1250 - 500 + 1 = 751.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], "[00:13:20.000] " + std::to_string(751 + i));
  }
}

}  // namespace
}  // namespace ventalora::ble
