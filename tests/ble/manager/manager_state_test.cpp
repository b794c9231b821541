/*
 * Checks the manager's own bookkeeping and the lookup of characteristics and UUIDs without
 * starting a scan. Devices go in through place_analyser and place_sensor and are read back through
 * device_status, sensor_infos and the slot getters. A test that changes the analyser slot edits a
 * local copy, so the change counts only once the copy is handed back to place_analyser, together
 * with the record that belongs to it. The characteristic lookup runs on a fake peripheral that has
 * to connect and discover first.
 */
#include <gtest/gtest.h>

#include "ble/support/run_here.h"

#include "ble/link/characteristics.h"
#include "ble/manager/manager.h"
#include "support/fake_ble.h"

namespace ventalora::ble {
namespace {

using testing::FakePeripheral;

template <class T>
T run(boost::asio::awaitable<T> task) {
  return testing::run_here(std::move(task));
}

// The id doubles as the name, so a sensor can be told by its id alone; the remaining fields keep
// their defaults.
DeviceInfo sensor(const char* id, DeviceType type) { return {.id = id, .name = id, .device_type = type}; }

TEST(BleManagerState, AFreshManagerHoldsNothingAndMediumSizes) {
  BleManager manager;
  EXPECT_FALSE(manager.analyser_info());
  EXPECT_FALSE(manager.analyser_slot().kind);
  EXPECT_TRUE(manager.sensors().empty());
  EXPECT_FALSE(manager.adapter);
  // Venturi 1 and mask 3 are the medium sizes that apply until others are chosen.
  EXPECT_EQ(manager.analyser_settings.vo2master_venturi, 1);
  EXPECT_EQ(manager.analyser_settings.vo2master_mask, 3);
  EXPECT_EQ(manager.event_log->size(), 0u);
  EXPECT_FALSE(manager.power_stats->copy().stream_started);
  EXPECT_EQ(json::to_text(manager.device_status()),
            R"({"spiroConnected":false,"spiroDeviceType":null,"hrConnected":false,"powerConnected":false,)"
            R"("spiroSerial":null,"battery":null})");
}

TEST(BleManagerState, DeviceStatusReportsAnAnalyserOnlyWhenConnectedWithItsRecord) {
  BleManager manager;
  // The null is the missing driver: a placed sensor counts as connected in the status even when it
  // cannot stream.
  manager.place_sensor({sensor("AA:00:00:00:00:01", DeviceType::CyclingPower), nullptr});
  EXPECT_EQ(json::to_text(manager.device_status()),
            R"({"spiroConnected":false,"spiroDeviceType":null,"hrConnected":false,"powerConnected":true,)"
            R"("spiroSerial":null,"battery":null})");

  // The record goes in first, while the slot still has no kind; the blocks below then change one
  // slot field at a time.
  manager.place_analyser(manager.analyser_slot(), DeviceInfo{.id = "C", .name = "KVX1-0042", .device_type = DeviceType::Kvx1,
                                  .connected = true, .battery = 77, .serial_number = "0042"});
  {
    auto slot = manager.analyser_slot();
    slot.kind = DeviceType::Kvx1;
    manager.place_analyser(slot, manager.analyser_info());
  }
  {
    // Kind and record are both in place here, so the cleared flag alone must keep the analyser out
    // of the status.
    auto slot = manager.analyser_slot();
    slot.connected = false;
    manager.place_analyser(slot, manager.analyser_info());
  }  // in the slot but not connected
  EXPECT_FALSE(manager.device_status().spiro_connected);
  {
    auto slot = manager.analyser_slot();
    slot.connected = true;
    manager.place_analyser(slot, manager.analyser_info());
  }
  manager.place_sensor({sensor("AA:00:00:00:00:02", DeviceType::HeartRate), nullptr});
  EXPECT_EQ(json::to_text(manager.device_status()),
            R"({"spiroConnected":true,"spiroDeviceType":"Kvx1","hrConnected":true,"powerConnected":true,)"
            R"("spiroSerial":"0042","battery":77})");
}

TEST(BleManagerState, SensorsKeepTheOrderTheyWereConnectedIn) {
  BleManager manager;
  const char* ids[] = {"FF:00:00:00:00:09", "00:00:00:00:00:01", "80:00:00:00:00:05", "10:00:00:00:00:02"};
  for (const char* id : ids) manager.place_sensor({sensor(id, DeviceType::HeartRate), nullptr});
  // This repeats the third id with another type, so the list must stay at four entries and keep
  // its order.
  manager.place_sensor({sensor("80:00:00:00:00:05", DeviceType::CyclingPower), nullptr});
  auto infos = manager.sensor_infos();
  ASSERT_EQ(infos.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(infos[i].id, ids[i]);
  EXPECT_EQ(infos[2].device_type, DeviceType::CyclingPower);  // replaced where it stood
  EXPECT_TRUE(manager.remove_sensor("FF:00:00:00:00:09"));
  // The second removal finds nothing and says so with false.
  EXPECT_FALSE(manager.remove_sensor("FF:00:00:00:00:09"));
  EXPECT_EQ(manager.sensor_infos().front().id, "00:00:00:00:00:01");
}

TEST(FindCharacteristic, LooksInEveryDiscoveredServiceAndNamesTheMissingUuid) {
  const Uuid service_a = Uuid::sig(0x1818);
  const Uuid service_b = *Uuid::parse("6e400001-b5a3-f393-e0a9-e50e24dcca9e");
  // Written in upper case on purpose: the error text below is in lower case, so it is formatted
  // from the parsed value.
  const Uuid wanted = *Uuid::parse("6E400003-B5A3-F393-E0A9-E50E24DCCA9E");
  FakePeripheral p("AA:BB:CC:DD:EE:FF");
  p.add_characteristic(service_a, Uuid::sig(0x2A63), props::kNotify)
      .add_characteristic(service_b, wanted, props::kNotify | props::kRead);

  // The characteristics exist on the fake already, but nothing is visible before connect and
  // discover_services have run.
  auto before = find_characteristic(p, wanted);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), "Characteristic 6e400003-b5a3-f393-e0a9-e50e24dcca9e not found");
  EXPECT_TRUE(list_characteristics(p).empty());

  ASSERT_TRUE(run(p.connect()));
  ASSERT_TRUE(run(p.discover_services()));
  auto found = find_characteristic(p, wanted);
  ASSERT_TRUE(found);
  // The wanted characteristic sits in the second service, so a search that stopped after the first
  // would miss it.
  EXPECT_EQ(found->service, service_b);
  EXPECT_TRUE(found->has(props::kRead));
  EXPECT_FALSE(found->has(props::kWrite));
  auto all = list_characteristics(p);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].uuid, Uuid::sig(0x2A63));
  EXPECT_EQ(find_characteristic(p, Uuid::sig(0x2A37)).error(),
            "Characteristic 00002a37-0000-1000-8000-00805f9b34fb not found");
}

TEST(Uuids, TextsAndShortForms) {
  EXPECT_EQ(Uuid::sig(0x180D).text(), "0000180d-0000-1000-8000-00805f9b34fb");
  EXPECT_EQ(Uuid::parse("180D"), Uuid::sig(0x180D));
  EXPECT_EQ(Uuid::parse("0000180D-0000-1000-8000-00805F9B34FB"), Uuid::sig(0x180D));
  // In turn: empty, three digits, a space among the digits, one digit short at the end, a zero in
  // place of the first hyphen at full length, and a letter that is not hexadecimal.
  for (const char* bad : {"", "180", "18 D", "0000180d-0000-1000-8000-00805f9b34f", "0000180d00000-1000-8000-00805f9b34fb",
                          "0000180g-0000-1000-8000-00805f9b34fb"}) {
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace ventalora::ble
