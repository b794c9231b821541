// The program's devices as the live pipeline sees them.
#include "app/live/device_managers.h"

#include <gtest/gtest.h>

#include "ble/support/fake_drivers.h"
#include "runtime/runtime.h"

namespace ventalora::test {
namespace {

using testing::FakeAnalyserDriver;
using testing::FakeSensorDriver;

// Joins a real manager and real demo devices with fake drivers. The fakes keep the sending ends of
// the streams they started, so an empty hr_tx or power_tx shows that no such stream was asked for.
class DeviceManagersTest : public ::testing::Test {
 protected:
  // Runs a task to its end and hands over its result. block_on is given a task without a result,
  // so a wrapper puts the value into an optional; that way T needs no default constructor, and
  // moving it out allows types that cannot be copied.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    std::optional<T> out;
    // Capturing by reference is sound here because block_on returns only after the body has
    // finished, while task and out are still alive.
    auto body = [&]() -> boost::asio::awaitable<void> { out.emplace(co_await std::move(task)); };
    runtime::block_on(rt.executor(), body());
    return std::move(*out);
  }

  // The flag goes to the analyser's slot only; the device info says connected either way, so a
  // test can make the two disagree.
  void connect_analyser(ble::DeviceType type, bool connected = true) {
    auto manager = ble->lock_blocking();
    manager->place_analyser({type, connected, analyser}, ble::DeviceInfo{.id = "a-1", .name = "Analyser", .device_type = type, .connected = true});
  }
  // All sensors share one fake driver; its hr_tx and power_tx tell their streams apart.
  void connect_sensor(const std::string& id, ble::DeviceType type) {
    ble->lock_blocking()->place_sensor({ble::DeviceInfo{.id = id, .name = id, .device_type = type}, sensors});
  }

  runtime::Runtime rt{2};
  runtime::Shared<ble::BleManager> ble = runtime::make_shared_cell<ble::BleManager>();
  demo::DemoDevices demo;
  // Takes the manager and the address of demo, so both have to be declared above it: members are
  // built in the order of their declaration.
  app::DeviceManagers devices{ble, &demo};
  std::shared_ptr<FakeAnalyserDriver> analyser = std::make_shared<FakeAnalyserDriver>();
  std::shared_ptr<FakeSensorDriver> sensors = std::make_shared<FakeSensorDriver>();
};

TEST_F(DeviceManagersTest, APreviewGetsTheAnalysersStreamsAndNoSecondStreamOfASensor) {
  connect_analyser(ble::DeviceType::Kvx1);
  connect_sensor("hr-1", ble::DeviceType::HeartRate);
  connect_sensor("pm-1", ble::DeviceType::CyclingPower);
  auto streams = run(devices.start_streams(true));
  ASSERT_TRUE(streams) << streams.error();
  EXPECT_EQ(streams->analyser, ble::DeviceType::Kvx1);
  EXPECT_TRUE(streams->analyser_streams.raw_rx);
  // Sensors feed the hub from their connect on; a preview starts no stream of theirs.
  EXPECT_FALSE(sensors->hr_tx);
  EXPECT_FALSE(sensors->power_tx);

  // Sent through the driver's end and read from the streams' end, which proves that the two belong
  // to the same channel. The value is queued when the send returns, so try_recv needs no wait.
  ASSERT_TRUE(analyser->breath_tx->send_blocking({.breath_count = 9}));
  EXPECT_EQ(streams->analyser_streams.breath_rx.try_recv()->breath_count, 9u);
}

TEST_F(DeviceManagersTest, AnAnalyserNotMarkedConnectedGivesStreamsWithoutAKind) {
  connect_analyser(ble::DeviceType::Calibre, false);
  auto streams = run(devices.start_streams(false));
  ASSERT_TRUE(streams);
  // The kind follows the slot's flag: the device info still names a type and says connected, but
  // the streams start without a kind.
  EXPECT_FALSE(streams->analyser);
}

TEST_F(DeviceManagersTest, AFailedAnalyserStartStartsNoSensorStream) {
  auto none = run(devices.start_streams(false));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No spirometry device connected");

  connect_analyser(ble::DeviceType::Calibre);
  connect_sensor("hr-1", ble::DeviceType::HeartRate);
  // The driver's text must come through unchanged, and the strap connected beside the analyser
  // must not be started after the refusal.
  analyser->start_error = "Failed to write CMD_START: gone";
  auto refused = run(devices.start_streams(false));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Failed to write CMD_START: gone");
  EXPECT_FALSE(sensors->hr_tx);

  analyser->stop_error = "Failed to write CMD_STOP: gone";
  EXPECT_EQ(run(devices.stop_streams()).error(), "Failed to write CMD_STOP: gone");
}

TEST_F(DeviceManagersTest, ARecordingReadsTheConnectedDevicesAndTheRunningDemoDevices) {
  connect_analyser(ble::DeviceType::Vo2Master);
  // The analyser's snapshot is what fills records.vo2master; its venturi code and event text are
  // checked below.
  analyser->snapshot = ble::RecordingSnapshot{2, 1, {std::nullopt, "snapshot", "fw=1.4"}};
  connect_sensor("hr-1", ble::DeviceType::HeartRate);
  demo.start(demo::DemoDevice::power);

  const pipeline::DeviceRecords records = run(devices.recording_devices());
  // The running demo power meter is not listed among the sensors; it appears only as a flag in
  // records.demo.
  ASSERT_EQ(records.sensors.size(), 1u);
  EXPECT_EQ(records.sensors[0].id, "hr-1");
  ASSERT_TRUE(records.analyser_info);
  EXPECT_EQ(records.analyser_info->id, "a-1");
  ASSERT_TRUE(records.vo2master);
  EXPECT_EQ(records.vo2master->venturi_code, 2);
  EXPECT_EQ(records.vo2master->event.message, "fw=1.4");
  // The demo flags tell only of demo devices, so the real analyser and the real strap leave theirs
  // false.
  EXPECT_FALSE(records.demo.analyser);
  EXPECT_FALSE(records.demo.heart_rate);
  EXPECT_TRUE(records.demo.power);
}

}  // namespace
}  // namespace ventalora::test
