/*
 * Exercises the run state of the demo devices directly, with no source running. Starting a device
 * hands out a ticket, current() tells whether that ticket still stands, and a stop or a restart
 * makes it stale. Previews follow the same pattern with tickets of their own, and the status text
 * is read from the same state. Each test begins with a fresh DemoDevices.
 */
#include "demo/demo_devices.h"

#include <gtest/gtest.h>

namespace ventalora::demo {
namespace {

TEST(DemoDevices, DeviceTypeTextsMatchExactly) {
  struct Case {
    const char* text;
    std::optional<DemoDevice> device;
  };
  // Two texts lead to the analyser. Matching is exact, so a capital letter, a trailing space or an
  // empty text gives nullopt.
  const Case cases[] = {{"calibre", DemoDevice::analyser},   {"vo2master", DemoDevice::analyser},
                        {"heart_rate", DemoDevice::heart_rate}, {"cycling_power", DemoDevice::power},
                        {"Calibre", std::nullopt},            {"kvx1", std::nullopt},
                        {"heart_rate ", std::nullopt},        {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_demo_device(c.text), c.device) << c.text;
}

TEST(DemoDevices, StartingARunningDeviceGivesNoSecondSource) {
  DemoDevices d;
  auto first = d.start(DemoDevice::heart_rate);
  ASSERT_TRUE(first);
  EXPECT_FALSE(d.start(DemoDevice::heart_rate));
  EXPECT_TRUE(d.current(*first));
  EXPECT_TRUE(d.stop(DemoDevice::heart_rate));
  EXPECT_FALSE(d.stop(DemoDevice::heart_rate));
  EXPECT_FALSE(d.current(*first));
}

TEST(DemoDevices, AQuickStopAndStartRetiresTheOldSource) {
  DemoDevices d;
  auto old = d.start(DemoDevice::analyser);
  d.stop(DemoDevice::analyser);
  auto fresh = d.start(DemoDevice::analyser);
  ASSERT_TRUE(old && fresh);
  EXPECT_FALSE(d.current(*old));  // the flag is set again, but not for it
  EXPECT_TRUE(d.current(*fresh));
  // running_ticket() gives the ticket of the latest start, and nothing for a device that was not
  // started.
  EXPECT_EQ(d.running_ticket(DemoDevice::analyser)->generation, fresh->generation);
  EXPECT_FALSE(d.running_ticket(DemoDevice::power));
}

TEST(DemoDevices, ALaterPreviewReplacesTheEarlierOne) {
  DemoDevices d;
  const auto first = d.next_preview();
  const auto second = d.next_preview();
  EXPECT_FALSE(d.preview_current(first));
  EXPECT_TRUE(d.preview_current(second));
}

TEST(DemoDevices, StatusNamesTheAnalyserTwiceInKeyOrder) {
  DemoDevices d;
  // Compared as text, so the order of the keys and the missing spaces count as well.
  EXPECT_EQ(status_json(d), R"({"calibre":false,"heartRate":false,"power":false,"vo2master":false})");
  d.start(DemoDevice::analyser);
  d.start(DemoDevice::power);
  EXPECT_EQ(status_json(d), R"({"calibre":true,"heartRate":false,"power":true,"vo2master":true})");
}

}  // namespace
}  // namespace ventalora::demo
