// The Bluetooth scan, probe and status commands through the dispatcher,
// against scripted fake peripherals.
#include <chrono>
#include <thread>

#include "app/support/live_app_fixture.h"
#include "support/log_capture.h"

namespace ventalora::test {
namespace {

using namespace std::chrono_literals;
using ble::Uuid;

class BleCommands : public LiveApp {
 protected:
  // A call answered while a test goes on.
  struct Pending {
    CallRecorder rec;
    bool answered() { return !rec.answers().empty(); }
    Answer get() { return rec.wait_for(1).at(0); }
  };
  void start(Pending& p, std::string_view name, std::string args = "{}") {
    app::invoke_handler(ctx, name, std::move(args), p.rec.responder());
  }
  // Lets the runtime take up what was handed to it; the checks that
  // follow expect a call still to be waiting.
  static void settle() { std::this_thread::sleep_for(100ms); }
};

TEST_F(BleCommands, ScanDevicesListsWhatTheAdapterSawAfterTwoSeconds) {
  auto hci0 = central->add_adapter("hci0");
  hci0->add_peripheral("C0:FF:EE:00:00:01", {std::nullopt, {}, {{Uuid::sig(0x1826), {0x01}}}, -55});
  hci0->add_peripheral("C0:FF:EE:00:00:02", {"Polar H10 1A2B3C4D", {Uuid::sig(0x180D)}, {}, -70});

  Pending scan;
  start(scan, "scan_devices");
  ASSERT_TRUE(clock->wait_for_sleepers(1));
  clock->advance(1999ms);
  settle();
  EXPECT_FALSE(scan.answered());
  clock->advance(1ms);
  const Answer a = scan.get();
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(nlohmann::json::parse(a.text).get<std::string>(),
            R"([{"id":"C0:FF:EE:00:00:01","name":"Smart Trainer","deviceType":"CyclingPower","rssi":-55,)"
            R"("connected":false,"battery":null,"firmwareVersion":null,"serialNumber":null,"hasFtms":true},)"
            R"({"id":"C0:FF:EE:00:00:02","name":"Polar H10 1A2B3C4D","deviceType":"HeartRate","rssi":-70,)"
            R"("connected":false,"battery":null,"firmwareVersion":null,"serialNumber":null,"hasFtms":false}])");
}

TEST_F(BleCommands, WithoutAnAdapterScanFailsAndTheProbeSaysFalse) {
  const Answer scan = call("scan_devices");
  EXPECT_FALSE(scan.ok);
  EXPECT_EQ(scan.text, "No Bluetooth adapter found. Please turn on Bluetooth.");
  EXPECT_EQ(ok("check_ble_available"), false);
}

TEST_F(BleCommands, TheProbeNeedsAnAdapterThatScans) {
  auto hci0 = central->add_adapter("hci0");
  hci0->add_peripheral("C0:FF:EE:00:00:02", {"Strap", {Uuid::sig(0x180D)}, {}, {}});
  EXPECT_EQ(ok("check_ble_available"), true);
  EXPECT_FALSE(hci0->scanning());  // started and stopped
  hci0->fail_always("start_scan", "Bluetooth adapter is powered off");
  EXPECT_EQ(ok("check_ble_available"), false);
  EXPECT_EQ(nlohmann::json::parse(ok("scan_devices").get<std::string>()), nlohmann::json::array());
}

TEST_F(BleCommands, DeviceStatusIsTheManagersSummary) {
  {
    auto manager = ctx.state->ble_manager->lock_blocking();
    manager->place_sensor({
        ble::DeviceInfo{.id = "C0:FF:EE:00:00:02", .name = "Strap", .device_type = ble::DeviceType::HeartRate},
        nullptr});
  }
  EXPECT_EQ(ok("get_device_status").get<std::string>(),
            R"({"spiroConnected":false,"spiroDeviceType":null,"hrConnected":true,"powerConnected":false,)"
            R"("spiroSerial":null,"battery":null})");
}

// A scan holds the manager through its wait: every other Bluetooth command
// and the live commands that reach the manager wait for it, then run in the
// order they came, and nothing deadlocks.
TEST_F(BleCommands, AScanHoldsTheManagerAndTheOthersFollowInTurn) {
  central->add_adapter("hci0");
  Pending scan, status, preview, stop, second_scan;
  start(scan, "scan_devices");
  ASSERT_TRUE(clock->wait_for_sleepers(1));
  start(status, "get_device_status");
  settle();
  start(preview, "start_preview_session", R"({"recordRaw":false})");
  settle();
  start(stop, "stop_preview");
  settle();
  start(second_scan, "scan_devices");
  settle();
  EXPECT_FALSE(status.answered());
  EXPECT_FALSE(preview.answered());
  EXPECT_FALSE(stop.answered());
  EXPECT_FALSE(second_scan.answered());

  clock->advance(2s);
  EXPECT_TRUE(scan.get().ok);
  EXPECT_TRUE(status.get().ok);
  EXPECT_EQ(preview.get().text, "No spirometry device connected");
  EXPECT_TRUE(stop.get().ok);
  ASSERT_TRUE(clock->wait_for_sleepers(1));  // the second scan waits its own 2 s
  EXPECT_FALSE(second_scan.answered());
  clock->advance(2s);
  EXPECT_TRUE(second_scan.get().ok);
}

}  // namespace
}  // namespace ventalora::test
