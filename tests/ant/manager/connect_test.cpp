// Connecting streams bound to a chosen device, keeping or replacing the
// stream of a kind, and cancelling a connect attempt before and after it ran.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ant/support/manager_fixture.h"
#include "ant/support/queue_wait.h"
#include "ant/support/stick_frames.h"

namespace ventalora::ant::testing {
namespace {

TEST_F(AntManagerTest, AChosenDeviceNumberBindsTheChannelToThatDevice) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  const AntConnectRequest request{.want_power = true, .want_hr = true, .power_device = 0x1234, .hr_device = 77};
  auto streams = manager_->connect(request, runtime_.executor());
  ASSERT_TRUE(streams) << streams.error();
  ASSERT_TRUE(streams->power && streams->heart_rate);
  // Channel ID: channel, device number (little-endian), device type, any transmission type.
  EXPECT_EQ(wait_frames(*stick, kMsgChannelId, 2),
            (std::vector<Bytes>{frame(kMsgChannelId, {0x00, 0x34, 0x12, 0x0B, 0x00}),
                                frame(kMsgChannelId, {0x01, 77, 0x00, 0x78, 0x00})}));
  EXPECT_EQ(logs().count("ANT+ power stream on channel 0 (device_id=4660)"), 1u);
  EXPECT_EQ(logs().count("ANT+ HR stream on channel 1 (device_id=77)"), 1u);
}

TEST_F(AntManagerTest, AStreamServesAnyDeviceOrItsOwnAndGivesWayToAnother) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  const struct {
    std::uint16_t asked;
    bool new_stream;
  } steps[] = {
      {0, true},      // nothing streams yet
      {0, false},     // any meter: the running one serves
      {4660, true},   // one meter in particular: the wildcard channel gives way
      {4660, false},  // the same meter again
      {0, false},     // any meter
      {4661, true},   // another meter
  };
  std::optional<runtime::Receiver<AntPowerUpdate>> running;
  std::size_t opened = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.asked);
    const AntConnectRequest request{.want_power = true, .power_device = step.asked};
    const bool replaces = running && step.new_stream;
    EXPECT_EQ(manager_->replaced_by(request),
              replaces ? std::vector<AntStreamKind>{AntStreamKind::power} : std::vector<AntStreamKind>{});
    auto streams = manager_->connect(request, runtime_.executor());
    ASSERT_TRUE(streams) << streams.error();
    ASSERT_EQ(streams->power.has_value(), step.new_stream);
    if (!step.new_stream) continue;
    // The stream before has ended; the new one is bound to the number asked for.
    if (running) {
      EXPECT_EQ(recv_within(*running, kPatience), std::unexpected(runtime::TryRecv::closed));
    }
    running = std::move(streams->power);
    const auto ids = wait_frames(*stick, kMsgChannelId, ++opened);
    ASSERT_EQ(ids.size(), opened);
    EXPECT_EQ(ids.back(), frame(kMsgChannelId, {0x00, static_cast<std::uint8_t>(step.asked & 0xFF),
                                                static_cast<std::uint8_t>(step.asked >> 8), 0x0B, 0x00}));
  }
  EXPECT_EQ(wait_frames(*stick, kMsgCloseChannel, 2).size(), 2u);
  EXPECT_EQ(manager_->channels_in_use(), (std::array<bool, kAntChannelCount>{true}));

  // The last one streams; a heart-rate stream for any monitor leaves it alone.
  stick->push_read(page_frame(0, {0x10, 0x05, 0x32, 0x5A, 0x00, 0x00, 0xC8, 0x00}));
  ASSERT_TRUE(recv_within(*running, kPatience));
  const AntConnectRequest both{.want_power = true, .want_hr = true, .power_device = 4661};
  EXPECT_TRUE(manager_->replaced_by(both).empty());
  auto hr = manager_->connect(both, runtime_.executor());
  ASSERT_TRUE(hr && hr->heart_rate && !hr->power);
  const AntConnectRequest other_monitor{.want_hr = true, .hr_device = 77};
  EXPECT_EQ(manager_->replaced_by(other_monitor), std::vector<AntStreamKind>{AntStreamKind::heart_rate});
}

TEST_F(AntManagerTest, ACancelBeforeTheAttemptRanStartsNothing) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  manager_->cancel_connect(7);
  auto cancelled = manager_->connect(AntConnectRequest{.want_power = true, .attempt = 7}, runtime_.executor());
  EXPECT_EQ(cancelled, std::unexpected(std::string(kConnectCancelledError)));
  EXPECT_EQ(manager_->channels_in_use(), (std::array<bool, kAntChannelCount>{}));
  EXPECT_TRUE(frames_with_id(*stick, kMsgOpenChannel).empty());

  // The cancel was used up: the same number later connects.
  auto later = manager_->connect(AntConnectRequest{.want_power = true, .attempt = 7}, runtime_.executor());
  ASSERT_TRUE(later) << later.error();
  EXPECT_TRUE(later->power);
}

TEST_F(AntManagerTest, ACancelAfterTheAttemptRanClosesOnlyWhatItStarted) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  auto power = manager_->connect(AntConnectRequest{.want_power = true, .attempt = 1}, runtime_.executor());
  ASSERT_TRUE(power && power->power);
  // The second attempt finds power streaming already and starts heart rate only.
  auto both = manager_->connect(AntConnectRequest{.want_power = true, .want_hr = true, .attempt = 2},
                                runtime_.executor());
  ASSERT_TRUE(both && both->heart_rate && !both->power);

  manager_->cancel_connect(2);
  EXPECT_EQ(manager_->channels_in_use(), (std::array<bool, kAntChannelCount>{true, false}));
  EXPECT_EQ(wait_frames(*stick, kMsgCloseChannel, 1), (std::vector<Bytes>{frame(kMsgCloseChannel, {0x01})}));
  auto ended = recv_within(*both->heart_rate, kPatience);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), runtime::TryRecv::closed);  // the heart-rate stream has ended

  // The power stream of the first attempt still runs.
  stick->push_read(page_frame(0, {0x10, 0x05, 0x32, 0x5A, 0x00, 0x00, 0xC8, 0x00}));
  auto update = recv_within(*power->power, kPatience);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->power_watts, 200);
}

}  // namespace
}  // namespace ventalora::ant::testing
