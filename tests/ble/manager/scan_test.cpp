/*
 * Runs whole scans against a fake Bluetooth central and checks the device list, the log lines and
 * the order of the calls made. A scan picks an adapter, starts it, waits on the clock, lists the
 * peripherals, classifies them by advertisement and stops the adapter. The clock is moved by hand,
 * so the wait costs no real time. A missing adapter is an error, while an adapter that fails later
 * gives a successful result with an empty list. The manager keeps its adapter between scans, and
 * several tests depend on that.
 */
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "ble/manager/manager.h"
#include "runtime/manual_clock.h"
#include "runtime/runtime.h"
#include "support/fake_ble.h"
#include "support/log_capture.h"

namespace ventalora::ble {
namespace {

using namespace std::chrono_literals;
using testing::BleCall;
using testing::FakeCentral;
using testing::LogCapture;

const Uuid kHr = Uuid::sig(0x180D);
const Uuid kPower = Uuid::sig(0x1818);

// Each test gets a new manager, central, clock and log capture, so adapters and remembered
// warnings do not carry over from one test to the next.
class Scan : public ::testing::Test {
 protected:
  // Blocks the test thread until the scan is done. The default of 0 seconds matters: nobody could
  // advance the manual clock while this thread is blocked.
  std::expected<ScanResult, std::string> scan_now(std::uint64_t seconds = 0) {
    return runtime::block_on(rt.executor(), manager.scan(seconds));
  }

  runtime::Runtime rt{2};
  std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
  std::shared_ptr<FakeCentral> central = std::make_shared<FakeCentral>();
  // Declared after central and clock because it is built from them, and members are initialised in
  // the order of their declaration.
  BleManager manager{central, clock};
  LogCapture log{"ventalora_lib::ble::manager"};
};

// Of seven peripherals two are listed: the first by its name, the third by its heart-rate service.
// The second and sixth have a name but no known service and are only logged. The fourth and fifth
// would qualify, but their advertisement cannot be read, and the seventh shows nothing to go by.
TEST_F(Scan, ClassifiesEveryPeripheralInTheAdaptersOrderAndLogsTheCounts) {
  auto hci0 = central->add_adapter("hci0");
  hci0->add_peripheral("00:00:00:00:00:01", {"KVX1-0042", {}, {}, -61});
  hci0->add_peripheral("00:00:00:00:00:02", {"Toothbrush", {}, {}, -80});
  // Without a name of its own the device is listed under a name chosen from its type, here "HR
  // Monitor", and its missing RSSI becomes null.
  hci0->add_peripheral("00:00:00:00:00:03", {std::nullopt, {kHr}, {}, {}});
  auto forgotten = hci0->add_peripheral("00:00:00:00:00:04", {"Crank", {kPower}, {}, {}});
  forgotten->hide_advertisement();
  auto unreadable = hci0->add_peripheral("00:00:00:00:00:05", {"Strap", {kHr}, {}, {}});
  // An error while reading one peripheral drops that peripheral and leaves the rest of the scan
  // intact.
  unreadable->fail_always("properties", "gone");
  hci0->add_peripheral("00:00:00:00:00:06", {"TV", {}, {}, {}});
  hci0->add_peripheral("00:00:00:00:00:07", {std::nullopt, {}, {}, {}});

  auto result = scan_now();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->scanning);
  ASSERT_EQ(result->devices.size(), 2u);
  EXPECT_EQ(json::to_text(result->devices),
            R"([{"id":"00:00:00:00:00:01","name":"KVX1-0042","deviceType":"Kvx1","rssi":-61,"connected":false,)"
            R"("battery":null,"firmwareVersion":null,"serialNumber":null,"hasFtms":false},)"
            R"({"id":"00:00:00:00:00:03","name":"HR Monitor","deviceType":"HeartRate","rssi":null,"connected":false,)"
            R"("battery":null,"firmwareVersion":null,"serialNumber":null,"hasFtms":false}])");
  EXPECT_EQ(log.leveled(),
            (std::vector<std::string>{
                "info: BLE adapter initialized successfully",
                "info: Scan saw 2 named device(s) with no recognised service in their advertisement: Toothbrush, TV",
                "info: Scan complete: 2 device(s) found (0 Calibre, 0 VO2Master, 1 KVX-1, 1 HR, 0 Power)"}));
  EXPECT_FALSE(hci0->scanning());
  const auto calls = central->calls();
  // The length is asserted first because the next lines index the list. Only the first three calls
  // and the last are fixed.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], (BleCall{"adapters", "", {}, {}}));
  EXPECT_EQ(calls[1], (BleCall{"start_scan", "hci0", {}, {}}));
  EXPECT_EQ(calls[2], (BleCall{"peripherals", "hci0", {}, {}}));
  EXPECT_EQ(calls.back(), (BleCall{"stop_scan", "hci0", {}, {}}));
}

TEST_F(Scan, WaitsTheScanTimeOnTheClockBeforeListing) {
  auto hci0 = central->add_adapter("hci0");
  auto pending = runtime::spawn_future(rt.executor(), manager.scan(2));
  // The scan runs on another thread; advancing before it sleeps would move the clock before its
  // deadline is set, and it would then wait too long.
  ASSERT_TRUE(clock->wait_for_sleepers(1));
  EXPECT_TRUE(hci0->scanning());
  hci0->add_peripheral("00:00:00:00:00:09", {"Strap", {kHr}, {}, -40});  // seen during the wait
  // Two seconds are 2000 ms, so 1999 ms must not be enough; the 50 ms below are real time in which
  // a scan that woke too early would show up.
  clock->advance(1999ms);
  EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
  // The last millisecond completes the 2000 ms. The strap added during the wait is found, so the
  // listing is taken after it.
  clock->advance(1ms);
  auto result = pending.get();
  ASSERT_TRUE(result);
  ASSERT_EQ(result->devices.size(), 1u);
  EXPECT_EQ(result->devices[0].name, "Strap");
}

TEST_F(Scan, WithoutAnAdapterTheScanFailsWithTheAdaptersText) {
  struct Case {
    const char* listing_error;  // null: the listing is empty
    const char* text;
  };
  const Case cases[] = {
      {nullptr, "No Bluetooth adapter found. Please turn on Bluetooth."},
      {"org.bluez not on the bus", "No Bluetooth adapter found: org.bluez not on the bus. Is Bluetooth turned on?"},
  };
  for (const Case& c : cases) {
    log.clear();
    // With null the central lists zero adapters; otherwise the listing itself fails and its reason
    // is worked into the text.
    if (c.listing_error) central->fail_next("adapters", c.listing_error);
    auto result = scan_now();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.text);
    // Both cases share one manager, and the second warning is still logged because its text
    // differs from the first.
    EXPECT_EQ(log.leveled(), (std::vector<std::string>{std::string("warning: BLE unavailable: ") + c.text}));
  }
  // A manager built without a central behaves as if no adapter were there.
  BleManager without_central;
  EXPECT_EQ(runtime::block_on(rt.executor(), without_central.scan(0)).error(),
            "No Bluetooth adapter found. Please turn on Bluetooth.");
}

TEST_F(Scan, TheSameMissingAdapterIsLoggedOnceUntilOneIsFound) {
  // The interface may retry often, so three equal failures leave one line in the log.
  for (int retry = 0; retry < 3; ++retry) ASSERT_FALSE(scan_now());
  EXPECT_EQ(log.count("BLE unavailable: No Bluetooth adapter found. Please turn on Bluetooth."), 1u);
  central->add_adapter("hci0");
  // A successful scan ends the silence: the next loss of the adapter is news again and raises the
  // count to 2.
  ASSERT_TRUE(scan_now());
  central->remove_adapter("hci0");
  ASSERT_FALSE(scan_now());
  EXPECT_EQ(log.count("BLE unavailable: No Bluetooth adapter found. Please turn on Bluetooth."), 2u);
}

TEST_F(Scan, AnAdapterThatWillNotScanGivesAnEmptyListMarkedNotScanning) {
  auto hci0 = central->add_adapter("hci0");
  hci0->add_peripheral("00:00:00:00:00:01", {"Strap", {kHr}, {}, {}});
  hci0->fail_next("start_scan", "Bluetooth adapter is powered off");
  auto result = scan_now();
  // A refused start is not an error for the caller; scanning set to false tells it apart from a
  // scan that found nobody.
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->scanning);
  EXPECT_TRUE(result->devices.empty());
  EXPECT_EQ(log.leveled().back(),
            "warning: Failed to start scan: Bluetooth adapter is powered off. Returning empty device list.");
}

TEST_F(Scan, AFailedListingStopsTheScanAndGivesAnEmptyList) {
  auto hci0 = central->add_adapter("hci0");
  hci0->add_peripheral("00:00:00:00:00:01", {"Strap", {kHr}, {}, {}});
  hci0->fail_next("peripherals", "busy");
  // The stop fails as well, yet the listing warning stays the last log line, so a failed stop is
  // not reported.
  hci0->fail_next("stop_scan", "ignored");
  auto result = scan_now();
  ASSERT_TRUE(result);
  // The start did succeed, so the flag stays true although the list is empty.
  EXPECT_TRUE(result->scanning);
  EXPECT_TRUE(result->devices.empty());
  EXPECT_EQ(log.leveled().back(), "warning: Failed to get peripherals: busy");
  // The adapter must be told to stop even after a failed listing, or it would go on scanning.
  EXPECT_EQ(central->calls().back(), (BleCall{"stop_scan", "hci0", {}, {}}));
}

TEST_F(Scan, TheAdapterInUseIsKeptWhileListedAndReplacedWhenUnplugged) {
  auto first = central->add_adapter("usb-1");
  ASSERT_TRUE(scan_now());
  EXPECT_EQ(manager.adapter, first);
  auto second = central->add_adapter("usb-2");
  ASSERT_TRUE(scan_now());
  // A second adapter does not displace the first as long as the first is still listed.
  EXPECT_EQ(manager.adapter, first);  // still there: still in use
  central->fail_next("adapters", "hiccup");
  ASSERT_TRUE(scan_now());  // a failed listing keeps the adapter in use
  EXPECT_EQ(manager.adapter, first);
  central->remove_adapter("usb-1");
  ASSERT_TRUE(scan_now());
  EXPECT_EQ(manager.adapter, second);
  central->remove_adapter("usb-2");
  EXPECT_FALSE(scan_now());
  // The manager lets go of an adapter that is no longer listed, so the next one plugged in is
  // picked up afresh.
  EXPECT_FALSE(manager.adapter);
  auto later = central->add_adapter("usb-3");  // plugged in later
  ASSERT_TRUE(scan_now());
  EXPECT_EQ(manager.adapter, later);
  // One line for each adapter taken into use: usb-1, usb-2 and usb-3. Scans that keep the adapter,
  // including the one with the failed listing, add none.
  EXPECT_EQ(log.count("BLE adapter initialized successfully"), 3u);
}

TEST_F(Scan, TheAnalyserInTheSlotGetsTheScanningAdapter) {
  auto hci0 = central->add_adapter("hci0");
  {
    auto slot = manager.analyser_slot();
    // A kind is enough for the slot to count as occupied; it has no driver and is not connected.
    slot.kind = DeviceType::Kvx1;
    manager.place_analyser(slot, manager.analyser_info());
  }
  ASSERT_TRUE(scan_now());
  EXPECT_EQ(manager.analyser_slot().adapter, hci0);
}

}  // namespace
}  // namespace ventalora::ble
