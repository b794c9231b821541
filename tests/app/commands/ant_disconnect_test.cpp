// Letting an ANT+ device go from the page (disconnect_ant) and replacing it
// with another device of its kind (connect_ant bound to another number): the
// stream before ends, and the page hears of no loss, since it let that
// device go itself; a loss after that is still reported.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/support/ant_app_fixture.h"
#include "log/log.h"
#include "support/log_capture.h"

namespace ventalora::test {
namespace {

using namespace std::chrono_literals;
using ant::testing::Bytes;
using ant::testing::frame;
using ant::testing::open_confirmed;
using ant::testing::page_frame;
using ant::testing::wait_frames;

const Bytes k200Watts = {0x10, 0x05, 0x32, 0x5A, 0x00, 0x00, 0xC8, 0x00};
const Bytes k100Watts = {0x10, 0x06, 0x32, 0x5A, 0x00, 0x00, 0x64, 0x00};

class AntDisconnectTest : public AntAppTest {
 protected:
  static ventalora::testing::LogCapture& app_log() { return ventalora::testing::LogCapture::lasting(log::kApp); }
  void SetUp() override { app_log().clear(); }

  // Power page on channel 0; waits for the "power-data" it gives.
  void power_page(const Bytes& page) {
    const std::size_t before = events_->count("power-data");
    stick_->push_read(page_frame(0, page));
    ASSERT_TRUE(events_->wait_for("power-data", before + 1));
  }

  bool ant_feeds_power() const {
    const auto source = ctx_.state->sensors->source(pipeline::SensorKind::power);
    return source && source->origin == pipeline::SensorOrigin::ant;
  }

  // The stick is gone (at exit): the stream feeding the page now ends, and
  // that one loss is all the page hears of.
  void expect_one_loss_at_exit() {
    drop_manager();
    ASSERT_TRUE(events_->wait_for("ant-disconnected", 1));
    EXPECT_EQ(events_->named("ant-disconnected"), (std::vector<Event>{{"ant-disconnected", R"("power")"}}));
  }
};

TEST_F(AntDisconnectTest, DisconnectClosesTheChannelAndTheStreamEndsWithoutAnAntDisconnected) {
  ASSERT_TRUE(call("connect_ant", R"({"wantPower":true,"wantHr":false})").ok);
  EXPECT_TRUE(ant_feeds_power());
  stick_->push_read(open_confirmed(0));
  power_page(k200Watts);

  const auto answer = call("disconnect_ant", R"({"deviceType":"power"})");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "null");
  EXPECT_EQ(wait_frames(*stick_, ant::kMsgCloseChannel, 1), (std::vector<Bytes>{frame(ant::kMsgCloseChannel, {0x00})}));
  ASSERT_TRUE(app_log().wait_for("ANT+ power stream ended", 10s));
  EXPECT_FALSE(ant_feeds_power());
  EXPECT_EQ(events_->count("power-data"), 1u);

  // Connected again, the meter streams; its loss is reported again.
  ASSERT_TRUE(call("connect_ant", R"({"wantPower":true,"wantHr":false})").ok);
  power_page(k100Watts);
  expect_one_loss_at_exit();
}

TEST_F(AntDisconnectTest, ASecondMeterReplacesTheFirst) {
  ASSERT_TRUE(call("connect_ant", R"({"wantPower":true,"wantHr":false,"powerDeviceNumber":4660})").ok);
  stick_->push_read(open_confirmed(0));
  power_page(k200Watts);

  ASSERT_TRUE(call("connect_ant", R"({"wantPower":true,"wantHr":false,"powerDeviceNumber":4661})").ok);
  // The first channel is closed, then opened anew bound to the second meter.
  EXPECT_EQ(wait_frames(*stick_, ant::kMsgChannelId, 2),
            (std::vector<Bytes>{frame(ant::kMsgChannelId, {0x00, 0x34, 0x12, 0x0B, 0x00}),
                                frame(ant::kMsgChannelId, {0x00, 0x35, 0x12, 0x0B, 0x00})}));
  EXPECT_EQ(wait_frames(*stick_, ant::kMsgCloseChannel, 1), (std::vector<Bytes>{frame(ant::kMsgCloseChannel, {0x00})}));
  ASSERT_TRUE(app_log().wait_for("ANT+ power stream ended", 10s));
  EXPECT_TRUE(ant_feeds_power());

  // The second meter's pages reach the page.
  stick_->push_read(open_confirmed(0));
  power_page(k100Watts);
  EXPECT_EQ(events_->named("power-data").back().payload,
            R"({"powerWatts":100,"cadenceRpm":90.0,"pedalBalancePct":50.0})");
  expect_one_loss_at_exit();
}

TEST_F(AntDisconnectTest, TheSameMeterAgainOrAnyMeterKeepsTheStream) {
  ASSERT_TRUE(call("connect_ant", R"({"wantPower":true,"wantHr":false,"powerDeviceNumber":4660})").ok);
  for (const char* args : {R"({"wantPower":true,"wantHr":false,"powerDeviceNumber":4660})",
                           R"({"wantPower":true,"wantHr":false})"}) {
    ASSERT_TRUE(call("connect_ant", args).ok) << args;
  }
  // The first stream still feeds the page.
  stick_->push_read(open_confirmed(0));
  power_page(k200Watts);
  EXPECT_EQ(app_log().count("ANT+ power stream ended"), 0u);
  EXPECT_TRUE(ant_feeds_power());
}

}  // namespace
}  // namespace ventalora::test
