// The I/O thread behind a running manager: writing queued frames, routing what
// the stick reports, ending on a read failure or when the manager is dropped.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ant/stick/ant_frame.h"
#include "ant/support/manager_fixture.h"
#include "ant/support/queue_wait.h"

namespace ventalora::ant::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The channel travels as the first payload byte, so the receiver gets it apart from the eight data
// bytes that follow.
Bytes broadcast(std::uint8_t channel, std::uint8_t page) {
  const Bytes payload = {channel, page, 1, 2, 3, 4, 5, 6, 7};
  return ant_frame::encode(kMsgBroadcastData, payload);
}

TEST_F(AntManagerTest, QueuedFramesAreWrittenInOrder) {
  auto stick = usb_.add();
  stick->set_endpoints({0x03, 0x83});
  ASSERT_TRUE(start());

  const Bytes first = {0xA4, 0x01, 0x4B, 0x03, 0xED};
  const Bytes second = {0xA4, 0x01, 0x4C, 0x03, 0xEA};
  ASSERT_TRUE(manager_->send(first).has_value());
  ASSERT_TRUE(manager_->send(second).has_value());

  // The I/O thread writes on its own time, so the test has to wait before it looks. Three writes
  // are expected because starting the manager already made one, which is why the frames sent here
  // are at 1 and 2.
  ASSERT_TRUE(stick->wait_writes(3, kPatience));
  const auto writes = stick->writes();
  EXPECT_EQ(writes[1].bytes, first);
  EXPECT_EQ(writes[2].bytes, second);
  // The OUT endpoint is the one set on the stick before the start.
  EXPECT_EQ(writes[2].endpoint, 0x03);
}

TEST_F(AntManagerTest, AFailedWriteIsLoggedAndTheNextOneStillGoes) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  // Set after the start, so the failure does not hit the write made while starting.
  stick->fail_write(UsbError::timeout);

  const Bytes lost = {0xA4, 0x01, 0x4B, 0x00, 0xEE};
  const Bytes kept = {0xA4, 0x01, 0x4B, 0x01, 0xEF};
  // Sending only queues the frame, so it succeeds even though the write behind it will fail.
  ASSERT_TRUE(manager_->send(lost).has_value());
  ASSERT_TRUE(manager_->send(kept).has_value());

  // The failed write is not recorded: the two are the one from the start and the kept frame. Once
  // the kept frame is there, the failure before it has been logged too.
  ASSERT_TRUE(stick->wait_writes(2, kPatience));
  EXPECT_EQ(stick->writes()[1].bytes, kept);
  const LogLine failure{spdlog::level::err, "ANT+ write failed: Operation timed out"};
  const auto lines = logs().lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), failure), lines.end());
}

TEST_F(AntManagerTest, MessagesReachOnlyTheQueueOfTheirChannel) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  auto [tx3, rx3] = runtime::unbounded_channel<AntMessage>();
  manager_->channel_senders().insert(3, std::move(tx3));
  {
    auto [tx4, rx4] = runtime::unbounded_channel<AntMessage>();
    manager_->channel_senders().insert(4, std::move(tx4));
  }  // channel 4's receiver is gone

  stick->push_read(broadcast(5, 0x10));  // no sender on 5
  stick->push_read(broadcast(4, 0x11));  // receiver dropped
  stick->push_read({0x00, 0x01, 0x02});  // no frame
  // Channel 3 comes last on purpose. Reads are handled in order, so its arrival shows that the
  // three before it were dealt with and did no harm.
  stick->push_read(broadcast(3, 0x12));

  auto received = recv_within(rx3, kPatience);
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(*received, (AntMessage{kMsgBroadcastData, 3, {0x12, 1, 2, 3, 4, 5, 6, 7}}));
  // Empty and not closed: nothing meant for another channel came here, and the sender is still
  // registered.
  EXPECT_EQ(rx3.try_recv(), std::unexpected(runtime::TryRecv::empty));
  EXPECT_EQ(logs().count("ANT+ IO thread stopped"), 0u);
}

TEST_F(AntManagerTest, APulledStickEndsTheThreadAndSendsFail) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  auto [tx, rx] = runtime::unbounded_channel<AntMessage>();
  manager_->channel_senders().insert(0, std::move(tx));

  stick->push_read_error(UsbError::no_device);
  ASSERT_TRUE(logs().wait_for("ANT+ IO thread stopped", kPatience));

  const LogLine failure{spdlog::level::err, "ANT+ IO read error: No such device (it may have been disconnected)"};
  const auto lines = logs().lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), failure), lines.end());
  // Read right after the stop line without another wait, so the thread must release the interface
  // and close the handle before it logs that line.
  const auto calls = stick->calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"release 0", "close"}));

  const Bytes frame = {0xA4, 0x01, 0x4C, 0x00, 0xE9};
  // With the thread gone nobody would take the frame from the queue, so sending reports an error
  // at once.
  EXPECT_EQ(manager_->send(frame), std::unexpected(std::string("ANT+ IO thread dead")));
  EXPECT_FALSE(manager_->io_thread_running());
  // Nothing more will arrive: every registered queue has ended, though the
  // manager is still there.
  EXPECT_FALSE(manager_->channel_senders().contains(0));
  EXPECT_EQ(recv_within(rx, kPatience), std::unexpected(runtime::TryRecv::closed));
}

TEST_F(AntManagerTest, DroppingWaitsUntilTheThreadHasStopped) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  // Makes sure that the drop meets a thread that is really running.
  ASSERT_TRUE(logs().wait_for("ANT+ IO thread started", kPatience));

  manager_.reset();
  // Nothing the thread touches is in use once the drop has returned.
  EXPECT_EQ(logs().count("ANT+ IO thread stopped"), 1u);
  EXPECT_EQ(stick->open_handles(), 0);
  EXPECT_EQ(stick->calls().back(), "close");
}

TEST_F(AntManagerTest, DroppingWaitsOnlyABoundedTimeForAStuckThread) {
  // Kept short because the drop below uses up the full wait.
  stop_wait_ = 50ms;
  auto stick = usb_.add();
  ASSERT_TRUE(start());
  auto [tx, rx] = runtime::unbounded_channel<AntMessage>();
  manager_->channel_senders().insert(2, std::move(tx));
  stick->hold_reads();
  // Without this the drop might catch the thread between two reads, and it would stop in time.
  ASSERT_TRUE(stick->wait_blocked_in_read(kPatience));

  manager_.reset();  // returns after the wait while the thread is still inside its read
  EXPECT_EQ(logs().count("ANT+ manager dropped"), 1u);
  EXPECT_EQ(logs().count("ANT+ IO thread did not stop within 50 ms"), 1u);
  EXPECT_EQ(logs().count("ANT+ IO thread stopped"), 0u);
  // The thread still owns the handle; closing it from the drop would pull it away under the
  // running read.
  EXPECT_EQ(stick->open_handles(), 1);

  // Lets the blocked read return, so the thread can see that it should stop and clean up after the
  // manager is gone.
  stick->release_reads();
  ASSERT_TRUE(logs().wait_for("ANT+ IO thread stopped", kPatience));
  EXPECT_EQ(stick->open_handles(), 0);
  // The thread held the last reference to the map: registered queues end.
  EXPECT_EQ(recv_within(rx, kPatience), std::unexpected(runtime::TryRecv::closed));
}

}  // namespace
}  // namespace ventalora::ant::testing
