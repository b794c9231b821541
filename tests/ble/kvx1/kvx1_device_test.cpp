// The KVX-1 driver against a scripted peripheral: connect, the start and
// stop sequences byte for byte with their waits, the notification loop and
// its ending, and what a failed or superseded start leaves behind.
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ble/kvx1/kvx1_device.h"
#include "ble/kvx1/kvx1_protocol.h"
#include "ble/manager/manager.h"
#include "ble/support/analyser_world.h"
#include "ble/support/fake_analysers.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace ventalora::ble {
namespace {

using testing::AnalyserWorld;
using testing::eventually;
using testing::FakePeripheral;
using testing::LogCapture;
using testing::next_of;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Tests that build their own peripheral register its characteristics under this service; the
// fixture's peripheral gets its set from add_kvx1_gatt.
const Uuid kService = testing::kKvx1Service;
constexpr auto kId = "AA:BB:CC:00:00:42";

// A valid 28-byte breath numbered `n`: 3 s, 800 mL, 16.0 % O2, 4.0 % CO2.
Bytes breath_bytes(std::uint16_t n, std::uint8_t mode = 1) { return testing::kvx1_breath_bytes({.n = n, .mode = mode}); }

// Members are built in declaration order and depend on it: the peripheral comes from the world's
// adapter, and the device needs the world's clock and the path inside the temporary folder. The
// constructor body runs after all of them, so it can fill in the peripheral and the device.
class Kvx1Driver : public ::testing::Test {
 protected:
  Kvx1Driver() {
    testing::add_kvx1_gatt(*peripheral);
    // Set by hand because no scan runs here; without an adapter, connect stops at its first check.
    device->adapter = world.adapter;
  }

  std::expected<DeviceInfo, std::string> connect() { return world.run(device->connect(kId)); }

  // Throws instead of using ASSERT_TRUE, because a fatal gtest assertion can only be used in a
  // function returning void. The exception still fails the calling test and carries the driver's
  // error text.
  LiveStreams start(bool raw = false) {
    auto started = world.run(device->start_live({.raw_wanted = raw}));
    if (!started) throw std::runtime_error(started.error());
    return std::move(*started);
  }

  // Cuts each line after the first double space, which ends the timestamp, so tests compare the
  // messages alone.
  Strings debug_lines() const {
    Strings out;
    std::ifstream in(debug_file);
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find("  ") + 2));
    return out;
  }

  LogCapture& log = LogCapture::lasting("ventalora_lib::ble::kvx1");
  // These labels stand in for the UUIDs in the recorded calls, which is why the expectations read
  // "read FW_VERSION" or "subscribe BREATH".
  AnalyserWorld world{{{kvx1::kBreath, "BREATH"},
                       {kvx1::kCommand, "COMMAND"},
                       {kvx1::kStatus, "STATUS"},
                       {kvx1::kFwVersion, "FW_VERSION"},
                       {kvx1::kRaw, "RAW"}}};
  std::shared_ptr<FakePeripheral> peripheral = world.adapter->add_peripheral(kId, {"KVX1-0042", {}, {}, -58});
  testing::TempDir folder;
  std::filesystem::path debug_file = folder.path() / "logs" / "ventalora-kvx1.log";
  std::shared_ptr<Kvx1Device> device =
      std::make_shared<Kvx1Device>(world.clock, Kvx1DebugLog(debug_file, world.clock));

  // Drops lines captured earlier, so that counts and positions in the log refer to the current
  // test alone.
  void SetUp() override { log.clear(); }
};

TEST_F(Kvx1Driver, ConnectFindsDiscoversWaitsAndReadsTheFirmware) {
  auto info = connect();
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(json::to_text(*info),
            R"({"id":"AA:BB:CC:00:00:42","name":"KVX1-0042","deviceType":"Kvx1","rssi":-58,"connected":true,)"
            R"("battery":null,"firmwareVersion":"2.7.1","serialNumber":"0042","hasFtms":false})");
  // The 500 ms pause belongs between service discovery and the first use of the peripheral's data.
  // The firmware is read last, after the properties that supply the name and RSSI.
  EXPECT_EQ(world.calls(), (Strings{"peripherals", "connect", "discover_services", "wait 500ms", "properties",
                                    "read FW_VERSION"}));
  EXPECT_TRUE(device->connected);
  EXPECT_EQ(device->peripheral, peripheral);
  EXPECT_EQ(log.leveled(), (Strings{"info: Connecting to KVX-1 device AA:BB:CC:00:00:42...",
                                    "info: Discovering services...", "info: KVX-1 firmware: 2.7.1",
                                    "info: Connected to KVX-1 KVX1-0042 (FW: Some(\"2.7.1\"))"}));
}

TEST_F(Kvx1Driver, NameSerialAndFirmwareVariants) {
  struct Case {
    std::optional<std::string> name;
    std::optional<Bytes> firmware;  // none: no FW_VERSION characteristic
    bool read_fails;
    std::string shown, serial, firmware_json, line;
  };
  // The firmware text is trimmed (" 3.0\n" becomes "3.0"), an invalid UTF-8 byte becomes U+FFFD,
  // and two NUL bytes count as no version. The serial is what follows "KVX1-": a bare prefix gives
  // an empty string, while a name without the prefix, or no name, gives null. Neither a failed
  // read nor a missing characteristic fails the connect.
  const Case cases[] = {
      {std::nullopt, Bytes{' ', '3', '.', '0', '\n'}, false, "KVX-1", "null", "\"3.0\"", "info: KVX-1 firmware: 3.0"},
      {"Lab unit", Bytes{0xFF, '1'}, false, "Lab unit", "null", "\"\xEF\xBF\xBD" "1\"",
       "info: KVX-1 firmware: \xEF\xBF\xBD" "1"},
      {"KVX1-", Bytes{0, 0}, false, "KVX1-", "\"\"", "null", "info: KVX-1 firmware: "},
      {"KVX1-7", Bytes{}, true, "KVX1-7", "\"7\"", "null", "warning: Could not read KVX-1 FW version: busy"},
      {"KVX1-8", std::nullopt, false, "KVX1-8", "\"8\"", "null", "warning: KVX-1 FW_VERSION characteristic not found"},
  };
  for (const auto& c : cases) {
    // Each case gets its own world, because the peripherals all use the same id.
    AnalyserWorld w{{}};
    auto p = w.adapter->add_peripheral(kId, {c.name, {}, {}, std::nullopt});
    p->add_characteristic(kService, kvx1::kBreath, props::kNotify);
    if (c.firmware) {
      p->add_characteristic(kService, kvx1::kFwVersion, props::kRead);
      p->set_value(kvx1::kFwVersion, *c.firmware);
    }
    if (c.read_fails) p->fail_next("read", "busy");
    Kvx1Device d(w.clock);
    d.adapter = w.adapter;
    log.clear();
    auto info = w.run(d.connect(kId));
    ASSERT_TRUE(info) << info.error();
    const auto got = nlohmann::json::parse(json::to_text(*info));
    EXPECT_EQ(got["name"], c.shown);
    // Compared as JSON text, so that null and the empty string stay distinct.
    EXPECT_EQ(got["serialNumber"].dump(), c.serial) << c.shown;
    EXPECT_EQ(got["firmwareVersion"].dump(), nlohmann::json::parse(c.firmware_json).dump()) << c.shown;
    EXPECT_EQ(got["rssi"], nullptr);
    // Index 2 is the firmware line: "Connecting" and "Discovering services" come before it in
    // every case.
    EXPECT_EQ(log.leveled().at(2), c.line) << c.shown;
  }
}

TEST_F(Kvx1Driver, ConnectFailuresNameTheStepAndLeaveTheRecordEmpty) {
  struct Case {
    std::string op;  // "" with no adapter, "absent" for an unknown id
    std::string error;
  };
  // Listed in the order connect runs its steps, so each case gets one step further than the one
  // before, and each error has its own prefix.
  const Case cases[] = {
      {"", "BLE adapter not set. Call scan first."},
      {"peripherals", "Failed to get peripherals: gone"},
      {"absent", "Device AA:BB:CC:00:00:99 not found"},
      {"connect", "Failed to connect: gone"},
      {"discover_services", "Failed to discover services: gone"},
      {"properties", "Failed to get properties: gone"},
  };
  for (const auto& c : cases) {
    // A new device per case keeps one failure from leaking into the next, while the world and
    // peripheral are shared.
    Kvx1Device d(world.clock);
    if (!c.op.empty()) d.adapter = world.adapter;
    // Listing peripherals is an adapter call, so its failure is armed there; the later steps are
    // calls on the peripheral itself.
    if (c.op == "peripherals") world.adapter->fail_next("peripherals", "gone");
    else if (!c.op.empty() && c.op != "absent") peripheral->fail_next(c.op, "gone");
    auto info = world.run(d.connect(c.op == "absent" ? "AA:BB:CC:00:00:99" : kId));
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), c.error);
    EXPECT_FALSE(d.connected);
    // Holds even for the "properties" case, where the link was already up when the step failed:
    // the record is filled in only once every step that can fail has passed.
    EXPECT_EQ(d.peripheral, nullptr);
  }
}

TEST_F(Kvx1Driver, StartSubscribesWaitsSpawnsTheLoopAndSendsItsCommands) {
  ASSERT_TRUE(connect());
  struct Case {
    bool raw_wanted;
    std::uint8_t raw_props;  // 0: no RAW characteristic
    Strings calls;
    bool raw_rx;
  };
  // The notification stream is opened before CMD_START (01) is written, so the loop already has
  // its source when the device begins to send. CMD_RAW_ON (41) follows only if raw samples were
  // wanted and the RAW subscription succeeded; a refusal costs the raw receiver but not the start.
  const Case cases[] = {
      {true, props::kNotify,
       {"subscribe BREATH", "subscribe STATUS", "subscribe RAW", "wait 300ms", "notifications",
        "write_without_response COMMAND 01", "write_without_response COMMAND 41"},
       true},
      {false, props::kNotify,
       {"subscribe BREATH", "subscribe STATUS", "wait 300ms", "notifications", "write_without_response COMMAND 01"},
       false},
      {true, props::kRead,  // the RAW subscription is refused: no raw samples, no RAW_ON
       {"subscribe BREATH", "subscribe STATUS", "subscribe RAW", "wait 300ms", "notifications",
        "write_without_response COMMAND 01"},
       false},
  };
  for (const auto& c : cases) {
    AnalyserWorld w{{{kvx1::kBreath, "BREATH"}, {kvx1::kCommand, "COMMAND"}, {kvx1::kStatus, "STATUS"},
                     {kvx1::kRaw, "RAW"}}};
    auto p = w.adapter->add_peripheral(kId, {"KVX1-1", {}, {}, {}});
    p->add_characteristic(kService, kvx1::kBreath, props::kNotify)
        .add_characteristic(kService, kvx1::kCommand, props::kWriteWithoutResponse)
        .add_characteristic(kService, kvx1::kStatus, props::kNotify)
        .add_characteristic(kService, kvx1::kRaw, c.raw_props);
    Kvx1Device d(w.clock);
    d.adapter = w.adapter;
    ASSERT_TRUE(w.run(d.connect(kId)));
    // Forgets the calls made by connect, leaving only those of the start to compare.
    w.clear();
    auto started = w.run(d.start_live({.raw_wanted = c.raw_wanted}));
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(w.calls(), c.calls);
    EXPECT_EQ(started->raw_rx.has_value(), c.raw_rx);
    // An empty result means the channel is closed, so a reader of the battery stream finishes at
    // once instead of waiting.
    EXPECT_EQ(next_of(w.rt, started->battery_rx), std::nullopt);  // the KVX-1 reports no battery
    EXPECT_TRUE(d.breath_sender.has_value());
    EXPECT_TRUE(d.loop_running());
  }
}

TEST_F(Kvx1Driver, AFailedRawOnIsOnlyAWarning) {
  ASSERT_TRUE(connect());
  // Both commands go through the same write operation, so a failure armed up front would hit
  // CMD_START. Arming it while CMD_START is being handled makes the following write, CMD_RAW_ON,
  // the one that fails.
  peripheral->on_write(kvx1::kCommand, [](FakePeripheral& p, auto bytes) {
    if (bytes[0] == kvx1::kCmdStart) p.fail_next("write_without_response", "queue full");
  });
  auto streams = start(true);
  // The receiver exists because the RAW subscription itself worked; only the command that turns
  // the samples on was lost.
  EXPECT_TRUE(streams.raw_rx.has_value());
  EXPECT_EQ(log.count("KVX-1: CMD_RAW_ON failed, no raw stream: queue full"), 1u);
}

TEST_F(Kvx1Driver, TheLoopDecodesBreathsStatusAndRawSamples) {
  ASSERT_TRUE(connect());
  auto streams = start(true);
  // The loop runs on its own, so its opening line could otherwise arrive after the clear and upset
  // the exact comparison below.
  ASSERT_TRUE(log.wait_for("KVX-1 notification loop ARMED — waiting for BLE notifications", std::chrono::seconds(10)));
  log.clear();
  // Little-endian: 10 27 00 00 is 10000 ms, and 64 00 is 100 tenths of a pascal, or 10.0 Pa.
  Bytes raw = {0x10, 0x27, 0, 0, 0x00, 0x11, 0x00, 0x01, 0x52, 0x03, 0x64, 0x00, 2, 7, 0};
  ASSERT_TRUE(peripheral->notify(kvx1::kRaw, raw));
  ASSERT_TRUE(peripheral->notify(kvx1::kRaw, Bytes(14, 1)));       // too short: ignored
  ASSERT_TRUE(peripheral->notify(kvx1::kStatus, {50, 0x01, 0}));   // warming up
  ASSERT_TRUE(peripheral->notify(kvx1::kBreath, breath_bytes(7, 4)));
  Bytes rejected = breath_bytes(8, 9);
  // Byte 24 holds the flags, and 0x04 is the sensor error that makes the parser refuse the frame.
  rejected[24] = 0x04;
  ASSERT_TRUE(peripheral->notify(kvx1::kBreath, rejected));
  ASSERT_TRUE(peripheral->notify(kvx1::kBreath, breath_bytes(9, 9)));

  auto sample = next_of(world.rt, *streams.raw_rx);
  // Receiving from a stream also waits for the loop, so no sleep is needed between notifying and
  // checking.
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->dev_t_ms, 10000u);
  EXPECT_DOUBLE_EQ(sample->dp_pa, 10.0);
  auto first = next_of(world.rt, streams.breath_rx);
  auto second = next_of(world.rt, streams.breath_rx);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->breath_count, 7u);
  EXPECT_EQ(second->breath_count, 9u);  // the sensor-error frame was dropped
  EXPECT_EQ(first->inspired_volume_ml, 780.0);

  // The rejected frame still set the breath mode before the last one did.
  const auto status = *device->status_cell->lock_blocking();
  ASSERT_TRUE(status);
  // The short status frame supplied the first three values. The fields it was too short for keep
  // their defaults, and the breath mode comes from the breath frames.
  EXPECT_EQ(json::to_text(*status),
            R"({"warmupPct":50,"flags":1,"fwState":0,"calStateBits":0,"secSinceFrc":null,"o2DriftMpct":0,"breathMode":9})");

  // The number after # counts notifications of every kind: two RAW and one STATUS came first, so
  // the first breath is #4. RAW and STATUS frames leave no log line, not even the one that is too
  // short.
  EXPECT_EQ(log.leveled(),
            (Strings{"info: KVX-1 BREATH notify rx #4: 28 bytes",
                     "info: KVX-1 parsed breath #7 O2=16.00% CO2=4.00% V_ex=800mL V_in=Some(780.0) dur=3.00s",
                     "info: KVX-1 BREATH notify rx #5: 28 bytes",
                     "warning: KVX-1 breath frame parse failed: KVX-1 frame sensor_err (flags=0x04), skipping — bytes: "
                     "[8, 0, 0, 0, 0, 0, 184, 11, 32, 3, 12, 3, 0, 16, 0, 4, 0, 0, 148, 39, 64, 1, 9, 0, 4, 0, 0, 0]",
                     "info: KVX-1 BREATH notify rx #6: 28 bytes",
                     "info: KVX-1 parsed breath #9 O2=16.00% CO2=4.00% V_ex=800mL V_in=Some(780.0) dur=3.00s"}));
  // The file was never cleared, so it starts with the setup lines. A failed parse is noted here
  // without the byte dump that the log carries.
  EXPECT_EQ(debug_lines(),
            (Strings{"BREATH char found: uuid=a9358101-510e-4535-a7d1-7feb882915e2 props=CharPropFlags(NOTIFY)",
                     "subscribed to BREATH characteristic", "notification loop ARMED", "BREATH notify rx (28 bytes)",
                     "BREATH parsed ok #7: O2=16.00% CO2=4.00% V_ex=800 V_in=Some(780.0) dur=3.00s",
                     "BREATH notify rx (28 bytes)",
                     "BREATH parse failed: KVX-1 frame sensor_err (flags=0x04), skipping",
                     "BREATH notify rx (28 bytes)",
                     "BREATH parsed ok #9: O2=16.00% CO2=4.00% V_ex=800 V_in=Some(780.0) dur=3.00s"}));
}

TEST_F(Kvx1Driver, BreathModeAndStatusFieldsKeepEachOther) {
  ASSERT_TRUE(connect());
  auto streams = start();
  Bytes short_breath = breath_bytes(1, 6);
  // The mode is byte 22, so 23 bytes is the shortest frame that still contains it.
  short_breath.resize(23);  // long enough for the mode, too short for a breath
  ASSERT_TRUE(peripheral->notify(kvx1::kBreath, short_breath));
  ASSERT_TRUE(eventually([&] { return log.count("KVX-1 BREATH notify rx #1: 23 bytes") == 1; }));
  // The log line alone doesn't prove that the mode is stored yet, hence the second wait.
  ASSERT_TRUE(eventually([&] { return device->status_cell->lock_blocking()->has_value(); }));
  EXPECT_EQ(json::to_text(**device->status_cell->lock_blocking()),
            R"({"warmupPct":0,"flags":0,"fwState":0,"calStateBits":0,"secSinceFrc":null,"o2DriftMpct":0,"breathMode":6})");
  // 2C 01 is 0x012C, 300 seconds, and 0A 00 is a drift of 10. A status frame carries no breath
  // mode, so the 6 from the earlier breath has to survive this update.
  ASSERT_TRUE(peripheral->notify(kvx1::kStatus, {100, 0, 1, 3, 0x2C, 0x01, 0x0A, 0x00}));
  ASSERT_TRUE(eventually([&] { return (*device->status_cell->lock_blocking())->warmup_pct == 100; }));
  EXPECT_EQ(json::to_text(**device->status_cell->lock_blocking()),
            R"({"warmupPct":100,"flags":0,"fwState":1,"calStateBits":3,"secSinceFrc":300,"o2DriftMpct":10,"breathMode":6})");
  ASSERT_TRUE(peripheral->notify(kvx1::kBreath, breath_bytes(2, 2)));
  // The mode is stored before the breath is sent on, so once the breath has arrived the status can
  // be read without polling.
  ASSERT_TRUE(next_of(world.rt, streams.breath_rx));
  EXPECT_EQ(json::to_text(**device->status_cell->lock_blocking()),
            R"({"warmupPct":100,"flags":0,"fwState":1,"calStateBits":3,"secSinceFrc":300,"o2DriftMpct":10,"breathMode":2})");
}

TEST_F(Kvx1Driver, ANewStartEndsTheLoopOfTheOneBefore) {
  ASSERT_TRUE(connect());
  auto first = start();
  // Started again with no stop in between, which the driver has to accept by ending its earlier
  // loop itself.
  auto second = start();
  // The first loop has ended and its sender copy was replaced: its stream is over.
  EXPECT_EQ(next_of(world.rt, first.breath_rx), std::nullopt);
  ASSERT_TRUE(peripheral->notify(kvx1::kBreath, breath_bytes(1)));
  auto got = next_of(world.rt, second.breath_rx);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->breath_count, 1u);
  ASSERT_TRUE(eventually([&] { return log.count("KVX-1 parsed breath #1 O2=16.00% CO2=4.00% V_ex=800mL "
                                                "V_in=Some(780.0) dur=3.00s") == 1; }));
  EXPECT_EQ(log.count("KVX-1 BREATH notify rx #1: 28 bytes"), 1u);  // one loop, one line
  // The old loop ended without seeing the breath. Two live loops would have handled it twice, and
  // the new loop counts from #1 again.
  EXPECT_EQ(log.count("KVX-1 notification loop ENDED (received 0 notifications total)"), 1u);
}

TEST_F(Kvx1Driver, AFailedStartLeavesNoSubscriptionOrLoopBehind) {
  ASSERT_TRUE(connect());
  log.clear();
  // CMD_START is the first write of a start, and by then the subscriptions are made and the loop
  // is running, so the failure has the most to undo.
  peripheral->fail_next("write_without_response", "GATT error 0x0E");
  auto started = world.run(device->start_live({.raw_wanted = true}));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Failed to write CMD_START: GATT error 0x0E");
  for (const Uuid& u : {kvx1::kBreath, kvx1::kStatus, kvx1::kRaw}) EXPECT_FALSE(peripheral->subscribed(u));
  EXPECT_FALSE(device->breath_sender.has_value());
  EXPECT_FALSE(device->loop_running());
  // The loop may log its end a little after start_live has returned, so this waits instead of
  // reading the log at once.
  EXPECT_TRUE(log.wait_for("KVX-1 notification loop ENDED (received 0 notifications total)", std::chrono::seconds(10)));
}

TEST_F(Kvx1Driver, APeripheralVanishingWhileSettlingEndsTheStartWithTheLookupError) {
  ASSERT_TRUE(connect());
  // Left running in the background so that the link can be cut while the start is in the middle of
  // its wait.
  auto pending = world.spawn_future(device->start_live({}));
  // The start must already be asleep on the clock before the link drops and time moves on;
  // otherwise the test would cut it off at some earlier step.
  ASSERT_TRUE(world.clock->wait_for_sleepers(1));  // the 300 ms wait
  peripheral->drop_connection();
  world.clock->advance(std::chrono::milliseconds(300));
  auto started = *pending.get();
  ASSERT_FALSE(started);
  // The platform forgot the lost device's services.
  EXPECT_EQ(started.error(), "Characteristic a9358102-510e-4535-a7d1-7feb882915e2 not found");
  EXPECT_FALSE(device->loop_running());
  EXPECT_FALSE(device->breath_sender.has_value());

  // The manager that held it is usable again: a later start answers at once.
  BleManager manager(world.central, world.clock);
  // The device still has its peripheral and is registered as connected, so the new start goes
  // through to the driver instead of being turned away earlier.
  manager.place_analyser({DeviceType::Kvx1, true, device, world.adapter}, manager.analyser_info());
  auto again = world.run(manager.start_live_mode({}));
  ASSERT_FALSE(again);
  // A new start begins with BREATH, so this time the lookup error names that characteristic.
  EXPECT_EQ(again.error(), "Characteristic a9358101-510e-4535-a7d1-7feb882915e2 not found");
}

TEST_F(Kvx1Driver, AMissingCommandCharacteristicFailsTheStartAfterTakingBackItsSubscriptions) {
  AnalyserWorld w{{}};
  auto p = w.adapter->add_peripheral(kId, {"KVX1-2", {}, {}, {}});
  // Only BREATH is present. The missing STATUS doesn't stop the start, which goes on until it
  // needs COMMAND.
  p->add_characteristic(kService, kvx1::kBreath, props::kNotify);
  Kvx1Device d(w.clock);
  d.adapter = w.adapter;
  ASSERT_TRUE(w.run(d.connect(kId)));
  auto started = w.run(d.start_live({}));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "Characteristic a9358102-510e-4535-a7d1-7feb882915e2 not found");
  EXPECT_FALSE(p->subscribed(kvx1::kBreath));

  // Never connected, so both calls are refused before they look for a characteristic.
  Kvx1Device bare(w.clock);
  EXPECT_EQ(w.run(bare.start_live({})).error(), "Not connected");
  EXPECT_EQ(w.run(bare.stop_live()).error(), "Not connected");
  // With no characteristics at all, the start already fails on BREATH, its first lookup.
  auto nothing = w.adapter->add_peripheral("AA:BB:CC:00:00:43", {"KVX1-3", {}, {}, {}});
  Kvx1Device empty(w.clock);
  empty.adapter = w.adapter;
  ASSERT_TRUE(w.run(empty.connect("AA:BB:CC:00:00:43")));
  EXPECT_EQ(w.run(empty.start_live({})).error(), "Characteristic a9358101-510e-4535-a7d1-7feb882915e2 not found");
}

TEST_F(Kvx1Driver, StopSendsStopAndRawOffThenUnsubscribesButKeepsTheStatus) {
  ASSERT_TRUE(connect());
  auto streams = start(true);
  world.clear();
  // The same trick as for CMD_RAW_ON: handling CMD_STOP arms the failure, so it lands on
  // CMD_RAW_OFF. The stop must still succeed and carry on with the unsubscribing.
  peripheral->on_write(kvx1::kCommand, [](FakePeripheral& p, auto bytes) {
    if (bytes[0] == kvx1::kCmdStop) p.fail_next("write_without_response", "ignored");  // RAW_OFF fails
  });
  ASSERT_TRUE(world.run(device->stop_live()));
  // 05 is CMD_STOP and 42 is CMD_RAW_OFF. The device is told to stop before the subscriptions are
  // taken away, and STATUS is left out so that sensor state keeps arriving between runs.
  EXPECT_EQ(world.calls(), (Strings{"write_without_response COMMAND 05", "write_without_response COMMAND 42",
                                    "unsubscribe RAW", "unsubscribe BREATH"}));
  EXPECT_TRUE(peripheral->subscribed(kvx1::kStatus));
  // This is the device's own copy of the sender; the running loop holds another, which keeps the
  // receiver open.
  EXPECT_FALSE(device->breath_sender.has_value());
  EXPECT_EQ(log.texts().back(), "KVX-1: streaming stopped");
  // The loop runs on until its stream ends; its receiver stays open.
  EXPECT_TRUE(device->loop_running());
  peripheral->drop_connection();
  // Dropping the link ends the notification stream and with it the loop, whose sender was the last
  // one, so the breath stream closes.
  EXPECT_EQ(next_of(world.rt, streams.breath_rx), std::nullopt);
}

TEST_F(Kvx1Driver, ARefusedStopChangesNothing) {
  ASSERT_TRUE(connect());
  auto streams = start();
  // CMD_STOP is the first step of a stop. When it is refused the call returns before it touches a
  // subscription or the sender, so streaming goes on and the stop can be tried again.
  peripheral->fail_next("write_without_response", "busy");
  auto stopped = world.run(device->stop_live());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "Failed to write CMD_STOP: busy");
  EXPECT_TRUE(device->breath_sender.has_value());
  EXPECT_TRUE(peripheral->subscribed(kvx1::kBreath));
}

TEST_F(Kvx1Driver, DisconnectClearsTheRecordUnlessRefused) {
  ASSERT_TRUE(connect());
  auto streams = start();
  peripheral->fail_next("disconnect", "busy");
  auto refused = world.run(device->disconnect());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Failed to disconnect: busy");
  // All three are kept after a refusal, which is what lets the second disconnect below work.
  EXPECT_TRUE(device->connected && device->peripheral && device->breath_sender);

  ASSERT_TRUE(world.run(device->disconnect()));
  // The negated "or" requires every one of the three to be cleared.
  EXPECT_FALSE(device->connected || device->peripheral || device->breath_sender);
  EXPECT_EQ(next_of(world.rt, streams.breath_rx), std::nullopt);  // the loop's stream ended with the link
  EXPECT_EQ(log.count("KVX-1: disconnecting..."), 2u);
}

TEST_F(Kvx1Driver, AGoneReceiverEndsTheLoopAtItsNextBreath) {
  ASSERT_TRUE(connect());
  {
    // The receivers live only in this scope, so its closing brace destroys them while the loop is
    // still running.
    auto streams = start();
  }  // the pipeline let go of the receivers
  // Leaves the loop with the only sender, as after a stop.
  device->breath_sender.reset();
  // The loop can't notice a missing receiver while idle; it finds out when sending this breath
  // fails, and then ends.
  ASSERT_TRUE(peripheral->notify(kvx1::kBreath, breath_bytes(5)));
  ASSERT_TRUE(log.wait_for("KVX-1 notification loop ENDED (received 1 notifications total)", std::chrono::seconds(10)));
  EXPECT_EQ(log.count("KVX-1: tx.send failed — receiver dropped? channel closed"), 1u);
  // The file's closing line follows the log line.
  ASSERT_TRUE(eventually([&] { return debug_lines().back().starts_with("notification loop ENDED"); }));
  const Strings debug = debug_lines();
  // breaths_ok is 1 although nobody received the breath, because it counts frames that parsed, not
  // frames delivered.
  EXPECT_EQ(Strings(debug.end() - 2, debug.end()),
            (Strings{"tx.send failed: channel closed", "notification loop ENDED — total notifications=1 breaths_ok=1"}));
}

}  // namespace
}  // namespace ventalora::ble
