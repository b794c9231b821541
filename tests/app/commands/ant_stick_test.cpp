// A stick pulled out while it streams, and one plugged in again: every stream
// ends and the page hears of each loss; the stick is reported gone and the
// commands that need it say so; the next check finds a new stick, which then
// streams.
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app/support/ant_app_fixture.h"

namespace ventalora::test {
namespace {

using ant::testing::open_confirmed;
using ant::testing::page_frame;

const ant::testing::Bytes kPowerPage = {0x10, 0x05, 0x32, 0x5A, 0x00, 0x00, 0xC8, 0x00};
const ant::testing::Bytes kHrPage = {0x04, 0xFF, 0xFF, 0xFF, 0xE8, 0x03, 0x0A, 0x3E};

class AntStickTest : public AntAppTest {
 protected:
  AntStickTest() {
    ctx_.state->open_ant = [this] { return open(); };
  }
};

TEST_F(AntStickTest, APulledStickEndsEveryStreamAndOnePluggedInAgainIsFound) {
  ASSERT_TRUE(call("connect_ant", R"({"wantPower":true,"wantHr":true})").ok);
  stick_->push_read(page_frame(0, kPowerPage));
  stick_->push_read(page_frame(1, kHrPage));
  ASSERT_TRUE(events_->wait_for("power-data", 1));
  ASSERT_TRUE(events_->wait_for("hr-data", 1));

  stick_->pull();
  ASSERT_TRUE(events_->wait_for("ant-disconnected", 2));
  std::multiset<std::string> lost;
  for (const auto& e : events_->named("ant-disconnected")) lost.insert(e.payload);
  EXPECT_EQ(lost, (std::multiset<std::string>{R"("hr")", R"("power")"}));
  EXPECT_FALSE(ctx_.state->sensors->source(pipeline::SensorKind::power));
  EXPECT_FALSE(ctx_.state->sensors->source(pipeline::SensorKind::heart_rate));

  // No stick on the bus: the check looks for one and finds none.
  EXPECT_EQ(call("check_ant_dongle").text, "false");
  const std::pair<const char*, const char*> needing_it[] = {{"scan_ant_devices", "{}"},
                                                           {"connect_ant", R"({"wantPower":true,"wantHr":false})"}};
  for (const auto& [name, args] : needing_it) {
    const auto answer = call(name, args);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.text, "No ANT+ dongle available") << name;
  }
  EXPECT_TRUE(call("disconnect_ant", R"({"deviceType":"hr"})").ok);

  // Plugged in again: the next check opens it, and it streams.
  auto again = usb_.add();
  EXPECT_EQ(call("check_ant_dongle").text, "true");
  EXPECT_EQ(call("check_ant_dongle").text, "true");  // kept, not opened anew
  EXPECT_EQ(again->open_handles(), 1);
  const auto connected = call("connect_ant", R"({"wantPower":true,"wantHr":false})");
  ASSERT_TRUE(connected.ok) << connected.text;
  again->push_read(open_confirmed(0));
  again->push_read(page_frame(0, kPowerPage));
  ASSERT_TRUE(events_->wait_for("power-data", 2));
  EXPECT_TRUE(ctx_.state->sensors->source(pipeline::SensorKind::power));
}

}  // namespace
}  // namespace ventalora::test
