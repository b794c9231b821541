// connect_ant, scan_ant_devices and check_ant_dongle on a manager over the
// scripted stick: the events of the streams the page gets, their end.
#include <string>

#include <gtest/gtest.h>

#include "app/support/ant_app_fixture.h"

namespace ventalora::test {
namespace {

using namespace std::chrono_literals;
using ant::testing::channel_closed;
using ant::testing::open_confirmed;
using ant::testing::page_frame;

class AntConnectTest : public AntAppTest {};

TEST_F(AntConnectTest, StreamsReachThePageAndEndWithAnEvent) {
  const auto connected = call("connect_ant", R"({"wantPower":true,"wantHr":true})");
  ASSERT_TRUE(connected.ok) << connected.text;
  EXPECT_EQ(connected.text, "null");
  EXPECT_EQ(call("check_ant_dongle").text, "true");

  stick_->push_read(open_confirmed(0));
  stick_->push_read(open_confirmed(1));
  stick_->push_read(page_frame(0, {0x51, 0xFF, 0x00, 0x01, 0x15, 0xCD, 0x5B, 0x07}));  // serial 123456789
  stick_->push_read(page_frame(0, {0x50, 0xFF, 0xFF, 0x01, 0x20, 0x00, 0x00, 0x00}));  // Wahoo
  stick_->push_read(page_frame(0, {0x10, 0x05, 0x32, 0x5A, 0x00, 0x00, 0xC8, 0x00}));
  stick_->push_read(page_frame(1, {0x04, 0xFF, 0xFF, 0xFF, 0xE8, 0x03, 0x0A, 0x3E}));
  ASSERT_TRUE(events_->wait_for("hr-data", 1));
  ASSERT_TRUE(events_->wait_for("ant-device-identity", 1));
  EXPECT_EQ(events_->named("power-data"),
            (std::vector<Event>{{"power-data", R"({"powerWatts":200,"cadenceRpm":90.0,"pedalBalancePct":50.0})"}}));
  EXPECT_EQ(events_->named("ant-device-identity"),
            (std::vector<Event>{{"ant-device-identity", R"({"deviceType":"power","name":"Wahoo #6789"})"}}));
  EXPECT_EQ(events_->named("hr-data"),
            (std::vector<Event>{{"hr-data", R"({"heartRateBpm":62,"contactDetected":true,"rrIntervalsMs":[]})"}}));

  // The monitor is gone: the stick closes its channel, the page is told.
  stick_->push_read(channel_closed(1));
  ASSERT_TRUE(events_->wait_for("ant-disconnected", 1));
  EXPECT_EQ(events_->named("ant-disconnected"), (std::vector<Event>{{"ant-disconnected", R"("hr")"}}));

  // Connecting both again opens only the heart-rate stream anew.
  ASSERT_TRUE(call("connect_ant", R"({"wantPower":true,"wantHr":true})").ok);
  EXPECT_EQ(ant::testing::wait_frames(*stick_, ant::kMsgOpenChannel, 4, 300ms).size(), 3u);

  // At exit the streams end once the I/O thread has stopped.
  drop_manager();
  ASSERT_TRUE(events_->wait_for("ant-disconnected", 3));
  EXPECT_EQ(call("check_ant_dongle").text, "false");
}

TEST_F(AntConnectTest, ACancelledAttemptClosesItsStreamOrNeverStartsOne) {
  ASSERT_TRUE(call("connect_ant", R"({"wantPower":true,"wantHr":false,"powerDeviceNumber":4660,"attempt":5})").ok);
  EXPECT_EQ(ant::testing::wait_frames(*stick_, ant::kMsgChannelId, 1),
            (std::vector<ant::testing::Bytes>{ant::testing::frame(ant::kMsgChannelId, {0x00, 0x34, 0x12, 0x0B, 0x00})}));

  // The page gave up waiting: the stream it asked for ends and the page is told.
  ASSERT_TRUE(call("cancel_ant_connect", R"({"attempt":5})").ok);
  ASSERT_TRUE(events_->wait_for("ant-disconnected", 1));
  EXPECT_EQ(events_->named("ant-disconnected"), (std::vector<Event>{{"ant-disconnected", R"("power")"}}));

  // A cancel that arrives first: the attempt starts nothing.
  ASSERT_TRUE(call("cancel_ant_connect", R"({"attempt":6})").ok);
  const auto cancelled = call("connect_ant", R"({"wantPower":false,"wantHr":true,"attempt":6})");
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "ANT+ connect cancelled");
  EXPECT_EQ(ant::testing::frames_with_id(*stick_, ant::kMsgOpenChannel).size(), 1u);
}

TEST_F(AntConnectTest, ASearchAnswersTheJsonListAndAPulledStickIsNoLongerThere) {
  const auto found = call("scan_ant_devices");
  ASSERT_TRUE(found.ok) << found.text;
  EXPECT_EQ(found.text, R"("[]")");

  stick_->push_read_error(ant::UsbError::no_device);
  for (int i = 0; i < 1000 && call("check_ant_dongle").text == "true"; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(call("check_ant_dongle").text, "false");
}

}  // namespace
}  // namespace ventalora::test
