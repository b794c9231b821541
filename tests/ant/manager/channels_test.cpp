// Receive channels: the frames that configure, open and close them, the slot
// rule, and a build without a network key.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ant/support/manager_fixture.h"
#include "ant/support/stick_frames.h"

namespace ventalora::ant::testing {
namespace {

// The expected key frame is a zero byte and the dummy key, passed through ant_frame::encode. The
// other expected frames in these tests are spelled out byte by byte, so they also check the
// encoding.
Bytes key_frame() {
  Bytes payload{0x00};
  payload.insert(payload.end(), kDummyNetworkKey.begin(), kDummyNetworkKey.end());
  return ant_frame::encode(kMsgSetNetworkKey, payload);
}

// The frames written after the reset at start-up.
std::vector<Bytes> frames_after_reset(FakeDevice& stick) {
  std::vector<Bytes> frames;
  const auto writes = stick.writes();
  for (std::size_t i = 1; i < writes.size(); ++i) frames.push_back(writes[i].bytes);
  return frames;
}

// Pins the order of the seven frames as well as their bytes. Each ends in the XOR of the bytes
// before it: A4 ^ 03 ^ 42 ^ 03 gives E6 in the first one spelled out.
TEST_F(AntManagerTest, OpeningAHeartRateChannelForAnyMonitor) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  manager_->open_channel(3, 0, kHeartRateProfile);
  // Eight writes are the reset at start-up and the seven frames of the opening.
  ASSERT_TRUE(stick->wait_writes(8, kPatience));

  EXPECT_EQ(frames_after_reset(*stick),
            (std::vector<Bytes>{key_frame(),
                                {0xA4, 0x03, 0x42, 0x03, 0x00, 0x00, 0xE6},
                                {0xA4, 0x05, 0x51, 0x03, 0x00, 0x00, 0x78, 0x00, 0x8B},
                                {0xA4, 0x03, 0x43, 0x03, 0x86, 0x1F, 0x7E},
                                {0xA4, 0x02, 0x45, 0x03, 0x39, 0xD9},
                                {0xA4, 0x02, 0x44, 0x03, 0x04, 0xE5},
                                {0xA4, 0x01, 0x4B, 0x03, 0xED}}));
  // The 500 ms belong to the start; after that there is one 30 ms pause for each of the seven
  // frames.
  EXPECT_EQ(sleeps(), (std::vector<std::chrono::milliseconds>{500ms, 30ms, 30ms, 30ms, 30ms, 30ms, 30ms, 30ms}));
}

TEST_F(AntManagerTest, APowerChannelForOneDevice) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  manager_->open_channel(0, 0x1234, kBikePowerProfile);
  ASSERT_TRUE(stick->wait_writes(8, kPatience));
  const auto frames = frames_after_reset(*stick);
  // The device number goes out low byte first, so 0x1234 becomes 34 12. The 0B after it is device
  // type 11, where the heart rate channel has 78, which is 120.
  EXPECT_EQ(frames[2], (Bytes{0xA4, 0x05, 0x51, 0x00, 0x34, 0x12, 0x0B, 0x00, 0xDD}));
  EXPECT_EQ(frames[3], (Bytes{0xA4, 0x03, 0x43, 0x00, 0xF6, 0x1F, 0x0D}));
}

TEST_F(AntManagerTest, ClosingFreesTheSlotAndEndsTheChannelsQueue) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  // Slots 0 to 3 are taken so that the close below has a used slot to free and lower ones that
  // must stay taken.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(manager_->take_channel(), i);
  auto [tx, rx] = runtime::unbounded_channel<AntMessage>();
  manager_->channel_senders().insert(3, std::move(tx));

  manager_->close_channel(3);
  // The entries left out of the list are false, so this also shows that slot 3 is free again.
  EXPECT_EQ(manager_->channels_in_use(), (std::array<bool, kAntChannelCount>{true, true, true}));
  EXPECT_FALSE(manager_->channel_senders().contains(3));
  EXPECT_EQ(rx.try_recv(), std::unexpected(runtime::TryRecv::closed));
  ASSERT_TRUE(stick->wait_writes(2, kPatience));
  // The close is the second write, right after the reset: taking slots sends nothing to the stick.
  EXPECT_EQ(stick->writes()[1].bytes, (Bytes{0xA4, 0x01, 0x4C, 0x03, 0xEA}));
  EXPECT_EQ(sleeps().back(), 50ms);

  manager_->close_channel(6);  // never opened: the same
  ASSERT_TRUE(stick->wait_writes(3, kPatience));
  EXPECT_EQ(stick->writes()[2].bytes, (Bytes{0xA4, 0x01, 0x4C, 0x06, 0xEF}));
  EXPECT_EQ(manager_->take_channel(), 3);  // the lowest free one
}

// Slots are handed out in rising order, and the ninth request gets an error at once instead of
// waiting for a free one.
TEST_F(AntManagerTest, SlotsRunOutAfterEight) {
  usb_.add();
  ASSERT_TRUE(start());
  for (int i = 0; i < 8; ++i) ASSERT_EQ(manager_->take_channel(), i);
  EXPECT_EQ(manager_->take_channel(), std::unexpected(std::string("No free ANT+ channels")));
}

TEST_F(AntManagerTest, OpeningWithTheThreadGoneStillReturns) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  stick->push_read_error(UsbError::no_device);
  // The log line is awaited so that the thread has stopped before the channel is opened; otherwise
  // some frames could still be written.
  ASSERT_TRUE(logs().wait_for("ANT+ IO thread stopped", kPatience));
  EXPECT_FALSE(manager_->io_thread_running());

  manager_->open_channel(0, 0, kHeartRateProfile);
  EXPECT_EQ(sleeps().size(), 8u);  // the seven pauses all the same
  // The one write is the reset, so none of the seven frames reached the stick.
  EXPECT_EQ(stick->writes().size(), 1u);
}

TEST_F(AntManagerTest, WithoutANetworkKeySearchesAndStreamsAreRefused) {
  // The key is taken away before start() so that the manager is built without it.
  network_key_.reset();
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  auto rt = runtime_.executor();
  const std::string error(kNoNetworkKeyError);

  EXPECT_EQ(manager_->scan(5), std::unexpected(error));
  EXPECT_EQ(manager_->connect(true, true, rt).error(), error);
  EXPECT_EQ(manager_->start_hr_stream(0, rt).error(), error);
  EXPECT_EQ(manager_->start_power_stream(0, rt).error(), error);
  // An array of false: the refused calls left no slot taken behind them.
  EXPECT_EQ(manager_->channels_in_use(), (std::array<bool, kAntChannelCount>{}));
  EXPECT_EQ(stick->writes().size(), 1u);  // the reset only
}

}  // namespace
}  // namespace ventalora::ant::testing
