// The manager's connect and disconnect against scripted peripherals: straps
// and power devices into the sensor map, analysers into the slot through
// their drivers, what each failure leaves behind (no entry, no link), and
// that a disconnect acts only on the device it names.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ble/calibre/calibre_device.h"
#include "ble/kvx1/kvx1_device.h"
#include "ble/manager/manager.h"
#include "ble/support/analyser_world.h"
#include "ble/support/fake_analysers.h"
#include "ble/support/fake_sensors.h"
#include "ble/support/fake_vo2master.h"
#include "support/log_capture.h"

namespace ventalora::ble {
namespace {

using testing::FakePeripheral;
using testing::LogCapture;
using Strings = std::vector<std::string>;

constexpr auto kStrapId = "AA:BB:CC:00:00:10";
constexpr auto kPowerId = "AA:BB:CC:00:00:20";
constexpr auto kKvx1Id = "AA:BB:CC:00:00:42";
constexpr auto kCalibreId = "AA:BB:CC:00:00:C1";

// Runs a real BleManager against the world's scripted adapter and manual steps. Tests add
// peripherals first, then call connect and disconnect through the wrappers, and judge the outcome
// from both sides: what the manager holds and which calls the peripheral received.
class ManagerConnect : public ::testing::Test {
 protected:
  // The Calibre driver writes a passcode while connecting, so it has to be in the settings before
  // any test connects one.
  ManagerConnect() { manager.analyser_settings.calibre_passcode = parse_calibre_passcode("12345678"); }
  // The capture is shared by all tests of the process, so lines from an earlier test are removed
  // first.
  void SetUp() override { log.clear(); }

  std::expected<DeviceInfo, std::string> connect(const std::string& id, DeviceType kind) {
    return world.run(manager.connect(id, kind));
  }
  std::expected<void, std::string> disconnect(const std::string& id) { return world.run(manager.disconnect(id)); }

  // Adds the peripheral without connecting it. The returned pointer is the one the adapter uses,
  // so a test can script failures on it and read its calls.
  std::shared_ptr<FakePeripheral> add_kvx1() {
    auto p = world.adapter->add_peripheral(kKvx1Id, {"KVX1-0042", {}, {}, -58});
    testing::add_kvx1_gatt(*p);
    return p;
  }
  std::shared_ptr<FakePeripheral> add_calibre() {
    auto p = world.adapter->add_peripheral(kCalibreId, {"CALIBRE-1234", {}, {}, -64});
    testing::add_calibre_gatt(*p);
    return p;
  }
  // Keeps the operation names alone, for tests that compare the order of steps and not the bytes.
  static Strings ops(const FakePeripheral& p) {
    Strings out;
    for (const auto& c : p.calls()) out.push_back(c.op);
    return out;
  }
  Strings event_lines() const {
    Strings out;
    // Cuts the time stamp: "[00:13:20.000] text" becomes "text". The first "] " is the one that
    // closes the stamp, so a later one in the text is kept.
    for (const auto& line : manager.event_log->lines()) out.push_back(line.substr(line.find("] ") + 2));
    return out;
  }

  LogCapture& log = LogCapture::lasting("ventalora_lib::ble::manager");
  // Declared before the manager, which is built from its central and clock and must be destroyed
  // before it. The name table is empty because these tests read the peripherals' own calls.
  testing::AnalyserWorld world{{}};
  BleManager manager{world.central, world.clock};
};

TEST_F(ManagerConnect, AStrapIsConnectedSubscribedAndKeptUnderItsId) {
  auto strap = testing::add_fake_strap(*world.adapter, kStrapId, "HRM 1");
  auto info = connect(kStrapId, DeviceType::HeartRate);
  ASSERT_TRUE(info) << info.error();
  // Compared as text, so the key names, their order and the nulls for unknown values are fixed as
  // well.
  EXPECT_EQ(json::to_text(*info),
            R"({"id":"AA:BB:CC:00:00:10","name":"HRM 1","deviceType":"HeartRate","rssi":-60,"connected":true,)"
            R"("battery":null,"firmwareVersion":null,"serialNumber":null,"hasFtms":false})");
  // The properties are read last, after the subscription, so a failure there happens on a link
  // that is already in use.
  EXPECT_EQ(ops(*strap), (Strings{"connect", "discover_services", "subscribe", "properties"}));
  EXPECT_TRUE(strap->subscribed(uuids::kHeartRateMeasurement));
  ASSERT_TRUE(manager.sensors().contains(kStrapId));
  EXPECT_EQ(manager.sensors().get(kStrapId)->peripheral, strap);
  // A strap has no power source, which is also why the log line below ends in "(None)".
  EXPECT_EQ(manager.sensors().get(kStrapId)->power_source, std::nullopt);
  EXPECT_EQ(log.texts(), (Strings{"BLE adapter initialized successfully", "Subscribed to HeartRate measurements (None)"}));
  EXPECT_TRUE(manager.device_status().hr_connected);
}

TEST_F(ManagerConnect, PowerDevicesReadFromCyclingPowerWhereOfferedElseFromIndoorBikeData) {
  struct Case {
    const char* label;
    bool cycling_power;
    bool indoor_bike;
    PowerSource source;
    Strings events;
    // Whether the log notes that power is read from Indoor Bike Data for want of the Cycling Power
    // Service.
    bool ftms_line;
  };
  // The number of characteristics in the event line follows the two flags: one for the trainer,
  // two for the device with both. With both present, Cycling Power wins.
  const Case cases[] = {
      {"trainer", false, true, PowerSource::FtmsIndoorBike,
       {"connect: 1 chars discovered, power source FtmsIndoorBike"}, true},
      {"both", true, true, PowerSource::CyclingPower, {"connect: 2 chars discovered, power source CyclingPower"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // One test body runs both cases, so the log is cleared again by hand. The world and the
    // manager are built anew below, which keeps the first case's sensor out of the second.
    ManagerConnect::SetUp();
    testing::AnalyserWorld w{{}};
    BleManager m{w.central, w.clock};
    auto p = w.adapter->add_peripheral(kPowerId, {std::nullopt, {}, {}, std::nullopt});
    if (c.cycling_power) p->add_characteristic(uuids::kCyclingPowerService, uuids::kCyclingPowerMeasurement, props::kNotify);
    if (c.indoor_bike) p->add_characteristic(uuids::kFitnessMachineService, uuids::kIndoorBikeData, props::kNotify);
    auto info = w.run(m.connect(kPowerId, DeviceType::CyclingPower));
    ASSERT_TRUE(info) << info.error();
    // The name falls back on the kind the caller passed.
    EXPECT_EQ(info->name, "CyclingPower");  // nothing advertised
    EXPECT_EQ(info->rssi, std::nullopt);
    EXPECT_EQ(m.sensors().get(kPowerId)->power_source, c.source);
    Strings events;
    for (const auto& line : m.event_log->lines()) events.push_back(line.substr(line.find("] ") + 2));
    EXPECT_EQ(events, c.events);
    const auto texts = log.texts();
    // Counted instead of compared by position, so other log lines may come before or after it. The
    // last line is checked separately.
    const bool ftms_line = std::count(texts.begin(), texts.end(),
                                      "No Cycling Power Service \u2014 reading power from FTMS Indoor Bike Data") == 1;
    EXPECT_EQ(ftms_line, c.ftms_line);
    EXPECT_EQ(texts.back(), std::string("Subscribed to CyclingPower measurements (Some(") +
                                std::string(power_source_name(c.source)) + "))");
  }
}

TEST_F(ManagerConnect, EveryFailureNamesItsStepAndLeavesNoEntryAndNoLink) {
  struct Case {
    const char* label;
    // Runs before connect and arms one failure on the adapter or on the strap. The rest of the
    // connection goes as normal, so the error shows which step stopped it.
    std::function<void(testing::FakeAdapter&, FakePeripheral&)> script;
    DeviceType kind;
    std::string error;
  };
  // The rows follow the order of the steps in a connection. The last one arms nothing: asking for
  // power from a strap is enough to fail once its characteristics are known.
  const Case cases[] = {
      {"peripherals", [](auto& a, auto&) { a.fail_next("peripherals", "adapter busy"); }, DeviceType::HeartRate,
       "Failed to get peripherals: adapter busy"},
      {"connect", [](auto&, auto& p) { p.fail_next("connect", "refused"); }, DeviceType::HeartRate,
       "Failed to connect: refused"},
      {"discovery", [](auto&, auto& p) { p.fail_next("discover_services", "link lost"); }, DeviceType::HeartRate,
       "Failed to discover services: link lost"},
      {"subscribe", [](auto&, auto& p) { p.fail_next("subscribe", "not permitted"); }, DeviceType::HeartRate,
       "Failed to subscribe: not permitted"},
      {"properties", [](auto&, auto& p) { p.fail_next("properties", "gone"); }, DeviceType::HeartRate,
       "Failed to get properties: gone"},
      {"strap as power meter", [](auto&, auto&) {}, DeviceType::CyclingPower,
       "Device exposes neither Cycling Power Measurement (0x2A63) nor FTMS Indoor Bike Data (0x2AD2) \u2014 no way "
       "to read power from it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new world for each row, so no entry, link or armed failure is carried over.
    testing::AnalyserWorld w{{}};
    BleManager m{w.central, w.clock};
    auto strap = testing::add_fake_strap(*w.adapter, kStrapId, "HRM 1");
    c.script(*w.adapter, *strap);
    auto info = w.run(m.connect(kStrapId, c.kind));
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), c.error);
    EXPECT_TRUE(m.sensors().empty());
    // For the later rows the link was already up when the step failed, so this holds only because
    // connect drops it again.
    EXPECT_FALSE(strap->connected());
  }
  // A power meter without a power characteristic is noted in the event log.
  testing::add_fake_strap(*world.adapter, kStrapId, "HRM 1");
  // The managers of the loop are gone, so the case is repeated on the fixture's manager, whose
  // event log event_lines reads.
  ASSERT_FALSE(connect(kStrapId, DeviceType::CyclingPower));
  EXPECT_EQ(event_lines(), (Strings{"connect: no usable power characteristic \u2014 Device exposes neither Cycling "
                                    "Power Measurement (0x2A63) nor FTMS Indoor Bike Data (0x2AD2) \u2014 no way to "
                                    "read power from it"}));
}

TEST_F(ManagerConnect, UnknownIdsAndWrongKindsAreRefused) {
  auto power = testing::add_fake_power_meter(*world.adapter, kPowerId, "Crank");
  // An id the adapter does not know is refused before any link is made.
  EXPECT_EQ(connect("AA:BB:CC:00:00:99", DeviceType::HeartRate).error(), "Device AA:BB:CC:00:00:99 not found");
  // The id is compared exactly: the same address in lower case is another id.
  EXPECT_EQ(connect("aa:bb:cc:00:00:20", DeviceType::CyclingPower).error(), "Device aa:bb:cc:00:00:20 not found");
  // The kind decides the road: a power meter passed as a strap has no 0x2A37.
  EXPECT_EQ(connect(kPowerId, DeviceType::HeartRate).error(),
            "Device does not expose the HeartRate measurement characteristic");
  // The missing characteristic is noticed only after connecting and discovering, so the refusal
  // has to undo the link.
  EXPECT_FALSE(power->connected());
  EXPECT_TRUE(manager.sensors().empty());
}

TEST_F(ManagerConnect, ConnectingTheSameSensorAgainDropsItsOldLinkAndStreamsFirst) {
  auto strap = testing::add_fake_strap(*world.adapter, kStrapId, "HRM 1");
  // The second strap is there to show that reconnecting the first neither disturbs its neighbour
  // nor adds or moves an entry.
  auto other = testing::add_fake_strap(*world.adapter, "AA:BB:CC:00:00:11", "HRM 2");
  ASSERT_TRUE(connect(kStrapId, DeviceType::HeartRate));
  ASSERT_TRUE(connect("AA:BB:CC:00:00:11", DeviceType::HeartRate));
  auto old_stream = manager.start_hr_stream(kStrapId);
  ASSERT_TRUE(old_stream);
  // start_hr_stream can return before the peripheral's stream is open, and a notification sent
  // before that would be missed. The test therefore waits until the stream is counted as open.
  ASSERT_TRUE(testing::eventually([&] { return strap->open_streams() == 1; }));
  strap->notify(uuids::kHeartRateMeasurement, testing::heart_rate_bytes(100));
  // Proves that the old stream was delivering, so its end further down is caused by the reconnect.
  ASSERT_TRUE(testing::next_within(*old_stream));

  ASSERT_TRUE(connect(kStrapId, DeviceType::HeartRate));
  // "disconnect" stands before the second "connect": the old link is closed first, since both use
  // the same peripheral. "notifications" comes from the stream started in between.
  EXPECT_EQ(ops(*strap), (Strings{"connect", "discover_services", "subscribe", "properties", "notifications",
                                  "disconnect", "connect", "discover_services", "subscribe", "properties"}));
  EXPECT_TRUE(testing::closed_within(*old_stream));
  // Still one entry per strap, in the order first connected.
  ASSERT_EQ(manager.sensors().size(), 2u);
  EXPECT_EQ(manager.sensors().begin()->first, kStrapId);
  EXPECT_TRUE(strap->connected());
  EXPECT_TRUE(other->connected());
}

TEST_F(ManagerConnect, AFailedReconnectForgetsTheOldEntry) {
  auto strap = testing::add_fake_strap(*world.adapter, kStrapId, "HRM 1");
  ASSERT_TRUE(connect(kStrapId, DeviceType::HeartRate));
  // Armed after the first connect, so it hits the second. By then the old link has been dropped,
  // and keeping its entry would list a sensor that is no longer connected.
  strap->fail_next("connect", "out of range");
  EXPECT_EQ(connect(kStrapId, DeviceType::HeartRate).error(), "Failed to connect: out of range");
  EXPECT_TRUE(manager.sensors().empty());
  EXPECT_FALSE(strap->connected());
}

TEST_F(ManagerConnect, AnAnalyserGoesIntoTheSlotWithItsRecord) {
  add_kvx1();
  auto info = connect(kKvx1Id, DeviceType::Kvx1);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(manager.connected_analyser(), DeviceType::Kvx1);
  ASSERT_TRUE(manager.analyser_info());
  // The record kept in the slot and the one returned to the caller must agree in every field that
  // is written out.
  EXPECT_EQ(json::to_text(*manager.analyser_info()), json::to_text(*info));
  EXPECT_EQ(info->serial_number, "0042");
  // The advertisement in add_kvx1 holds no version, so this value is learned during the
  // connection.
  EXPECT_EQ(info->firmware_version, "2.7.1");
  // Analysers live in the slot alone and are not listed among the sensors.
  EXPECT_TRUE(manager.sensors().empty());
}

TEST_F(ManagerConnect, ANewAnalyserStopsAndDisconnectsTheOneItReplaces) {
  auto kvx1 = add_kvx1();
  auto calibre = add_calibre();
  ASSERT_TRUE(connect(kKvx1Id, DeviceType::Kvx1));
  auto streams = world.run(manager.start_live_mode({}));
  ASSERT_TRUE(streams) << streams.error();
  // Borrowed from the slot, whose driver the next connect replaces, so it is used only before
  // that. Checking that the loop runs makes its end below meaningful.
  auto* old = dynamic_cast<Kvx1Device*>(manager.analyser_slot().driver.get());
  ASSERT_TRUE(old != nullptr && old->loop_running());

  ASSERT_TRUE(connect(kCalibreId, DeviceType::Calibre));
  EXPECT_EQ(manager.connected_analyser(), DeviceType::Calibre);
  EXPECT_EQ(manager.analyser_info()->name, "CALIBRE-1234");
  // The KVX-1 got its stop command and lost its link: its loop ended, so the
  // breath stream of its preview is over.
  const auto calls = kvx1->calls();
  // Both the characteristic and the byte are compared, because other writes to the KVX-1 are in
  // the list too. With "disconnect" as the last call, the stop command is known to have gone out
  // while the link was still up.
  const bool stopped = std::any_of(calls.begin(), calls.end(), [](const testing::BleCall& c) {
    return c.characteristic == kvx1::kCommand && c.bytes == std::vector<std::uint8_t>{kvx1::kCmdStop};
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(calls.back().op, "disconnect");
  EXPECT_FALSE(kvx1->connected());
  // The receiver belongs to the caller of start_live_mode and survives the switch, so it has to be
  // told that no more breaths will come.
  EXPECT_TRUE(testing::closed_within(streams->breath_rx));
}

TEST_F(ManagerConnect, AFailedAnalyserConnectLeavesTheOldOneAndDropsItsOwnLink) {
  auto kvx1 = add_kvx1();
  auto calibre = add_calibre();
  ASSERT_TRUE(connect(kKvx1Id, DeviceType::Kvx1));
  // The passcode is the write that gets refused, so the Calibre is already linked when its connect
  // fails and that link must be closed again.
  calibre->fail_next("write", "wrong passcode");
  EXPECT_EQ(connect(kCalibreId, DeviceType::Calibre).error(), "Failed to write passcode: wrong passcode");
  // Moving to another analyser gives up the old one only once the new one is ready. A failed
  // attempt therefore costs nothing, unlike the failed reconnect of a sensor above.
  EXPECT_EQ(manager.connected_analyser(), DeviceType::Kvx1);
  EXPECT_EQ(manager.analyser_info()->id, kKvx1Id);
  EXPECT_TRUE(kvx1->connected());
  EXPECT_FALSE(calibre->connected());
}

TEST_F(ManagerConnect, TheSameAnalyserAgainIsLinkedAnew) {
  auto kvx1 = add_kvx1();
  ASSERT_TRUE(connect(kKvx1Id, DeviceType::Kvx1));
  // Holding the old driver keeps it alive after the slot lets go of it. Its state can then still
  // be read, and the new driver cannot be given the same address, which would defeat the
  // comparison.
  auto first = manager.analyser_slot().driver;
  ASSERT_TRUE(connect(kKvx1Id, DeviceType::Kvx1));
  EXPECT_NE(manager.analyser_slot().driver, first);
  // The replaced driver knows that its link is gone, so whoever still holds it does not take it
  // for a live one.
  EXPECT_FALSE(dynamic_cast<Kvx1Device&>(*first).connected);
  const Strings calls = ops(*kvx1);
  // Exactly one disconnect, for the old link. A second would mean that the new link had been
  // dropped as well.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "disconnect"), 1);
  EXPECT_TRUE(kvx1->connected());
  EXPECT_EQ(manager.connected_analyser(), DeviceType::Kvx1);
}

TEST_F(ManagerConnect, AVo2MasterLeavesItsStatusReceiverAndUsesTheStoredSizes) {
  auto device = testing::add_fake_vo2master(*world.adapter);
  // Both sizes are set before connecting, because the connection itself uses them. A mask of 0 is
  // a stored choice and has to come through as 0, not as unset.
  manager.analyser_settings.vo2master_venturi = 4;
  manager.analyser_settings.vo2master_mask = 0;
  ASSERT_TRUE(connect(testing::kVo2MasterId, DeviceType::Vo2Master));
  // The connection leaves this receiver with the manager, and the caller takes it over from there.
  auto status_rx = manager.take_analyser_status_updates();
  ASSERT_TRUE(status_rx);
  auto first = testing::next_within(*status_rx);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status.venturi_code, 4);
  EXPECT_EQ(first->status.mask_code, 0);
  const auto writes = testing::vo2master_command_writes(*device);
  ASSERT_FALSE(writes.empty());
  // The first command sent carries the stored venturi size 4, ahead of the other writes.
  EXPECT_EQ(writes.front(), (std::vector<std::uint8_t>{3, 0, 4, 0}));  // venturi "resting"
}

TEST_F(ManagerConnect, DisconnectActsOnlyOnTheDeviceItNames) {
  auto kvx1 = add_kvx1();
  auto strap = testing::add_fake_strap(*world.adapter, kStrapId, "HRM 1");
  // One analyser and one sensor are connected together, so each disconnect below has something it
  // must leave alone.
  ASSERT_TRUE(connect(kKvx1Id, DeviceType::Kvx1));
  ASSERT_TRUE(connect(kStrapId, DeviceType::HeartRate));

  // A sensor's id drops the sensor, never the analyser.
  ASSERT_TRUE(disconnect(kStrapId));
  EXPECT_TRUE(manager.sensors().empty());
  EXPECT_FALSE(strap->connected());
  EXPECT_EQ(manager.connected_analyser(), DeviceType::Kvx1);
  EXPECT_TRUE(kvx1->connected());
  // An id that names nothing changes nothing.
  ASSERT_TRUE(disconnect("AA:BB:CC:00:00:99"));
  EXPECT_EQ(manager.connected_analyser(), DeviceType::Kvx1);
  // The analyser's own id empties the slot.
  ASSERT_TRUE(disconnect(kKvx1Id));
  EXPECT_EQ(manager.connected_analyser(), std::nullopt);
  // The record goes together with the type, so no details of the old device remain to be shown.
  EXPECT_EQ(manager.analyser_info(), std::nullopt);
  EXPECT_FALSE(kvx1->connected());
  // Again: nothing is left to do.
  EXPECT_TRUE(disconnect(kKvx1Id));
}

TEST_F(ManagerConnect, ARefusedDisconnectKeepsTheAnalysersRecordToTryAgainButNotASensors) {
  auto kvx1 = add_kvx1();
  auto strap = testing::add_fake_strap(*world.adapter, kStrapId, "HRM 1");
  ASSERT_TRUE(connect(kKvx1Id, DeviceType::Kvx1));
  ASSERT_TRUE(connect(kStrapId, DeviceType::HeartRate));
  // Each failure is used up by one call, so the second round of disconnects below is not refused.
  for (const auto& p : {strap, kvx1}) p->fail_next("disconnect", "busy");

  // The page has let go of the strap: its record goes, so nothing streams or
  // names it any more.
  EXPECT_EQ(disconnect(kStrapId).error(), "Failed to disconnect: busy");
  EXPECT_FALSE(manager.sensors().contains(kStrapId));
  EXPECT_EQ(disconnect(kKvx1Id).error(), "Failed to disconnect: busy");
  // The slot keeps the analyser, so the same id still finds it and the disconnect can be repeated.
  EXPECT_EQ(manager.connected_analyser(), DeviceType::Kvx1);

  // The strap's record is already gone, so this call succeeds in the way an unknown id does.
  EXPECT_TRUE(disconnect(kStrapId));
  // Here the record was kept, so this call tries the link again and empties the slot only now.
  EXPECT_TRUE(disconnect(kKvx1Id));
  EXPECT_TRUE(manager.sensors().empty());
  EXPECT_EQ(manager.connected_analyser(), std::nullopt);
}

TEST_F(ManagerConnect, ASmartTrainerTakesTheTrainerSlotUntilItIsDisconnected) {
  auto trainer = testing::add_fake_trainer(*world.adapter, "AA:BB:CC:00:00:30", "Trainer");
  auto meter = testing::add_fake_power_meter(*world.adapter, kPowerId, "Crank");
  auto info = connect("AA:BB:CC:00:00:30", DeviceType::CyclingPower);
  ASSERT_TRUE(info) << info.error();
  // The flag is set in the returned record and in the stored one alike, so later readers of the
  // sensor map see a trainer too.
  EXPECT_TRUE(info->has_ftms);
  EXPECT_TRUE(manager.sensors().get("AA:BB:CC:00:00:30")->info.has_ftms);
  ASSERT_TRUE(manager.trainer());
  // The trainer slot and the sensor entry refer to the same peripheral: the trainer is linked once
  // and serves for both power and control.
  EXPECT_EQ(manager.trainer()->peripheral, trainer);

  // A plain power meter neither takes nor drops the slot.
  auto plain = connect(kPowerId, DeviceType::CyclingPower);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_ftms);
  ASSERT_TRUE(disconnect(kPowerId));
  // Still occupied after another power device has come and gone, so a disconnect clears the slot
  // only for the trainer's own id.
  EXPECT_TRUE(manager.trainer());

  // The trainer's control goes with its record, even when the device refuses.
  trainer->fail_next("disconnect", "busy");
  // The call reports the refusal to the caller, while the two checks below show that the manager
  // has let go all the same.
  EXPECT_FALSE(disconnect("AA:BB:CC:00:00:30"));
  EXPECT_FALSE(manager.trainer());
  EXPECT_FALSE(manager.sensors().contains("AA:BB:CC:00:00:30"));
}

}  // namespace
}  // namespace ventalora::ble
