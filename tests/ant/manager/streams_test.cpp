// Heart-rate and power streams against the scripted stick: the channels they
// open, the updates of the pages the stick reports, their end when the stick
// closes a channel or is pulled out, and connecting both kinds.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ant/support/manager_fixture.h"
#include "ant/support/queue_wait.h"
#include "ant/support/stick_frames.h"

namespace ventalora::ant::testing {
namespace {

// The last byte is the heart rate expected below, 62 bpm.
const Bytes kHrPage = {0x04, 0xFF, 0xFF, 0xFF, 0xE8, 0x03, 10, 62};
// 0x5A is the cadence, 90 rpm, and C8 00 is the power, low byte first: 0x00C8 = 200 W.
const Bytes kPowerPage = {0x10, 0x05, 0x32, 0x5A, 0x00, 0x00, 0xC8, 0x00};

// Follows both streams from the frames sent to the stick to the updates received, and checks that
// each page reaches the stream of its own channel.
TEST_F(AntManagerTest, ConnectingBothKindsStreamsTheirPages) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  auto streams = manager_->connect(true, true, runtime_.executor());
  ASSERT_TRUE(streams) << streams.error();
  ASSERT_TRUE(streams->power && streams->heart_rate);

  // Power first on channel 0, heart rate on 1, any device of the type.
  EXPECT_EQ(wait_frames(*stick, kMsgChannelId, 2),
            (std::vector<Bytes>{{0xA4, 0x05, 0x51, 0x00, 0x00, 0x00, 0x0B, 0x00, 0xFB},
                                {0xA4, 0x05, 0x51, 0x01, 0x00, 0x00, 0x78, 0x00, 0x89}}));
  EXPECT_EQ(wait_frames(*stick, kMsgOpenChannel, 2).size(), 2u);
  EXPECT_EQ(logs().count("ANT+ power stream on channel 0 (device_id=0)"), 1u);
  EXPECT_EQ(logs().count("ANT+ HR stream on channel 1 (device_id=0)"), 1u);
  EXPECT_EQ(manager_->channels_in_use(), (std::array<bool, kAntChannelCount>{true, true}));

  // The heart-rate page comes first but carries channel 1, so it has to be sorted by channel
  // number and not by arrival.
  stick->push_read(page_frame(1, kHrPage));
  stick->push_read(page_frame(0, kPowerPage));
  // Placed between two power pages, so the first update has no maker and the next one received has
  // it.
  stick->push_read(page_frame(0, {0x50, 0xFF, 0xFF, 0x01, 0x20, 0x00, 0, 0}));  // Wahoo
  stick->push_read(page_frame(0, kPowerPage));

  auto hr = recv_within(*streams->heart_rate, kPatience);
  ASSERT_TRUE(hr);
  EXPECT_EQ(hr->heart_rate_bpm, 62);
  auto first = recv_within(*streams->power, kPatience);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->power_watts, 200);
  EXPECT_EQ(first->cadence_rpm, 90);
  EXPECT_FALSE(first->common.manufacturer_name);
  auto second = recv_within(*streams->power, kPatience);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->common.manufacturer_name, "Wahoo");
}

// Covers both meanings of a close report: one that arrives before the open is confirmed is
// ignored, one that arrives after it ends the stream and frees the slot.
TEST_F(AntManagerTest, AChannelTheStickClosesEndsItsStreamAndFreesItsSlot) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  auto streams = manager_->connect(false, true, runtime_.executor());
  ASSERT_TRUE(streams && streams->heart_rate);
  auto& updates = *streams->heart_rate;

  // A close reported before the stick confirmed opening this channel belongs
  // to an earlier user of the channel number.
  stick->push_read(channel_closed(0));
  stick->push_read(open_confirmed(0));
  stick->push_read(page_frame(0, kHrPage));
  // The page was pushed after the early close, so receiving it shows that this close did not end
  // the stream.
  ASSERT_TRUE(recv_within(updates, kPatience));
  EXPECT_TRUE(manager_->channels_in_use()[0]);

  // Search time-out: the monitor is gone and the stick closes the channel.
  stick->push_read(frame(kMsgChannelEvent, {0x00, 0x01, 0x01}));
  stick->push_read(channel_closed(0));
  EXPECT_EQ(recv_within(updates, kPatience), std::unexpected(runtime::TryRecv::closed));
  // Two closes were reported but one line is logged, so the early one was not taken as the end of
  // this stream.
  EXPECT_EQ(logs().count("ANT+ channel 0 closed by the stick"), 1u);
  EXPECT_FALSE(manager_->channels_in_use()[0]);
  // The sender registered for the channel is gone too, not just the slot.
  EXPECT_FALSE(manager_->channel_senders().contains(0));

  // A later connect opens the heart-rate stream anew.
  auto again = manager_->connect(false, true, runtime_.executor());
  ASSERT_TRUE(again && again->heart_rate);
  // One open from the first connect and one from this one, both on record at the stick.
  EXPECT_EQ(wait_frames(*stick, kMsgOpenChannel, 2).size(), 2u);
}

// Connecting is repeatable: a kind that already streams is left out of the result, and the call
// still succeeds.
TEST_F(AntManagerTest, ARepeatedConnectOpensNoSecondChannelOfAKind) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  auto first = manager_->connect(true, false, runtime_.executor());
  ASSERT_TRUE(first && first->power);

  auto second = manager_->connect(true, true, runtime_.executor());
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->power);  // already streaming
  EXPECT_TRUE(second->heart_rate);
  auto third = manager_->connect(true, true, runtime_.executor());
  ASSERT_TRUE(third);
  // With both kinds running, success comes with two empty streams, so a caller has to check each
  // one before using it.
  EXPECT_FALSE(third->power || third->heart_rate);
  // Asks for three frames so that the wait runs its full time; the shorter limit of 200 ms keeps
  // the expected time-out brief.
  EXPECT_EQ(wait_frames(*stick, kMsgOpenChannel, 3, 200ms).size(), 2u);  // no third one comes
  EXPECT_EQ(manager_->channels_in_use(), (std::array<bool, kAntChannelCount>{true, true}));
}

TEST_F(AntManagerTest, AHalfFailedConnectClosesWhatItOpened) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  // Takes seven of the eight channels. Power then gets the last one, number 7, and heart rate
  // finds none.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(manager_->take_channel());

  auto streams = manager_->connect(true, true, runtime_.executor());
  EXPECT_EQ(streams.error(), "No free ANT+ channels");
  // The call fails as a whole, so the power channel it had already opened must be undone: slot,
  // sender and the channel on the stick.
  EXPECT_FALSE(manager_->channels_in_use()[7]);
  EXPECT_FALSE(manager_->channel_senders().contains(7));
  // The checksum follows from the channel: A4 ^ 01 ^ 4C ^ 07 = EE.
  ASSERT_EQ(wait_frames(*stick, kMsgCloseChannel, 1), (std::vector<Bytes>{{0xA4, 0x01, 0x4C, 0x07, 0xEE}}));

  // The power channel really is free again: a power stream gets it.
  auto power = manager_->connect(true, false, runtime_.executor());
  ASSERT_TRUE(power && power->power);
  EXPECT_TRUE(manager_->channels_in_use()[7]);
}

// The receivers are held by the test and outlive the manager. They must report a closed stream, so
// that a reader does not wait for updates that cannot come.
TEST_F(AntManagerTest, StreamsEndOnceTheManagerAndItsThreadAreGone) {
  usb_.add();
  ASSERT_TRUE(start());
  auto streams = manager_->connect(true, true, runtime_.executor());
  ASSERT_TRUE(streams);
  manager_.reset();
  EXPECT_EQ(recv_within(*streams->power, kPatience), std::unexpected(runtime::TryRecv::closed));
  EXPECT_EQ(recv_within(*streams->heart_rate, kPatience), std::unexpected(runtime::TryRecv::closed));
}

TEST_F(AntManagerTest, APulledStickEndsEveryStreamAndFailsWhatNeedsIt) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  auto streams = manager_->connect(true, true, runtime_.executor());
  ASSERT_TRUE(streams && streams->power && streams->heart_rate);
  stick->push_read(page_frame(0, kPowerPage));
  // Shows that the stream was live, so its end below comes from pulling the stick.
  ASSERT_TRUE(recv_within(*streams->power, kPatience));

  stick->pull();
  EXPECT_EQ(recv_within(*streams->power, kPatience), std::unexpected(runtime::TryRecv::closed));
  EXPECT_EQ(recv_within(*streams->heart_rate, kPatience), std::unexpected(runtime::TryRecv::closed));
  EXPECT_FALSE(manager_->io_thread_running());
  // A new connect and a search have to fail with this same error once the I/O thread has ended.
  const auto dead = std::unexpected(std::string(kIoThreadDeadError));
  EXPECT_TRUE(manager_->connect(false, true, runtime_.executor()) == dead);
  EXPECT_TRUE(manager_->scan(5) == dead);
}

// Runs connect, a page, a search and the shutdown, then looks for the key in what was logged along
// the way.
TEST_F(AntManagerTest, TheNetworkKeyIsSentButNeverLogged) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  ASSERT_TRUE(manager_->connect(true, true, runtime_.executor()));
  stick->push_read(page_frame(0, kPowerPage));
  ASSERT_TRUE(manager_->scan(1));
  ASSERT_EQ(wait_frames(*stick, kMsgCloseChannel, 2).size(), 2u);  // the search's end
  // Dropped before the log is read, so that lines written during the shutdown are checked as well.
  manager_.reset();

  // The network number comes first, 0 here, followed by the bytes of the key.
  Bytes key_payload{0x00};
  key_payload.insert(key_payload.end(), kDummyNetworkKey.begin(), kDummyNetworkKey.end());
  // One per opened channel: two for the connected streams and two for the search.
  EXPECT_EQ(frames_with_id(*stick, kMsgSetNetworkKey).size(), 4u);
  EXPECT_EQ(frames_with_id(*stick, kMsgSetNetworkKey).front(), ant_frame::encode(kMsgSetNetworkKey, key_payload));

  // Any spelling of two or more of its bytes.
  std::vector<std::string> spellings;
  // Neighbouring bytes are paired, so n bytes give n - 1 pairs with eight spellings each. A single
  // byte could match an ordinary number in a line. Writing i + 1 on the left avoids the
  // wrap-around of size() - 1 on an empty key.
  for (std::size_t i = 0; i + 1 < kDummyNetworkKey.size(); ++i) {
    const auto a = kDummyNetworkKey[i], b = kDummyNetworkKey[i + 1];
    for (const char* pattern : {"{:02X}{:02X}", "{:02x}{:02x}", "{:02X} {:02X}", "{:02x} {:02x}", "{:02X}, 0x{:02X}",
                                "{:02x}, 0x{:02x}", "{}, {}", "{} {}"}) {
      // The pattern is a loop variable and not a constant expression, so fmt needs runtime() to
      // accept it.
      spellings.push_back(fmt::format(fmt::runtime(pattern), a, b));
    }
  }
  const auto lines = logs().texts();
  // Without any lines the loop below would pass without having checked anything.
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    for (const auto& s : spellings) EXPECT_EQ(line.find(s), std::string::npos) << line << " holds " << s;
  }
}

}  // namespace
}  // namespace ventalora::ant::testing
