/*
 * Checks how the manager passes streaming requests on to the drivers of the devices placed in it.
 * The analyser path goes through start_live_mode and stop_live_mode and returns the driver's
 * streams or its error text; the sensor path picks a placed sensor by its type and returns its
 * receiver. Fake drivers record the options they were given and fail on request. A VO2 Master
 * snapshot joins the stored record with what the driver reports, so it needs both the slot and the
 * record.
 */
#include "ble/manager/manager.h"

#include <gtest/gtest.h>

#include "ble/support/fake_drivers.h"
#include "ble/support/run_here.h"

namespace ventalora::ble {
namespace {

using testing::FakeAnalyserDriver;
using testing::FakeSensorDriver;

template <class T>
T run(boost::asio::awaitable<T> task) {
  return testing::run_here(std::move(task));
}

TEST(BleManager, AFreshManagerHasNothingToStream) {
  BleManager manager;
  // Even a request for raw samples gets the plain error, because there is no analyser to ask.
  auto started = run(manager.start_live_mode({.raw_wanted = true}));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No spirometry device connected");
  // Stopping with an empty slot succeeds, whereas starting fails: there is nothing left to stop.
  EXPECT_TRUE(run(manager.stop_live_mode()));
  EXPECT_FALSE(manager.start_hr_stream());
  EXPECT_FALSE(manager.start_power_stream());
  EXPECT_TRUE(manager.sensor_infos().empty());
  EXPECT_FALSE(manager.vo2master_snapshot());
  EXPECT_FALSE(manager.connected_analyser());
}

TEST(BleManager, AnAnalyserWithoutItsDriverIsNotConnected) {
  BleManager manager;
  // Kind and connected flag are set, only the driver is null. That gives "Not connected" for both
  // calls, a different text from the one for an empty slot.
  manager.place_analyser({DeviceType::Calibre, true, nullptr}, manager.analyser_info());
  EXPECT_EQ(run(manager.start_live_mode({})).error(), "Not connected");
  EXPECT_EQ(run(manager.stop_live_mode()).error(), "Not connected");
}

TEST(BleManager, RawSamplesAreAskedForAndHandedOverOnlyForAKvx1) {
  struct Case {
    DeviceType kind;
    bool raw_wanted;
    bool asked;
  };
  // The driver is asked for raw samples only when both hold: the kind is Kvx1 and the caller wants
  // them. A Calibre with raw_wanted true therefore still gets false.
  const Case cases[] = {
      {DeviceType::Kvx1, true, true}, {DeviceType::Kvx1, false, false}, {DeviceType::Calibre, true, false}};
  for (const auto& c : cases) {
    BleManager manager;
    auto driver = std::make_shared<FakeAnalyserDriver>();
    manager.place_analyser({c.kind, true, driver}, manager.analyser_info());
    auto streams = run(manager.start_live_mode({.raw_wanted = c.raw_wanted}));
    ASSERT_TRUE(streams);
    EXPECT_EQ(driver->last_options->raw_wanted, c.asked);
    // The receiver is present exactly when the driver was asked, so callers can test raw_rx
    // instead of the device kind.
    EXPECT_EQ(streams->raw_rx.has_value(), c.asked);
    // The stop error must come back word for word, which also shows that the call reached this
    // driver.
    driver->stop_error = "Failed to write CMD_STOP: gone";
    EXPECT_EQ(run(manager.stop_live_mode()).error(), "Failed to write CMD_STOP: gone");
  }
}

TEST(BleManager, TheDriversOwnStartFailureIsPassedOn) {
  BleManager manager;
  auto driver = std::make_shared<FakeAnalyserDriver>();
  driver->start_error = "Failed to subscribe to breath data: gone";
  manager.place_analyser({DeviceType::Calibre, true, driver}, manager.analyser_info());
  EXPECT_EQ(run(manager.start_live_mode({})).error(), "Failed to subscribe to breath data: gone");
}

TEST(BleManager, SensorStreamsComeFromTheFirstSensorOfTheirKindThatHasADriver) {
  BleManager manager;
  auto strap = std::make_shared<FakeSensorDriver>();
  manager.place_sensor({DeviceInfo{.id = "hr-1", .name = "Strap", .device_type = DeviceType::HeartRate}, strap});
  manager.place_sensor({DeviceInfo{.id = "pm-1", .name = "Crank", .device_type = DeviceType::CyclingPower},
                             nullptr});
  auto hr = manager.start_hr_stream();
  ASSERT_TRUE(hr);
  // The value is sent into the driver's own channel and read from the manager's stream, which
  // proves that the two ends belong together.
  ASSERT_TRUE(strap->hr_tx->send_blocking({.heart_rate_bpm = 140}));
  EXPECT_EQ(hr->try_recv()->heart_rate_bpm, 140);
  EXPECT_FALSE(manager.start_power_stream());  // the meter cannot stream
  EXPECT_EQ(manager.sensor_infos().size(), 2u);
}

TEST(BleManager, Vo2MasterSnapshotNeedsAConnectedVo2MasterWithItsRecord) {
  BleManager manager;
  auto driver = std::make_shared<FakeAnalyserDriver>();
  // Kind, flag and driver are all right here; analyser_info is still empty, and that alone
  // prevents the snapshot.
  manager.place_analyser({DeviceType::Vo2Master, true, driver}, manager.analyser_info());
  EXPECT_FALSE(manager.vo2master_snapshot());  // no record
  // The slot is passed back as it was, so the driver and the connected flag survive while the
  // record is added.
  manager.place_analyser(manager.analyser_slot(), DeviceInfo{.id = "v", .name = "VO2 Master", .device_type = DeviceType::Vo2Master});

  auto plain = manager.vo2master_snapshot();  // the driver reports nothing: medium sizes
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->venturi_code, 1);
  EXPECT_EQ(plain->mask_code, 3);
  EXPECT_EQ(plain->event.kind, "snapshot");

  // The driver's values win over the defaults 1 and 3. The mask code 0 must come through as 0 and
  // not be taken for a missing value.
  driver->snapshot = RecordingSnapshot{4, 0, {std::nullopt, "snapshot", "fw=2.0"}};
  auto snapshot = manager.vo2master_snapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->info.name, "VO2 Master");
  EXPECT_EQ(snapshot->venturi_code, 4);
  EXPECT_EQ(snapshot->mask_code, 0);
  EXPECT_EQ(snapshot->event.message, "fw=2.0");

  {

    // Only the connected flag changes in this copy; the record and the driver's snapshot stay
    // available.
    auto slot = manager.analyser_slot();

    slot.connected = false;

    manager.place_analyser(slot, manager.analyser_info());

  }
  EXPECT_FALSE(manager.vo2master_snapshot());
  // Connected again, with a driver that still holds a snapshot: now the kind alone rules it out.
  manager.place_analyser({DeviceType::Calibre, true, driver}, manager.analyser_info());
  EXPECT_FALSE(manager.vo2master_snapshot());
}

}  // namespace
}  // namespace ventalora::ble
