// The ANT+ forwarders: the events of a stream's updates and of its end.
#include "app/live/ant_forwarders.h"

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "support/log_capture.h"
#include "support/recorded_events.h"

namespace ventalora::test {
namespace {

using namespace std::chrono_literals;
using ant::AntCommonPages;
using ant::AntHrUpdate;
using ant::AntPowerUpdate;

// Feeds a forwarder through a real channel, runtime and hub; only the receiver of the events is a
// recorder. The hub and the recorder stay in the fixture so that a test can look at them after the
// forwarder has ended.
class AntForwardersTest : public ::testing::Test {
 protected:
  // Runs a forwarder over `updates` until their queue ends; the events it sent.
  template <class Update, class Forwarder>
  std::vector<Event> forward(std::vector<Update> updates, Forwarder forwarder) {
    // The updates are queued before anything reads them, so a test may pass at most 64; one more
    // would make try_send fail. The sender is then moved into a local that dies at once, which
    // ends the queue after the last update.
    auto [tx, rx] = runtime::channel<Update>(64);
    for (auto& u : updates) EXPECT_EQ(tx.try_send(std::move(u)), runtime::TrySend::ok);
    { auto closed = std::move(tx); }
    // The update's type decides which hub slot is attached. The source is called "ANT+" until an
    // update brings a better name.
    const auto kind = std::is_same_v<Update, AntPowerUpdate> ? pipeline::SensorKind::power : pipeline::SensorKind::heart_rate;
    auto feed = runtime::block_on(rt.executor(), hub->attach(kind, {pipeline::SensorOrigin::ant, "ANT+"}));
    // Returns when the forwarder does, and that needs the queue's end; with the sender still alive
    // this call would wait forever.
    runtime::block_on(rt.executor(), forwarder(events, std::move(feed), std::move(rx)));
    return events->all();
  }

  runtime::Runtime rt{2};
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  std::shared_ptr<pipeline::SensorHub> hub = std::make_shared<pipeline::SensorHub>();
};

// Pages that name a maker, with or without a serial number.
AntCommonPages maker(std::optional<std::uint32_t> serial) {
  return {.manufacturer_id = 32, .manufacturer_name = "Wahoo", .serial_number = serial};
}

// The number shown is the remainder by 10000 without leading zeros: 123456789 gives 6789, 10000
// gives 0 and 42 stays 42. A serial number of 0 counts as none and leaves the maker alone, while a
// serial number without a maker gives no name at all.
TEST(AntIdentityName, MakerAndTheLastFourDigitsOfTheSerialNumber) {
  const struct {
    AntCommonPages common;
    std::optional<std::string> name;
  } cases[] = {
      {maker(123456789), "Wahoo #6789"}, {maker(10000), "Wahoo #0"}, {maker(42), "Wahoo #42"},
      {maker(0), "Wahoo"},               {maker(std::nullopt), "Wahoo"},
      {AntCommonPages{.serial_number = 5}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(app::ant_identity_name(c.common), c.name);
}

TEST_F(AntForwardersTest, PowerUpdatesBecomePowerDynamicsAndOneIdentity) {
  ventalora::testing::LogCapture log("ventalora_lib");
  // Carries no maker, so it must produce its values but no identity event.
  AntPowerUpdate plain{.power_watts = 200, .cadence_rpm = 90, .pedal_power_pct = 50};
  AntPowerUpdate named{.power_watts = 210, .common = maker(std::nullopt)};
  // 0xFFFF read as a signed 16-bit number is -1, which is what the page must get instead of 65535.
  // The serial number arrives only now, after the identity has gone out.
  AntPowerUpdate with_serial{.power_watts = 0xFFFF, .dynamics = ant::CyclingDynamics{.torque_effectiveness_left = 40.0},
                             .common = maker(123456789)};
  const auto sent = forward(std::vector{plain, named, with_serial}, app::ant_power_forwarder);

  // One value is set and the other fifteen are not: the missing ones are sent as null, not left
  // out.
  const std::string dynamics =
      R"({"torqueEffectivenessLeft":40.0,"torqueEffectivenessRight":null,"pedalSmoothnessLeft":null,)"
      R"("pedalSmoothnessRight":null,"pedalSmoothnessCombined":null,"powerPhaseStartLeft":null,)"
      R"("powerPhaseEndLeft":null,"powerPhaseStartRight":null,"powerPhaseEndRight":null,)"
      R"("peakPowerPhaseStartLeft":null,"peakPowerPhaseEndLeft":null,"peakPowerPhaseStartRight":null,)"
      R"("peakPowerPhaseEndRight":null,"seated":null,"platformCenterOffsetLeft":null,"platformCenterOffsetRight":null})";
  // The exact sequence matters: an update's values come first, then its identity or its dynamics,
  // and the disconnect event closes the list. The third update would be named with "#6789", yet no
  // second identity follows.
  EXPECT_EQ(sent, (std::vector<Event>{
                      {"power-data", R"({"powerWatts":200,"cadenceRpm":90.0,"pedalBalancePct":50.0})"},
                      {"power-data", R"({"powerWatts":210,"cadenceRpm":null,"pedalBalancePct":null})"},
                      // the name stays what it was when first sent
                      {"ant-device-identity", R"({"deviceType":"power","name":"Wahoo"})"},
                      {"power-data", R"({"powerWatts":-1,"cadenceRpm":null,"pedalBalancePct":null})"},
                      {"cycling-dynamics", dynamics},
                      {"ant-disconnected", R"("power")"},
                  }));
  EXPECT_EQ(log.count("ANT+ power stream ended"), 1u);
  // The device's name reached the hub; the stream's end cleared it and its values.
  EXPECT_EQ(hub->source(pipeline::SensorKind::power), std::nullopt);
  // The outer star reads through the lock guard; what is compared is the optional inside, empty
  // again although three values passed through.
  EXPECT_EQ(*hub->latest().power->lock_blocking(), std::nullopt);
}

TEST_F(AntForwardersTest, EveryDynamicsValueReachesItsMember) {
  // The numbers all differ, so two members swapped on the way would show. A seated value of false
  // must stay false and not turn into null, and the whole-number offsets -12 and 127 come out as
  // -12.0 and 127.0.
  const ant::CyclingDynamics full{
      .torque_effectiveness_left = 1.5,     .torque_effectiveness_right = 2.0,  .pedal_smoothness_left = 3.5,
      .pedal_smoothness_right = 4.0,        .pedal_smoothness_combined = 5.5,   .power_phase_start_left = 6.0,
      .power_phase_end_left = 7.5,          .power_phase_start_right = 8.0,     .power_phase_end_right = 9.5,
      .peak_power_phase_start_left = 10.0,  .peak_power_phase_end_left = 11.5,  .peak_power_phase_start_right = 12.0,
      .peak_power_phase_end_right = 13.5,   .seated = false,                    .platform_center_offset_left = -12,
      .platform_center_offset_right = 127};
  const auto sent = forward(std::vector{AntPowerUpdate{.power_watts = 100, .dynamics = full}}, app::ant_power_forwarder);
  // The power values, the dynamics and the disconnect event; index 1 is therefore the dynamics.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], (Event{"cycling-dynamics",
                            R"({"torqueEffectivenessLeft":1.5,"torqueEffectivenessRight":2.0,"pedalSmoothnessLeft":3.5,)"
                            R"("pedalSmoothnessRight":4.0,"pedalSmoothnessCombined":5.5,"powerPhaseStartLeft":6.0,)"
                            R"("powerPhaseEndLeft":7.5,"powerPhaseStartRight":8.0,"powerPhaseEndRight":9.5,)"
                            R"("peakPowerPhaseStartLeft":10.0,"peakPowerPhaseEndLeft":11.5,"peakPowerPhaseStartRight":12.0,)"
                            R"("peakPowerPhaseEndRight":13.5,"seated":false,"platformCenterOffsetLeft":-12.0,)"
                            R"("platformCenterOffsetRight":127.0})"}));
}

// These updates set nothing about skin contact, and the page is told true for each. An RR interval
// becomes a list of one, a missing one an empty list.
TEST_F(AntForwardersTest, HeartRateUpdatesBecomeHrDataWithContactAndRr) {
  ventalora::testing::LogCapture log("ventalora_lib");
  AntHrUpdate first{.heart_rate_bpm = 61};
  AntHrUpdate second{.heart_rate_bpm = 62, .rr_interval_ms = 1000.0, .common = maker(10000)};
  // Repeats the identity of the second update, which must not be sent again.
  AntHrUpdate third{.heart_rate_bpm = 63, .common = maker(10000)};
  const auto sent = forward(std::vector{first, second, third}, app::ant_hr_forwarder);
  EXPECT_EQ(sent, (std::vector<Event>{
                      {"hr-data", R"({"heartRateBpm":61,"contactDetected":true,"rrIntervalsMs":[]})"},
                      {"hr-data", R"({"heartRateBpm":62,"contactDetected":true,"rrIntervalsMs":[1000.0]})"},
                      {"ant-device-identity", R"({"deviceType":"hr","name":"Wahoo #0"})"},
                      {"hr-data", R"({"heartRateBpm":63,"contactDetected":true,"rrIntervalsMs":[]})"},
                      {"ant-disconnected", R"("hr")"},
                  }));
  EXPECT_EQ(log.count("ANT+ HR stream ended"), 1u);
}

TEST_F(AntForwardersTest, AStreamReplacedByAnotherSourceStopsQuietlyAndItsEndIsNoLoss) {
  auto [tx, rx] = runtime::channel<AntHrUpdate>(64);
  auto feed = runtime::block_on(rt.executor(), hub->attach(pipeline::SensorKind::heart_rate, {pipeline::SensorOrigin::ant}));
  // Runs in the background, unlike in forward(), because the test has to change the hub's source
  // while the stream is still open.
  auto forwarder = runtime::spawn_future(rt.executor(), app::ant_hr_forwarder(events, std::move(feed), std::move(rx)));
  ASSERT_TRUE(tx.send_blocking({.heart_rate_bpm = 61, .common = maker(42)}));
  // The identity follows the heart rate of the same update, so once it is here the first hr-data
  // is out as well and the count further down is settled.
  ASSERT_TRUE(events->wait_for("ant-device-identity", 1));
  EXPECT_EQ(hub->source(pipeline::SensorKind::heart_rate)->name, "Wahoo #42");
  // A Bluetooth strap takes over; the ANT+ strap still sends once, then its stream ends.
  auto strap = runtime::block_on(rt.executor(), hub->attach(pipeline::SensorKind::heart_rate, {pipeline::SensorOrigin::bluetooth, "Strap"}));
  // True because the strap's feed is now the attached one. The ANT+ send after it ignores its
  // result, since the forwarder may already have stopped and dropped its receiver.
  ASSERT_TRUE(runtime::block_on(rt.executor(), strap.heart_rate(130)));
  (void)tx.send_blocking({.heart_rate_bpm = 62});
  { auto closed = std::move(tx); }
  // Ends whether the forwarder noticed the takeover at the late update or at the closing of the
  // queue.
  EXPECT_EQ(forwarder.wait_for(30s), std::future_status::ready);
  // Only the 61 was sent; the 62 came from a source that had been replaced.
  EXPECT_EQ(events->count("hr-data"), 1u);
  EXPECT_EQ(events->count("ant-disconnected"), 0u);
  // Neither the late 62 nor the end of the old stream may touch the value of the new source.
  EXPECT_EQ(*hub->latest().hr->lock_blocking(), 130);
}

}  // namespace
}  // namespace ventalora::test
