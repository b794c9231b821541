// The consumers fed by the Bluetooth streams of a strap and a power meter on
// scripted fake peripherals: the latest values the breaths of a recording
// take carry the heart rate, the power and the derived cadence, and are
// gone once the links are.
#include <gtest/gtest.h>

#include "ble/manager/manager.h"
#include "ble/sensors/sensor_stream.h"
#include "pipeline/live_cells.h"
#include "pipeline/sensor_consumers.h"
#include "pipeline/support/live_fixture.h"
#include "support/fake_ble.h"

namespace ventalora::test {
namespace {

std::shared_ptr<ventalora::testing::FakePeripheral> subscribed(runtime::testing::Loop& loop, std::string id,
                                                               const ble::Uuid& service, const ble::Uuid& c) {
  auto p = std::make_shared<ventalora::testing::FakePeripheral>(std::move(id));
  p->add_characteristic(service, c, ble::props::kNotify);
  loop.settle(loop.start([&]() -> boost::asio::awaitable<void> {
    (void)co_await p->connect();
    (void)co_await p->discover_services();
    (void)co_await p->subscribe({c, service, ble::props::kNotify});
  }));
  return p;
}

TEST_F(LiveTest, TheLatestValuesComeFromTheSensorsNotifications) {
  auto strap = subscribed(loop, "AA:00:00:00:00:01", ble::uuids::kHeartRateService, ble::uuids::kHeartRateMeasurement);
  auto meter =
      subscribed(loop, "AA:00:00:00:00:02", ble::uuids::kCyclingPowerService, ble::uuids::kCyclingPowerMeasurement);
  ble::BleManager manager;
  const auto ex = loop.io().get_executor();
  manager.place_sensor({{.id = strap->id(), .device_type = ble::DeviceType::HeartRate},
                                  std::make_shared<ble::HeartRateStream>(ex, strap), strap});
  manager.place_sensor({
      {.id = meter->id(), .device_type = ble::DeviceType::CyclingPower},
      std::make_shared<ble::PowerStream>(ex, meter, std::nullopt, manager.event_log, manager.power_stats), meter});

  auto hub = std::make_shared<pipeline::SensorHub>();
  const pipeline::LatestValues& latest = hub->latest();
  auto hr_feed = run(hub->attach(pipeline::SensorKind::heart_rate, {pipeline::SensorOrigin::bluetooth}));
  auto power_feed = run(hub->attach(pipeline::SensorKind::power, {pipeline::SensorOrigin::bluetooth}));
  auto hr_done = loop.start(pipeline::hr_stream_consumer(events, *manager.start_hr_stream(), std::move(hr_feed)));
  auto power_done =
      loop.start(pipeline::power_stream_consumer(events, *manager.start_power_stream(), std::move(power_feed)));
  loop.turn();
  strap->notify(ble::uuids::kHeartRateMeasurement, {0x00, 142});
  meter->notify(ble::uuids::kCyclingPowerMeasurement, {0x20, 0x00, 0xFA, 0x00, 0x0A, 0x00, 0x00, 0x04});
  meter->notify(ble::uuids::kCyclingPowerMeasurement, {0x20, 0x00, 0x04, 0x01, 0x0C, 0x00, 0x00, 0x08});
  loop.turn();
  EXPECT_EQ(*latest.hr->lock_blocking(), 142);
  EXPECT_EQ(*latest.power->lock_blocking(), 260);
  EXPECT_EQ(*latest.cadence->lock_blocking(), 120.0);  // 2 revolutions in 1 s

  // The links go: the streams close, the consumers end, the values are gone.
  strap->drop_connection();
  meter->drop_connection();
  EXPECT_TRUE(loop.settle(hr_done));
  EXPECT_TRUE(loop.settle(power_done));
  EXPECT_EQ(*latest.hr->lock_blocking(), std::nullopt);
  EXPECT_EQ(*latest.power->lock_blocking(), std::nullopt);
  EXPECT_EQ(*latest.cadence->lock_blocking(), std::nullopt);
}

}  // namespace
}  // namespace ventalora::test
