// The forwarders of connected Bluetooth sensors: their streams on scripted
// fake peripherals, the events they send, and their end.
#include "app/live/ble_forwarders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "ble/sensors/sensor_stream.h"
#include "runtime/runtime.h"
#include "support/fake_ble.h"
#include "support/recorded_events.h"

namespace ventalora::test {
namespace {

using namespace std::chrono_literals;
using ventalora::testing::FakePeripheral;

// A guard against a hang while the runtime takes something up, not a timing check.
template <class F>
bool eventually(F done) {
  // Up to 3000 waits of 10 ms, so about 30 s. The condition is asked once more for the result, so
  // it has to be one that stays true after it was first met.
  for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

// Puts scripted peripherals into a real manager and runs the forwarders on a real runtime. A test
// connects a peripheral, places its stream in the manager and only then starts the forwarder,
// which finds its sensor there.
class BleForwarders : public ::testing::Test {
 protected:
  // Gives back a peripheral that is connected, discovered and subscribed, ready for a stream to
  // listen. The counter forms the last digit of the address, so the first is 01, and the form
  // holds for nine devices per test.
  std::shared_ptr<FakePeripheral> connect(const ble::Uuid& service, const ble::Uuid& characteristic) {
    auto p = std::make_shared<FakePeripheral>("AA:BB:CC:DD:EE:0" + std::to_string(++devices_));
    p->add_characteristic(service, characteristic, ble::props::kNotify);
    // The peripheral and the characteristic are parameters, not captures: parameters are kept in
    // the coroutine's own frame, while captures live only as long as the lambda object.
    runtime::block_on(rt.executor(), [](std::shared_ptr<FakePeripheral> p, ble::Uuid c) -> boost::asio::awaitable<void> {
      (void)co_await p->connect();
      (void)co_await p->discover_services();
      (void)co_await p->subscribe({c, {}, ble::props::kNotify});
    }(p, characteristic));
    return p;
  }

  std::future<void> run(boost::asio::awaitable<void> forwarder) {
    return runtime::spawn_future(rt.executor(), std::move(forwarder));
  }

  runtime::Runtime rt{2};
  runtime::Shared<ble::BleManager> manager = runtime::make_shared_cell<ble::BleManager>();
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  std::shared_ptr<pipeline::SensorHub> hub = std::make_shared<pipeline::SensorHub>();

 private:
  int devices_ = 0;
};

TEST_F(BleForwarders, HeartRateReachesThePageAndTheHubAndALostLinkIsTold) {
  auto strap = connect(ble::uuids::kHeartRateService, ble::uuids::kHeartRateMeasurement);
  manager->lock_blocking()->place_sensor({
      ble::DeviceInfo{.id = strap->id(), .name = "Strap", .device_type = ble::DeviceType::HeartRate},
      std::make_shared<ble::HeartRateStream>(rt.executor(), strap), strap});
  auto forwarder = run(app::ble_hr_forwarder(events, manager, hub));
  // A notification sent before the stream listens could be lost, so the test waits for the open
  // stream first.
  ASSERT_TRUE(eventually([&] { return strap->open_streams() == 1; }));
  // Flags 0x16 mean an 8-bit rate, contact supported and detected, and RR intervals present. The
  // rate is 72, and the RR bytes 00 04 are 0x0400 = 1024 units of 1/1024 s, which is 1000 ms.
  strap->notify(ble::uuids::kHeartRateMeasurement, {0x16, 72, 0x00, 0x04});
  ASSERT_TRUE(events->wait_for("hr-data", 1));
  EXPECT_EQ(events->all().at(0),
            (Event{"hr-data", R"({"heartRateBpm":72,"contactDetected":true,"rrIntervalsMs":[1000.0]})"}));

  EXPECT_EQ(*hub->latest().hr->lock_blocking(), 72);
  EXPECT_EQ(hub->source(pipeline::SensorKind::heart_rate),
            (pipeline::SensorSource{pipeline::SensorOrigin::bluetooth, "Strap", strap->id()}));

  strap->drop_connection();
  EXPECT_EQ(forwarder.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(events->count("hr-data"), 1u);
  EXPECT_EQ(events->all().back(), (Event{"device-disconnected", R"("hr")"}));
  // The lost link clears the value, so the last 72 does not linger as if it were current.
  EXPECT_EQ(*hub->latest().hr->lock_blocking(), std::nullopt);
}

TEST_F(BleForwarders, PowerCarriesTheDerivedCadenceAndEndsWhenTheSensorIsRemoved) {
  auto meter = connect(ble::uuids::kCyclingPowerService, ble::uuids::kCyclingPowerMeasurement);
  {
    // The stream needs the manager's event log and power statistics, so the lock is held while it
    // is built. The block releases it before the forwarder, which works on the same manager,
    // starts.
    auto held = manager->lock_blocking();
    held->place_sensor({
        ble::DeviceInfo{.id = meter->id(), .name = "Crank", .device_type = ble::DeviceType::CyclingPower},
        std::make_shared<ble::PowerStream>(rt.executor(), meter, std::nullopt, held->event_log, held->power_stats),
        meter});
  }
  auto forwarder = run(app::ble_power_forwarder(events, manager, hub));
  ASSERT_TRUE(eventually([&] { return meter->open_streams() == 1; }));
  // Flags 0x21 announce pedal balance and crank data. Power is 0x00C8 = 200 W, balance 0x64 = 100
  // half percents = 50 %, then 10 crank revolutions at time 1024. With no earlier crank event
  // there is no cadence yet.
  meter->notify(ble::uuids::kCyclingPowerMeasurement, {0x21, 0x00, 0xC8, 0x00, 0x64, 0x0A, 0x00, 0x00, 0x04});
  // Flags 0x20 leave out the balance, and power 0xFFFF is -1 as a signed number. The crank stands
  // at 11 revolutions at time 2048: one turn in 1024/1024 s makes 60 rpm.
  meter->notify(ble::uuids::kCyclingPowerMeasurement, {0x20, 0x00, 0xFF, 0xFF, 0x0B, 0x00, 0x00, 0x08});
  ASSERT_TRUE(events->wait_for("power-data", 2));
  EXPECT_EQ(events->all(), (std::vector<Event>{
                               {"power-data", R"({"powerWatts":200,"cadenceRpm":null,"pedalBalancePct":50.0})"},
                               {"power-data", R"({"powerWatts":-1,"cadenceRpm":60.0,"pedalBalancePct":null})"},
                           }));
  // Removed from the map (the link may still be up): the stream and the forwarder end.
  manager->lock_blocking()->remove_sensor(meter->id());
  EXPECT_EQ(forwarder.wait_for(30s), std::future_status::ready);
}

TEST_F(BleForwarders, WithNothingConnectedTheyEndAtOnceAndQuietly) {
  // get() waits for the forwarder's end and would rethrow an exception from it, so a quiet end is
  // checked as well.
  run(app::ble_hr_forwarder(events, manager, hub)).get();
  run(app::ble_power_forwarder(events, manager, hub)).get();
  EXPECT_TRUE(events->all().empty());
  // No power stream may have been noted as started when there was no meter to stream from.
  EXPECT_FALSE(manager->lock_blocking()->power_stats->copy().stream_started);
}

}  // namespace
}  // namespace ventalora::test
