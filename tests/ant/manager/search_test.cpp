// The device search against a scripted stick that finds devices on the
// channels it is asked to open.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ant/support/manager_fixture.h"
#include "ant/support/stick_frames.h"

namespace ventalora::ant::testing {
namespace {

class AntSearchTest : public AntManagerTest {
 protected:
  void SetUp() override {
    AntManagerTest::SetUp();
    real_pause_divisor_ = 4;  // a search of 5 s takes 1.25 s
  }

  // Devices in range by device type, each as the Channel ID answers (number,
  // type, transmission) the stick gives: Open Channel is answered with a page
  // when a device of the channel's type is around, a Request Message for the
  // Channel ID with all of that type's answers.
  void script(FakeDevice& stick, std::map<std::uint8_t, std::vector<std::array<std::uint16_t, 3>>> responses) {
    stick.respond([responses, type_of = std::map<std::uint8_t, std::uint8_t>{}](std::span<const std::uint8_t> f) mutable {
      std::vector<Bytes> replies;
      const std::uint8_t id = f[2];
      const std::uint8_t channel = f[3];
      if (id == kMsgChannelId) type_of[channel] = f[6];
      if (id == kMsgOpenChannel && responses.contains(type_of[channel])) {
        replies.push_back(open_confirmed(channel));
        replies.push_back(page_frame(channel, {0x04, 0, 0, 0, 0, 0, 0, 60}));
      }
      if (id == kMsgRequestMessage && f[4] == kMsgChannelId) {
        auto& list = responses[type_of[channel]];
        for (const auto& [number, type, transmission] : list) {
          replies.push_back(channel_id(channel, number, static_cast<std::uint8_t>(type),
                                       static_cast<std::uint8_t>(transmission)));
        }
      }
      return replies;
    });
  }

  // Each device found, every field of it, in a fixed order.
  std::vector<std::string> found_texts(const std::vector<AntDeviceInfo>& devices) {
    std::vector<std::string> texts;
    for (const auto& d : devices) {
      texts.push_back(std::to_string(d.device_id) + " type " + std::to_string(d.device_type) + " " +
                      d.device_type_name + " transmission " + std::to_string(d.transmission_type) +
                      " maker " + d.manufacturer_name.value_or("unknown"));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }
};

TEST_F(AntSearchTest, FindsAPowerMeterAndAHeartRateMonitor) {
  auto stick = usb_.add();
  script(*stick, {{11, {{0x1234, 11, 5}}}, {120, {{77, 120, 1}}}});
  ASSERT_TRUE(start());

  auto found = manager_->scan(5);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found_texts(*found),
            (std::vector<std::string>{"4660 type 11 Power Meter transmission 5 maker unknown",
                                      "77 type 120 Heart Rate transmission 1 maker unknown"}));

  // Power on channel 0, heart rate on 1; one identity request each; both closed.
  const auto closes = wait_frames(*stick, kMsgCloseChannel, 2);
  EXPECT_EQ(frames_with_id(*stick, kMsgRequestMessage), (std::vector<Bytes>{{0xA4, 0x02, 0x4D, 0x00, 0x51, 0xBA}, {0xA4, 0x02, 0x4D, 0x01, 0x51, 0xBB}}));
  EXPECT_EQ(closes, (std::vector<Bytes>{{0xA4, 0x01, 0x4C, 0x00, 0xE9}, {0xA4, 0x01, 0x4C, 0x01, 0xE8}}));
  EXPECT_EQ(manager_->channels_in_use(), (std::array<bool, kAntChannelCount>{}));
  EXPECT_FALSE(manager_->channel_senders().contains(0));
  EXPECT_FALSE(manager_->channel_senders().contains(1));
  for (const char* line : {"ANT+ power scan on channel 0", "ANT+ HR scan on channel 1", "ANT+ scanning for 5 seconds...",
                           "ANT+ scan found: Power Meter (ID=4660)", "ANT+ scan found: Heart Rate (ID=77)",
                           "ANT+ scan complete: 2 device(s) found"}) {
    EXPECT_GE(logs().count(line), 1u) << line;
  }
}

TEST_F(AntSearchTest, NobodyAround) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  auto found = manager_->scan(5);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, std::vector<AntDeviceInfo>{});
  EXPECT_EQ(logs().count("ANT+ scan complete: 0 device(s) found"), 1u);
  // The loop ends at the first check after 5 whole seconds.
  const auto pauses = sleeps();
  EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 50ms), 100 + 2);  // polls, and the two closes
}

TEST_F(AntSearchTest, NumberZeroIsNoDeviceAndALaterAnswerReplacesAnEarlierOne) {
  auto stick = usb_.add();
  script(*stick, {{11, {{0, 11, 0}, {0x1234, 11, 5}, {0x1234, 11, 7}}}});
  ASSERT_TRUE(start());
  auto found = manager_->scan(5);
  ASSERT_TRUE(found);
  EXPECT_EQ(found_texts(*found),
            (std::vector<std::string>{"4660 type 11 Power Meter transmission 7 maker unknown"}));
}

TEST_F(AntSearchTest, TooFewFreeChannels) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(manager_->take_channel());
  EXPECT_EQ(manager_->scan(5), std::unexpected(std::string("No free ANT+ channels")));

  manager_->close_channel(5);
  const auto writes_before = stick->writes().size();
  EXPECT_EQ(manager_->scan(5), std::unexpected(std::string("No free channel")));
  EXPECT_FALSE(manager_->channels_in_use()[5]);  // freed again
  ASSERT_TRUE(stick->wait_writes(writes_before + 1, kPatience));
  EXPECT_EQ(stick->writes().back().bytes, (Bytes{0xA4, 0x01, 0x4C, 0x05, 0xEC}));
}

}  // namespace
}  // namespace ventalora::ant::testing
