// The libusb layer against a stick that umockdev emulates: the real libusb
// enumerates it, opens it, claims interface 0, clears the endpoints' halt and
// moves the bulk transfers of tests/ant/umockdev/ant_stick_transfers.txt.
// CTest runs this under umockdev-run (ant_libusb_umockdev); anywhere else it
// is skipped.
#include <cstdlib>

#include <gtest/gtest.h>

#include "ant/stick/libusb_usb.h"
#include "ant/support/manager_fixture.h"
#include "ant/support/queue_wait.h"

namespace ventalora::ant::testing {
namespace {

TEST(LibusbUnderUmockdev, StartsAStreamAndStopsOnAnEmulatedStick) {
  if (std::getenv("VENTALORA_UMOCKDEV_ANT") == nullptr) {
    GTEST_SKIP() << "needs the emulated stick: ctest -R ant_libusb_umockdev";
  }
  auto& logs = LogCapture::lasting(log::kAntManager);
  runtime::Runtime rt(2, 1);
  auto usb = make_libusb_backend();
  AntManagerOptions options;
  options.network_key = kDummyNetworkKey;
  auto created = AntManager::create(*usb, options);
  ASSERT_TRUE(created.has_value()) << created.error();
  auto& manager = **created;
  EXPECT_EQ(logs.count("Found ANT+ dongle: VID=0FCF PID=1008"), 1u);
  EXPECT_EQ(logs.count("ANT+ interface claimed"), 1u);

  // The writes must be exactly those of the capture, or the replay refuses them.
  auto streams = manager.connect(false, true, rt.executor());
  ASSERT_TRUE(streams.has_value()) << streams.error();
  ASSERT_TRUE(streams->heart_rate);
  auto update = recv_within(*streams->heart_rate, kPatience);
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(update->heart_rate_bpm, 62);
  EXPECT_TRUE(manager.io_thread_running());

  created->reset();
  EXPECT_EQ(logs.count("ANT+ IO thread stopped"), 1u);
  EXPECT_EQ(logs.count("ANT+ IO read error"), 0u);
}

}  // namespace
}  // namespace ventalora::ant::testing
