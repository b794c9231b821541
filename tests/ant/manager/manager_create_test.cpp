// Opening the stick: finding it, claiming its interface (with one recovery),
// choosing endpoints and resetting it.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ant/stick/ant_frame.h"
#include "ant/support/manager_fixture.h"

namespace ventalora::ant::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The last byte is the checksum, the XOR of those before it: A4 ^ 01 ^ 4A ^ 00 = EF.
const Bytes kResetFrame = {0xA4, 0x01, 0x4A, 0x00, 0xEF};

// A stick must match in both vendor and product number, so each of the first two devices differs
// in one of them.
TEST_F(AntManagerTest, NoStickOnTheBus) {
  EXPECT_EQ(create().error(), "No ANT+ USB dongle found");

  usb_.add({0x0FCF, 0x1007});  // the maker's, another product
  usb_.add({0x046D, 0x1008});  // another maker
  usb_.add()->fail_ids(UsbError::io);  // a stick whose descriptor cannot be read is skipped
  EXPECT_EQ(create().error(), "No ANT+ USB dongle found");
  // Devices that do not match must be left alone: none was opened or claimed.
  for (auto& device : usb_.devices) EXPECT_TRUE(device->calls().empty());
}

// Position in the list decides, not the product number: 1009 comes before 1008 here and is taken.
TEST_F(AntManagerTest, TheFirstStickInTheListIsUsed) {
  auto other = usb_.add({0x1234, 0x5678});
  auto first = usb_.add({0x0FCF, 0x1009});
  auto second = usb_.add({0x0FCF, 0x1008});
  ASSERT_TRUE(start());

  // The one write is the system reset; the later stick sees no call at all.
  EXPECT_EQ(first->writes().size(), 1u);
  EXPECT_TRUE(second->calls().empty());
  EXPECT_TRUE(other->calls().empty());
  EXPECT_EQ(logs().count("Found ANT+ dongle: VID=0FCF PID=1009"), 1u);
}

TEST_F(AntManagerTest, OpensClaimsResetsAndStartsTheThread) {
  auto stick = usb_.add();
  ASSERT_TRUE(start());

  // The order matters: the interface is claimed before the halts on its endpoints are cleared, OUT
  // first and then IN.
  EXPECT_EQ(stick->calls(), (std::vector<std::string>{"open", "detach_kernel_driver 0", "claim 0", "clear_halt 01",
                                                       "clear_halt 81"}));
  ASSERT_EQ(stick->writes().size(), 1u);
  EXPECT_EQ(stick->writes()[0].endpoint, 0x01);
  EXPECT_EQ(stick->writes()[0].bytes, kResetFrame);
  // The pause is recorded by the fixture; an undisturbed start has this one.
  EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{500ms}));
  EXPECT_EQ(manager_->channels_in_use(), (std::array<bool, kAntChannelCount>{}));

  // The thread's first line may come before or after the manager's last one.
  ASSERT_TRUE(logs().wait_for("ANT+ IO thread started", kPatience));
  const auto texts = logs().texts();
  // Three lines have a fixed order and two may swap, so the comparison below stops after the
  // third.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
            (std::vector<std::string>{"Found ANT+ dongle: VID=0FCF PID=1008", "ANT+ claiming interface 0...",
                                      "ANT+ interface claimed"}));
  EXPECT_EQ(logs().count("ANT+ manager initialized"), 1u);
}

TEST_F(AntManagerTest, AKernelDriverIsDetachedBeforeTheClaim) {
  auto stick = usb_.add();
  stick->bind_kernel_driver();
  ASSERT_TRUE(start());
  const auto calls = stick->calls();
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"open", "detach_kernel_driver 0", "claim 0"}));
  // The detach call is made with or without a bound driver, as the plain start above shows, so
  // this log line is what tells the two cases apart.
  EXPECT_EQ(logs().count("ANT+ detached the kernel driver of interface 0"), 1u);
}

// One scripted failure is used up by the first claim, so the second one succeeds. In between, the
// device is reset, closed, opened anew and given its configuration.
TEST_F(AntManagerTest, AFailedClaimIsRecoveredOnceByResetAndReopen) {
  auto stick = usb_.add();
  stick->fail_claim(UsbError::busy);
  ASSERT_TRUE(start());

  EXPECT_EQ(stick->calls(),
            (std::vector<std::string>{"open", "detach_kernel_driver 0", "claim 0", "release 0", "reset", "close",
                                      "open", "detach_kernel_driver 0", "set_configuration 1", "claim 0",
                                      "clear_halt 01", "clear_halt 81"}));
  // The first pause belongs to the recovery, before the device is opened again; the second is the
  // one of every successful start.
  EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{500ms, 500ms}));
  EXPECT_EQ(stick->open_handles(), 1);  // the I/O thread's
}

// The script arms the failures on the bus or the stick before the manager is created; the error is
// the complete expected text.
struct FailureCase {
  const char* name;
  std::function<void(FakeUsb&, FakeDevice&)> script;
  std::string error;
};

TEST_F(AntManagerTest, StartUpFailuresNameTheStepAndCloseTheDevice) {
  const FailureCase cases[] = {
      {"init", [](FakeUsb& usb, FakeDevice&) { usb.init_error = UsbError::no_mem; },
       "USB init failed: Insufficient memory"},
      {"enumerate", [](FakeUsb& usb, FakeDevice&) { usb.list_error = UsbError::io; },
       "Failed to enumerate USB: Input/Output Error"},
      {"open", [](FakeUsb&, FakeDevice& stick) { stick.fail_open(UsbError::access); },
       "Failed to open ANT+ dongle: Access denied (insufficient permissions)"},
      {"second claim",
       [](FakeUsb&, FakeDevice& stick) {
         // Two failures are queued: the first sends the start into its recovery, the second meets
         // the repeated claim. The message carries the second error, access, and not busy.
         stick.fail_claim(UsbError::busy);
         stick.fail_claim(UsbError::access);
       },
       "Failed to claim: Access denied (insufficient permissions). Try re-inserting USB stick."},
      {"configuration", [](FakeUsb&, FakeDevice& stick) { stick.fail_active_config(UsbError::not_found); },
       "Entity not found"},
      {"system reset", [](FakeUsb&, FakeDevice& stick) { stick.fail_write(UsbError::pipe); },
       "ANT+ system reset failed: Pipe error. Try re-inserting USB stick."},
  };
  for (const auto& c : cases) {
    // Each case gets its own bus, so a scripted failure cannot leak into the next one.
    FakeUsb usb;
    auto stick = usb.add();
    c.script(usb, *stick);
    auto created = create(usb);
    ASSERT_FALSE(created.has_value()) << c.name;
    EXPECT_EQ(created.error(), c.error) << c.name;
    // Holds for failures before the open as well as after it: no handle may stay behind.
    EXPECT_EQ(stick->open_handles(), 0) << c.name;
  }
}

TEST_F(AntManagerTest, AFailedReopenIsReported) {
  // The first open succeeds, the claim fails, the open of the recovery fails.
  auto stick = usb_.add();
  // Fails the first claim so that the recovery runs.
  stick->fail_claim(UsbError::busy);
  // Arming the failed open up front would hit the first open. The sleep hook runs between the two
  // opens, which makes it the place to arm it.
  auto created = AntManager::create(usb_, {.sleep = [&](std::chrono::milliseconds) {
                                            // armed during the pause before re-opening
                                            stick->fail_open(UsbError::no_device);
                                          }});
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), "Failed to re-open: No such device (it may have been disconnected)");
  EXPECT_EQ(stick->open_handles(), 0);
}

// Endpoint addresses in the order the stick lists them, with the pair expected to be chosen. In
// USB the top bit marks IN, so 0x81 is IN and 0x01 is OUT.
struct EndpointCase {
  Bytes addresses;
  std::uint8_t out;
  std::uint8_t in;
};

// A direction without an endpoint falls back to 0x01 or 0x81. For 81, 01, 83, 02 the last OUT is
// 02 and the last IN is 83.
TEST_F(AntManagerTest, EndpointsAreTheLastOfEachDirection) {
  const EndpointCase cases[] = {
      {{}, 0x01, 0x81},
      {{0x02, 0x82}, 0x02, 0x82},
      {{0x81, 0x01, 0x83, 0x02}, 0x02, 0x83},
      {{0x82}, 0x01, 0x82},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.addresses));
    FakeUsb usb;
    auto stick = usb.add();
    stick->set_endpoints(c.addresses);
    auto created = create(usb);
    ASSERT_TRUE(created.has_value()) << created.error();
    stick->hold_reads();  // the I/O thread waits in its next read until released
    // Once the thread is blocked in a read, at least one read endpoint has been recorded for the
    // check below.
    ASSERT_TRUE(stick->wait_blocked_in_read(kPatience));

    const auto calls = stick->calls();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{fmt::format("clear_halt {:02X}", c.out),
                                        fmt::format("clear_halt {:02X}", c.in)}));
    EXPECT_EQ(stick->writes().at(0).endpoint, c.out);
    EXPECT_EQ(stick->read_endpoints(), std::set<std::uint8_t>{c.in});

    // The I/O thread is still blocked in the held read, so it is released before the manager is
    // dropped.
    stick->release_reads();
    created->reset();
  }
}

}  // namespace
}  // namespace ventalora::ant::testing
