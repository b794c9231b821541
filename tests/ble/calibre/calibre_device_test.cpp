// The Calibre Bio driver against a scripted peripheral: the passcode unlock,
// the battery read, the live-mode sequences byte for byte with their waits,
// the notification loop, and what a failed or superseded start leaves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ble/calibre/calibre_device.h"
#include "ble/calibre/calibre_protocol.h"
#include "ble/support/analyser_world.h"
#include "ble/support/fake_analysers.h"
#include "support/log_capture.h"

namespace ventalora::ble {
namespace {

using testing::AnalyserWorld;
using testing::FakePeripheral;
using testing::LogCapture;
using testing::next_of;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

const Uuid kService = testing::kCalibreService;
const Uuid kDeviceInformation = Uuid::sig(0x180A);
constexpr auto kId = "AA:BB:CC:00:00:C1";
// A dummy passcode: no real device's.
constexpr std::string_view kDummyPasscode = "12345678";

// Sets just the breath count, which the tests read back as breath_count to tell one frame from
// another.
Bytes breath_bytes(std::uint16_t n) { return testing::calibre_breath_bytes({.n = n}); }

// The members depend on their order: the peripheral is added to the world's adapter, and the
// device takes the world's clock. The constructor then gives the peripheral its services and the
// device its adapter, so a test can begin with connect.
class CalibreDriver : public ::testing::Test {
 protected:
  CalibreDriver() {
    testing::add_calibre_gatt(*peripheral);  // battery at 4.0 V
    device->adapter = world.adapter;
  }

  // The capture outlasts a single test, so lines from earlier tests would otherwise spoil the
  // exact comparisons and counts.
  void SetUp() override { log.clear(); }

  // Needs a connected device. It throws on failure because ASSERT macros cannot be used in a
  // function that returns a value; GoogleTest reports the exception as a failure of the test.
  LiveStreams start() {
    auto started = world.run(device->start_live({}));
    if (!started) throw std::runtime_error(started.error());
    return std::move(*started);
  }

  LogCapture& log = LogCapture::lasting("ventalora_lib::ble::calibre");
  // Gives the characteristics short names for the call log. A world built without them logs the
  // full UUID text instead.
  AnalyserWorld world{{{calibre::kCommand, "COMMAND"},
                       {calibre::kBreath, "BREATH"},
                       {calibre::kStatus, "STATUS"},
                       {calibre::kPasscode, "PASSCODE"},
                       {calibre::kFirmwareRevision, "FIRMWARE"}}};
  // The digits in the name matter: they become the serial number in the device information.
  std::shared_ptr<FakePeripheral> peripheral = world.adapter->add_peripheral(kId, {"CALIBRE-1234", {}, {}, -64});
  std::shared_ptr<CalibreDevice> device =
      std::make_shared<CalibreDevice>(world.clock, parse_calibre_passcode(kDummyPasscode));
};

TEST_F(CalibreDriver, ConnectUnlocksWithThePasscodeAndReadsFirmwareAndBattery) {
  auto info = world.run(device->connect(kId));
  ASSERT_TRUE(info) << info.error();
  // The serial number is not read from the device, as the calls below show, but comes from the
  // name "CALIBRE-1234". The battery bytes 00:10 are little-endian, 0x1000 = 4096, and 4096 / 1024
  // = 4.000 V, reported as 90%.
  EXPECT_EQ(json::to_text(*info),
            R"({"id":"AA:BB:CC:00:00:C1","name":"CALIBRE-1234","deviceType":"Calibre","rssi":-64,"connected":true,)"
            R"("battery":90,"firmwareVersion":"1.4","serialNumber":"1234","hasFtms":false})");
  // The whole sequence is compared, so it also fixes the order: the 500 ms wait follows service
  // discovery, and the passcode is written before anything is read. The passcode goes out as ASCII
  // digits, '1' being 0x31.
  EXPECT_EQ(world.calls(), (Strings{"peripherals", "connect", "discover_services", "wait 500ms",
                                    "write PASSCODE 31:32:33:34:35:36:37:38", "properties", "read FIRMWARE",
                                    "read STATUS"}));
  EXPECT_EQ(log.leveled(),
            (Strings{"info: Connecting to Calibre device AA:BB:CC:00:00:C1...", "info: Discovering services...",
                     "info: Services discovered. Waiting 500ms...", "info: Writing passcode...",
                     "info: Passcode accepted", "info: Firmware version: 1.4", "info: Battery read raw: [00:10] (2 bytes)",
                     "info: Battery ADC raw=4096, voltage=4.000V", "info: Battery level: 90%",
                     "info: Connected and authenticated to CALIBRE-1234 (FW: Some(\"1.4\"), Battery: Some(90))"}));
}

TEST_F(CalibreDriver, ThePasscodeAppearsInNoLogLine) {
  // The notification loop logs from the runtime's threads: lasting captures.
  LogCapture& manager = LogCapture::lasting("ventalora_lib::ble::manager");
  LogCapture& app = LogCapture::lasting("ventalora_lib");
  manager.clear();
  app.clear();
  ASSERT_TRUE(world.run(device->connect(kId)));
  auto streams = start();
  ASSERT_TRUE(peripheral->notify(calibre::kBreath, breath_bytes(1)));
  // Waiting for the frame makes sure the notification loop has handled a breath before the log
  // lines are searched.
  ASSERT_TRUE(next_of(world.rt, streams.breath_rx));
  for (const LogCapture* capture : {&log, &manager, &app}) {
    for (const auto& line : capture->texts()) EXPECT_EQ(line.find(kDummyPasscode), std::string::npos) << line;
  }
  // Without this check a capture that recorded nothing would pass the search above.
  EXPECT_FALSE(log.texts().empty());
}

// The refusal comes before the adapter is asked for anything, hence the empty call list. The
// parser wants exactly eight digits: seven digits, a letter in the last place and an empty text
// all give no passcode.
TEST_F(CalibreDriver, ABuildWithoutAPasscodeRefusesToConnectAndTouchesNothing) {
  CalibreDevice locked(world.clock, std::nullopt);
  locked.adapter = world.adapter;
  auto info = world.run(locked.connect(kId));
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "Calibre Bio is not available in this build: it has no Calibre passcode");
  EXPECT_TRUE(world.calls().empty());
  EXPECT_FALSE(parse_calibre_passcode("1234567"));
  EXPECT_FALSE(parse_calibre_passcode("1234567a"));
  EXPECT_FALSE(parse_calibre_passcode(""));
}

TEST_F(CalibreDriver, ConnectVariantsOfNameFirmwareAndBattery) {
  struct Case {
    std::optional<std::string> name;
    bool firmware_char;
    // Names the operation that fails once with "busy". In the second case that uses up the
    // firmware read, and the battery read after it succeeds with no bytes.
    std::string read_failure;  // "" none; else the op fails with it
    Bytes battery;
    std::string json_tail;  // from "battery" on
    Strings lines;          // from the firmware step on, before the closing line
  };
  // FF:0B is 0x0BFF = 3071, or 2.999 V, just below the 3.000 V that the loop test accepts as 5%.
  // An empty value has no raw number to log, so its ADC line is absent.
  const Case cases[] = {
      {std::nullopt, false, "", {0xFF, 0x0B},
       R"("battery":null,"firmwareVersion":null,"serialNumber":null,"hasFtms":false})",
       {"info: Battery read raw: [FF:0B] (2 bytes)", "info: Battery ADC raw=3071, voltage=2.999V",
        "info: Battery data not a valid reading, will update during live mode"}},
      {"Calibre lab", true, "read", {},
       R"("battery":null,"firmwareVersion":null,"serialNumber":null,"hasFtms":false})",
       {"warning: Could not read firmware version: busy",
        "info: Battery read raw: [] (0 bytes)", "info: Battery data not a valid reading, will update during live mode"}},
  };
  for (const auto& c : cases) {
    // A fresh world for each case keeps calls and characteristics apart. It has no short names, so
    // the write below is matched by its UUID.
    AnalyserWorld w{{}};
    auto p = w.adapter->add_peripheral(kId, {c.name, {}, {}, std::nullopt});
    // This passcode characteristic offers only writes without response, so the driver has to pick
    // that kind of write from the properties.
    p->add_characteristic(kService, calibre::kPasscode, props::kWriteWithoutResponse)
        .add_characteristic(kService, calibre::kStatus, props::kRead);
    if (c.firmware_char) p->add_characteristic(kDeviceInformation, calibre::kFirmwareRevision, props::kRead);
    p->set_value(calibre::kStatus, c.battery);
    if (!c.read_failure.empty()) p->fail_next(c.read_failure, "busy");
    CalibreDevice d(w.clock, parse_calibre_passcode(kDummyPasscode));
    d.adapter = w.adapter;
    log.clear();
    auto info = w.run(d.connect(kId));
    ASSERT_TRUE(info) << info.error();
    const std::string text = json::to_text(*info);
    EXPECT_TRUE(text.ends_with(c.json_tail)) << text;
    EXPECT_EQ(nlohmann::json::parse(text)["name"], c.name.value_or("Calibre"));
    const Strings lines = log.leveled();
    // Drops the five lines up to "Passcode accepted" and the closing line, which leaves the
    // firmware and battery steps.
    EXPECT_EQ(Strings(lines.begin() + 5, lines.end() - 1), c.lines);
    // Entry 4 follows peripherals, connect, discover_services and the wait.
    EXPECT_EQ(w.calls().at(4), "write_without_response " + calibre::kPasscode.text() + " 31:32:33:34:35:36:37:38");
  }
  // A battery read that fails leaves the battery to live mode.
  peripheral->fail_always("read", "not permitted");
  auto info = world.run(device->connect(kId));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->battery, std::nullopt);
  EXPECT_EQ(log.count("Battery read not supported, will update during live mode: not permitted"), 1u);
}

// Each step puts its own text before the cause. The failure is used up by one call, so the shared
// peripheral is ready for the next case, and a new device each time shows that a failed connect
// leaves connected false.
TEST_F(CalibreDriver, ConnectFailuresNameTheStep) {
  const std::pair<std::string, std::string> cases[] = {
      {"connect", "Failed to connect: gone"},
      {"discover_services", "Failed to discover services: gone"},
      {"write", "Failed to write passcode: gone"},
      {"properties", "Failed to get properties: gone"},
  };
  for (const auto& [op, error] : cases) {
    CalibreDevice d(world.clock, parse_calibre_passcode(kDummyPasscode));
    d.adapter = world.adapter;
    peripheral->fail_next(op, "gone");
    auto info = world.run(d.connect(kId));
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), error);
    EXPECT_FALSE(d.connected);
  }
  // This peripheral has no characteristics, so connecting gets past discovery and fails at a
  // lookup, whose error gives the UUID.
  AnalyserWorld w{{}};
  w.adapter->add_peripheral(kId, {"CALIBRE-9", {}, {}, {}});
  CalibreDevice d(w.clock, parse_calibre_passcode(kDummyPasscode));
  d.adapter = w.adapter;
  EXPECT_EQ(w.run(d.connect(kId)).error(), "Characteristic 91afd699-9d46-4a9c-a166-d8995749e348 not found");
}

TEST_F(CalibreDriver, StartAndStopSequences) {
  ASSERT_TRUE(world.run(device->connect(kId)));
  world.clear();
  log.clear();
  auto streams = start();
  // Both subscriptions and the notification stream are in place before 01 tells the device to go
  // live, so the first breaths have a receiver.
  EXPECT_EQ(world.calls(),
            (Strings{"subscribe BREATH", "subscribe STATUS", "wait 500ms", "notifications", "write COMMAND 01"}));
  // The loop writes this line from a runtime thread, so the test waits for it and does not count
  // it at once.
  ASSERT_TRUE(log.wait_for("Notification loop started, waiting for breath data...", std::chrono::seconds(10)));
  EXPECT_EQ(log.count("Subscribed to breath data notifications"), 1u);
  EXPECT_EQ(log.count("Sending CMD_LIVE (0x01)..."), 1u);
  EXPECT_EQ(log.count("Live mode started"), 1u);

  world.clear();
  ASSERT_TRUE(world.run(device->stop_live()));
  ASSERT_TRUE(world.run(device->stop_live()));  // a second stop sends its command again
  EXPECT_EQ(world.calls(), (Strings{"write COMMAND 05", "unsubscribe BREATH", "write COMMAND 05", "unsubscribe BREATH"}));
  EXPECT_TRUE(peripheral->subscribed(calibre::kStatus));  // battery readings keep coming
  EXPECT_FALSE(device->breath_sender.has_value());
  EXPECT_EQ(log.count("Live mode stopped"), 2u);

  peripheral->fail_next("write", "busy");
  EXPECT_EQ(world.run(device->stop_live()).error(), "Failed to write stop command: busy");
  // A device that was never connected refuses both calls, whether or not it has a passcode.
  CalibreDevice bare(world.clock, std::nullopt);
  EXPECT_EQ(world.run(bare.start_live({})).error(), "Not connected");
  EXPECT_EQ(world.run(bare.stop_live()).error(), "Not connected");
}

TEST_F(CalibreDriver, TheLoopFeedsBreathsAndBatteryAndSkipsTheRest) {
  ASSERT_TRUE(world.run(device->connect(kId)));
  auto streams = start();
  ASSERT_TRUE(log.wait_for("Notification loop started, waiting for breath data...", std::chrono::seconds(10)));
  // Cleared only after the loop has reported its start, or that line could slip into the exact
  // comparison below.
  log.clear();
  // One byte short of the 34 a breath needs: the loop logs it and carries on.
  ASSERT_TRUE(peripheral->notify(calibre::kBreath, Bytes(33, 0)));
  ASSERT_TRUE(peripheral->notify(calibre::kStatus, {0x07}));        // too short for a battery
  ASSERT_TRUE(peripheral->notify(calibre::kStatus, {0x00, 0x0C}));  // 3.0 V
  ASSERT_TRUE(peripheral->notify(calibre::kStatus, {0x00, 0x20}));  // 8 V: not a reading
  // The valid breath comes last as a marker. Once it arrives, the notifications sent before it
  // have been handled, and the battery value and log lines can be checked without a race.
  ASSERT_TRUE(peripheral->notify(calibre::kBreath, breath_bytes(12)));
  auto frame = next_of(world.rt, streams.breath_rx);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->breath_count, 12u);
  // 00:0C is 0x0C00 = 3072, or 3.000 V, which is 5%. The single byte before it produced no value.
  EXPECT_EQ(next_of(world.rt, streams.battery_rx), std::optional<std::uint8_t>(5));
  EXPECT_EQ(log.leveled(),
            (Strings{"warning: Parse failed: Notification too short: 33 bytes (need 34) — hex: "
                     "00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00",
                     "info: Battery ADC raw=3072, voltage=3.000V", "info: Battery ADC raw=8192, voltage=8.000V"}));
}

TEST_F(CalibreDriver, ANewStartEndsThePreviousLoopAndAFailedStartLeavesNothing) {
  ASSERT_TRUE(world.run(device->connect(kId)));
  auto first = start();
  auto second = start();
  // An empty result means that the stream has ended: the second start closed both streams of the
  // first.
  EXPECT_EQ(next_of(world.rt, first.breath_rx), std::nullopt);
  EXPECT_EQ(next_of(world.rt, first.battery_rx), std::nullopt);
  ASSERT_TRUE(peripheral->notify(calibre::kBreath, breath_bytes(3)));
  EXPECT_EQ(next_of(world.rt, second.breath_rx)->breath_count, 3u);

  // The live command is the last step of a start, so this failure comes after both subscriptions
  // were made. The start has to undo them, end its own loop and drop the sender. The second
  // start's streams are not brought back.
  peripheral->fail_next("write", "GATT error 0x0E");
  auto third = world.run(device->start_live({}));
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(), "Failed to write live command: GATT error 0x0E");
  EXPECT_FALSE(peripheral->subscribed(calibre::kBreath));
  EXPECT_FALSE(peripheral->subscribed(calibre::kStatus));
  EXPECT_FALSE(device->loop_running());
  EXPECT_FALSE(device->breath_sender.has_value());
  EXPECT_EQ(next_of(world.rt, second.breath_rx), std::nullopt);  // superseded by the failed start's loop
}

TEST_F(CalibreDriver, DisconnectClearsTheRecordUnlessRefused) {
  ASSERT_TRUE(world.run(device->connect(kId)));
  auto streams = start();
  // Fails one disconnect only. The refused call leaves the device marked connected, so the same
  // call can be repeated, and the repeat succeeds.
  peripheral->fail_next("disconnect", "busy");
  EXPECT_EQ(world.run(device->disconnect()).error(), "Failed to disconnect: busy");
  EXPECT_TRUE(device->connected);
  log.clear();
  ASSERT_TRUE(world.run(device->disconnect()));
  // Checks all three at once: the flag, the peripheral and the sender must each be cleared. The
  // breath stream then ends for its reader too.
  EXPECT_FALSE(device->connected || device->peripheral || device->breath_sender);
  EXPECT_EQ(next_of(world.rt, streams.breath_rx), std::nullopt);
  EXPECT_EQ(log.count("Disconnecting..."), 1u);
  EXPECT_EQ(log.count("Disconnected"), 1u);
}

}  // namespace
}  // namespace ventalora::ble
