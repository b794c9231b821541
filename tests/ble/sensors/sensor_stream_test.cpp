/*
 * Runs the heart-rate and power stream tasks against a scripted device and checks what reaches the
 * receiver, the counters, the event log and the module's log. With a suitable device present, a
 * start call hands back a receiver at once. The task behind it opens the notifications only when
 * the test turns the loop, so tests turn it once before notifying and again before reading
 * results. A log capture made before the start includes the start lines; one made after the first
 * turn leaves them out. The first and last tests check the choice of characteristic and the
 * cadence arithmetic without a device.
 */
#include "ble/sensors/sensor_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ble/sensors/crank_cadence.h"
#include "ble/support/sensor_world.h"
#include "log/log.h"
#include "support/log_capture.h"

namespace ventalora::ble {
namespace {

using testing::LogCapture;
using testing::SensorWorld;
using testing::take_all;

const Uuid kOther = Uuid::sig(0x2A5B);  // a second notifying characteristic of the same device

// Discovery order must not matter: both orders of the two power characteristics give Cycling
// Power, and Indoor Bike Data is taken only when the other is absent.
TEST(ChoosePowerSource, PrefersCyclingPowerMeasurementOverIndoorBikeData) {
  const Uuid cp = uuids::kCyclingPowerMeasurement;
  const Uuid ibd = uuids::kIndoorBikeData;
  const Uuid battery = Uuid::sig(0x2A19);
  struct Case {
    std::vector<Uuid> discovered;
    // nullopt marks a row that expects the error instead of a choice.
    std::optional<std::pair<Uuid, PowerSource>> chosen;
  };
  const Case cases[] = {
      {{battery, cp}, std::pair{cp, PowerSource::CyclingPower}},
      {{ibd, cp}, std::pair{cp, PowerSource::CyclingPower}},
      {{cp, ibd}, std::pair{cp, PowerSource::CyclingPower}},
      {{battery, ibd}, std::pair{ibd, PowerSource::FtmsIndoorBike}},
      {{battery}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = choose_power_source(c.discovered);
    if (c.chosen) {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, *c.chosen);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(),
                "Device exposes neither Cycling Power Measurement (0x2A63) nor FTMS Indoor Bike Data (0x2AD2) — no "
                "way to read power from it");
    }
  }
}

TEST(HeartRateStream, SendsEachDecodedValueOfItsCharacteristicInOrder) {
  SensorWorld world;
  auto strap = world.add_strap();
  LogCapture log(log::kBleManager);
  auto rx = world.manager.start_hr_stream();
  ASSERT_TRUE(rx);
  // This turn lets the new task run as far as opening its notifications, which the next check
  // confirms before anything is sent.
  world.loop.turn();
  ASSERT_EQ(strap->open_streams(), 1u);
  strap->notify(uuids::kHeartRateMeasurement, {0x00, 72});
  strap->notify(uuids::kHeartRateMeasurement, {});  // fails to decode: dropped, the stream goes on
  // Flags 0x16 mean an 8-bit rate, contact supported and detected, and RR intervals present. So
  // 0x50 is 80 bpm, and 0x0400 is 1024/1024 s, expected below as 1000.0 ms.
  strap->notify(uuids::kHeartRateMeasurement, {0x16, 0x50, 0x00, 0x04});
  world.loop.turn();
  EXPECT_EQ(take_all(*rx), (std::vector<HeartRateMeasurement>{{72, std::nullopt, std::nullopt, {}},
                                                               {80, true, std::nullopt, {1000.0}}}));
  EXPECT_EQ(log.leveled(), (std::vector<std::string>{"info: HR notification stream started",
                                                      "warning: HR parse error: Empty heart rate data"}));
}

TEST(HeartRateStream, EachRunningStreamGetsEveryNotification) {
  // The page's forwarder and a preview both stream the strap.
  SensorWorld world;
  auto strap = world.add_strap();
  auto forwarder = world.manager.start_hr_stream();
  auto preview = world.manager.start_hr_stream();
  world.loop.turn();
  strap->notify(uuids::kHeartRateMeasurement, {0x00, 72});
  world.loop.turn();
  // Each stream has its own channel, so draining one takes nothing from the other.
  EXPECT_EQ(take_all(*forwarder).size(), 1u);
  EXPECT_EQ(take_all(*preview).size(), 1u);
}

TEST(HeartRateStream, EndsWithoutRunningOnWhenNobodyWantsItsValues) {
  // Every way a stream task must end, including a strap that has gone silent.
  struct Case {
    const char* name;
    // False leaves the strap silent after the ending event, so the task has to notice it without a
    // record to wake it.
    bool notify_after;
    // A plain function pointer is enough because the lambdas capture nothing. The optional is
    // passed by reference so that a row can destroy the receiver in place.
    void (*end)(SensorWorld&, testing::FakePeripheral&, std::optional<runtime::Receiver<HeartRateMeasurement>>&);
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"receiver dropped, next record", true,
       [](SensorWorld&, testing::FakePeripheral&, auto& rx) { rx.reset(); },
       {"HR receiver dropped, stopping stream", "HR notification stream ended"}},
      {"receiver dropped, strap silent", false,
       [](SensorWorld&, testing::FakePeripheral&, auto& rx) { rx.reset(); },
       {"HR receiver dropped, stopping stream", "HR notification stream ended"}},
      {"sensor removed from the map", false,
       [](SensorWorld& w, testing::FakePeripheral& p, auto&) { w.manager.remove_sensor(p.id()); },
       {"HR sensor removed, stopping stream", "HR notification stream ended"}},
      {"link lost", false, [](SensorWorld&, testing::FakePeripheral& p, auto&) { p.drop_connection(); },
       {"HR notification stream ended"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SensorWorld world;
    auto strap = world.add_strap();
    auto rx = world.manager.start_hr_stream();
    world.loop.turn();
    // Captured after the first turn, so the "started" line stays out and each row lists just its
    // ending lines.
    LogCapture log(log::kBleManager);
    c.end(world, *strap, rx);
    if (c.notify_after) strap->notify(uuids::kHeartRateMeasurement, {0x00, 72});
    world.loop.turn();
    EXPECT_EQ(log.texts(), c.lines);
    // The rows that drop the receiver leave the optional empty; the others still hold one end and
    // can see that the task released the sender.
    if (rx) {
      EXPECT_EQ(rx->try_recv().error(), runtime::TryRecv::closed);  // the channel closed with the task
    }
  }
}

TEST(HeartRateStream, ARefusedNotificationStreamEndsTheTaskAtOnce) {
  SensorWorld world;
  auto strap = world.add_strap();
  // Set before the loop turns, because the task asks for notifications only then. The start call
  // itself still returns a receiver.
  strap->fail_next("notifications", "gone");
  LogCapture log(log::kBleManager);
  auto rx = world.manager.start_hr_stream();
  world.loop.turn();
  EXPECT_EQ(log.leveled(), (std::vector<std::string>{"warning: Failed to get HR notification stream: gone"}));
  // The caller learns of the refusal through the closed channel, since the start had already
  // succeeded from its point of view.
  EXPECT_EQ(rx->try_recv().error(), runtime::TryRecv::closed);
}

TEST(PowerStream, StartResetsTheCountersAndNamesSourceAndCharacteristic) {
  struct Case {
    // A device stored without a source is reported as CyclingPower, as the second row shows.
    std::optional<PowerSource> source;
    Uuid target;
    std::string line;
  };
  const Case cases[] = {
      {PowerSource::CyclingPower, uuids::kCyclingPowerMeasurement,
       "power stream started, source CyclingPower, char 00002a63-0000-1000-8000-00805f9b34fb"},
      {std::nullopt, uuids::kCyclingPowerMeasurement,
       "power stream started, source CyclingPower, char 00002a63-0000-1000-8000-00805f9b34fb"},
      {PowerSource::FtmsIndoorBike, uuids::kIndoorBikeData,
       "power stream started, source FtmsIndoorBike, char 00002ad2-0000-1000-8000-00805f9b34fb"},
  };
  for (const auto& c : cases) {
    SensorWorld world;
    world.add_power(c.source, {c.target});
    // Leftovers of an earlier stream, so that a start which failed to reset the counters would
    // show up below.
    world.manager.power_stats->stats = {.last_frame = "01", .notifs_any = 9, .notifs_target = 4};
    auto rx = world.manager.start_power_stream();
    ASSERT_TRUE(rx);
    // The loop has not been turned since the start, so the reset, the subscribed characteristic
    // and the event line must all come from the start call and not from the task.
    EXPECT_EQ(world.manager.power_stats->copy().notifs_any, 0u);
    EXPECT_FALSE(world.manager.power_stats->copy().last_frame);
    EXPECT_TRUE(world.manager.power_stats->copy().stream_started);
    EXPECT_EQ(world.manager.power_stats->copy().subscribed_uuid, c.target);
    EXPECT_EQ(world.event_lines(), std::vector<std::string>{c.line});
  }
}

TEST(PowerStream, WithoutAPowerDeviceNothingStartsOrChanges) {
  SensorWorld world;
  world.add_strap();
  // A heart-rate strap alone is no power device: the start returns nothing and must leave both the
  // counters and the event log untouched.
  EXPECT_FALSE(world.manager.start_power_stream());
  EXPECT_FALSE(world.manager.power_stats->copy().stream_started);
  EXPECT_EQ(world.manager.event_log->size(), 0u);
}

TEST(PowerStream, DerivesCadenceFromCrankDataWhileCountersKeepTheDecodedValues) {
  SensorWorld world;
  // The meter notifies on two characteristics, which lets the test tell the count of all
  // notifications from the count of power frames.
  auto meter = world.add_power(PowerSource::CyclingPower, {uuids::kCyclingPowerMeasurement, kOther});
  auto rx = world.manager.start_power_stream();
  world.loop.turn();
  LogCapture log(log::kBleManager);
  const Uuid cp = uuids::kCyclingPowerMeasurement;
  // (revolutions, event time in 1/1024 s): 10 @ 1.0 s, 11 @ 2.0 s, the same
  // frame again, then both counters wrapping: 65,535 @ 63.5 s, 1 @ 0.5 s.
  meter->notify(cp, {0x20, 0x00, 0xC8, 0x00, 0x0A, 0x00, 0x00, 0x04});
  // Flags 0x0020 announce crank data after the power: 0x00C8 is 200 W, 0x000B is 11 revolutions
  // and 0x0800 is 2048/1024 = 2.0 s. One revolution in one second since the frame before gives 60
  // rpm.
  meter->notify(cp, {0x20, 0x00, 0xC8, 0x00, 0x0B, 0x00, 0x00, 0x08});
  meter->notify(kOther, {0x01});
  meter->notify(cp, {0x20, 0x00, 0xC8, 0x00, 0x0B, 0x00, 0x00, 0x08});
  meter->notify(cp, {0x20, 0x00, 0xC8, 0x00, 0xFF, 0xFF, 0x00, 0xFE});
  // Modulo 65,536 the crank moved 1 - 65,535 = 2 revolutions. The clock wraps every 64 s, so 0.5 -
  // 63.5 becomes 1.0 s and the cadence is 120 rpm.
  meter->notify(cp, {0x20, 0x00, 0xC8, 0x00, 0x01, 0x00, 0x00, 0x02});
  meter->notify(cp, {0x00, 0x00, 0xFF, 0xFF});  // no crank data: -1 W, no cadence
  world.loop.turn();
  std::vector<std::optional<double>> cadences;
  std::vector<std::int16_t> watts;
  for (const auto& m : take_all(*rx)) {
    cadences.push_back(m.cadence_rpm);
    watts.push_back(m.instantaneous_power_w);
  }
  // 65,535 @ 63.5 s after 11 @ 2.0 s is taken as 65,524 revolutions in 61.5 s.
  EXPECT_EQ(cadences, (std::vector<std::optional<double>>{std::nullopt, 60.0, std::nullopt, 65524.0 / 61.5 * 60.0,
                                                          120.0, std::nullopt}));
  // Frames that yield no cadence still deliver their power, and the notification of the other
  // characteristic adds no entry.
  EXPECT_EQ(watts, (std::vector<std::int16_t>{200, 200, 200, 200, 200, -1}));
  const PowerStreamStats stats = world.manager.power_stats->copy();
  // Seven notifications arrived in all; the one from the other characteristic counts here but not
  // among the six target frames.
  EXPECT_EQ(stats.notifs_any, 7u);
  EXPECT_EQ(stats.notifs_target, 6u);
  EXPECT_EQ(stats.last_frame, "00 00 ff ff");
  EXPECT_EQ(stats.last_power_w, -1);
  EXPECT_FALSE(stats.last_cadence_rpm);  // as decoded: a power meter sends none
  EXPECT_EQ(stats.last_parse_ok, true);
  // Entry 0 is the start line. The first frame has no predecessor to compare with, hence the dash
  // for its cadence.
  EXPECT_EQ(world.event_lines().at(1), "frame #1: 200 W, cadence —, [20 00 c8 00 0a 00 00 04]");
  EXPECT_EQ(log.leveled(), std::vector<std::string>{});
}

TEST(PowerStream, LogsTheFirstAndEveryTwentiethFrameAndEveryFailure) {
  SensorWorld world;
  auto trainer = world.add_power(PowerSource::FtmsIndoorBike, {uuids::kIndoorBikeData});
  auto rx = world.manager.start_power_stream();
  world.loop.turn();
  LogCapture log(log::kBleManager);
  // Frame numbers count failed frames too, so the bad frame 7 does not shift the lines logged for
  // 20 and 40.
  for (int frame = 1; frame <= 40; ++frame) {
    if (frame == 7) {
      // With flag bit 0 clear the speed field is present and uses up bytes 2 and 3. The power
      // announced by bit 6 would then start at offset 4, where the frame ends.
      trainer->notify(uuids::kIndoorBikeData, {0x40, 0x00, 0x96, 0x00});  // speed takes the power's bytes
    } else {
      // Flags 0x0045 leave out the speed and announce cadence and power: 0x00B4 is 180 half-turns
      // per minute, so 90 rpm, and 0x0096 is 150 W.
      trainer->notify(uuids::kIndoorBikeData, {0x45, 0x00, 0xB4, 0x00, 0x96, 0x00});
    }
    world.loop.turn();
  }
  EXPECT_EQ(take_all(*rx).size(), 39u);
  const PowerStreamStats stats = world.manager.power_stats->copy();
  EXPECT_EQ(stats.notifs_target, 40u);
  EXPECT_EQ(stats.last_cadence_rpm, 90.0);
  // The error of frame 7 does not stick: a later frame that decodes clears it.
  EXPECT_FALSE(stats.last_parse_error);
  rx.reset();  // noticed at once: the task does not wait for another frame
  world.loop.turn();
  EXPECT_EQ(world.event_lines(),
            (std::vector<std::string>{
                "power stream started, source FtmsIndoorBike, char 00002ad2-0000-1000-8000-00805f9b34fb",
                "frame #1: 150 W, cadence 90 rpm, [45 00 b4 00 96 00]",
                "frame #7 parse error: Indoor Bike Data truncated: need 2 bytes at offset 4, frame is 4 bytes "
                "[40 00 96 00]",
                "frame #20: 150 W, cadence 90 rpm, [45 00 b4 00 96 00]",
                "frame #40: 150 W, cadence 90 rpm, [45 00 b4 00 96 00]",
                "power stream ended after 40 target frame(s)",
            }));
  // Good frames go to the event log alone; the module's log gets the failure and the ending.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "Power parse error: Indoor Bike Data truncated: need 2 bytes at offset 4, frame is 4 bytes",
                             "Power receiver dropped, stopping stream", "Power notification stream ended"}));
}

TEST(PowerStream, AFailedFrameIsKeptInTheCounters) {
  SensorWorld world;
  auto meter = world.add_power(PowerSource::CyclingPower, {uuids::kCyclingPowerMeasurement});
  auto rx = world.manager.start_power_stream();
  world.loop.turn();
  // Flags and power need two bytes each, so three bytes cut the power field in half.
  meter->notify(uuids::kCyclingPowerMeasurement, {0x00, 0x00, 0xC8});
  world.loop.turn();
  const PowerStreamStats stats = world.manager.power_stats->copy();
  EXPECT_EQ(stats.last_parse_ok, false);
  EXPECT_EQ(stats.last_parse_error, "Cycling power data too short: 3 bytes (need at least 4)");
  EXPECT_EQ(stats.last_frame, "00 00 c8");
  // Empty, not closed: the bad frame produced no value but the stream is still running.
  EXPECT_EQ(rx->try_recv().error(), runtime::TryRecv::empty);
}

TEST(PowerStream, TwoStreamsOfOneDeviceCountEachNotificationTwice) {
  SensorWorld world;
  auto meter = world.add_power(PowerSource::CyclingPower, {uuids::kCyclingPowerMeasurement});
  auto forwarder = world.manager.start_power_stream();
  auto preview = world.manager.start_power_stream();
  world.loop.turn();
  meter->notify(uuids::kCyclingPowerMeasurement, {0x00, 0x00, 0xC8, 0x00});
  world.loop.turn();
  EXPECT_EQ(take_all(*forwarder).size(), 1u);
  EXPECT_EQ(take_all(*preview).size(), 1u);
  // Both tasks write to the same counters, so one notification received by two streams is counted
  // as two.
  EXPECT_EQ(world.manager.power_stats->copy().notifs_target, 2u);
  EXPECT_EQ(world.event_lines().size(), 4u);  // two starts, each stream's frame #1
}

TEST(PowerStream, ARefusedNotificationStreamIsLoggedWithoutAnEndLine) {
  SensorWorld world;
  auto meter = world.add_power(PowerSource::CyclingPower, {uuids::kCyclingPowerMeasurement});
  meter->fail_next("notifications", "gone");
  LogCapture log(log::kBleManager);
  auto rx = world.manager.start_power_stream();
  world.loop.turn();
  EXPECT_EQ(log.leveled(), (std::vector<std::string>{"warning: Failed to get power notification stream: gone"}));
  EXPECT_EQ(world.event_lines().back(), "power stream: failed to open notifications: gone");
  // The start line is written before the notifications are opened, so it is there even though they
  // were refused; the failure line is the second and last.
  EXPECT_EQ(world.event_lines().size(), 2u);
  EXPECT_EQ(rx->try_recv().error(), runtime::TryRecv::closed);
}

TEST(CrankCadence, WrapsBothCountersAndGivesNoCadenceWhenEitherStands) {
  struct Step {
    std::uint16_t revolutions;
    double event_s;
    std::optional<double> rpm;
  };
  // The rows form one sequence: each is measured against the row before it, so reordering them
  // changes the expected figures.
  const Step steps[] = {
      {10, 1.0, std::nullopt},                 // the first crank frame
      {11, 2.0, 60.0},                         //
      {11, 2.0, std::nullopt},                 // the same frame again
      {65535, 63.5, 65524.0 / 61.5 * 60.0},    // far ahead, still a figure
      {1, 0.5, 120.0},                         // both counters wrapped
      {1, 1.5, std::nullopt},                  // time moved, the crank did not
      {3, 1.5, std::nullopt},                  // revolutions moved, the time did not
  };
  // One instance serves all rows because it carries the previous crank frame from one call to the
  // next.
  CrankCadence cadence;
  for (const auto& s : steps) {
    CyclingPowerMeasurement m{.crank_revolutions = s.revolutions, .last_crank_event_s = s.event_s};
    cadence.apply(m);
    // Stops here on a mismatch, so the dereference below never meets an empty cadence.
    ASSERT_EQ(m.cadence_rpm.has_value(), s.rpm.has_value()) << s.revolutions << " @ " << s.event_s;
    if (s.rpm) {
      EXPECT_DOUBLE_EQ(*m.cadence_rpm, *s.rpm);
    }
  }
  // A record without crank data keeps its cadence and the previous frame stays.
  CyclingPowerMeasurement without{.cadence_rpm = 85.0};
  cadence.apply(without);
  EXPECT_EQ(without.cadence_rpm, 85.0);
  // The last row gave no cadence but was still remembered, and the record without crank data did
  // not overwrite it.
  EXPECT_EQ(cadence.previous_revolutions(), 3);
  EXPECT_EQ(cadence.previous_event_s(), 1.5);
}

}  // namespace
}  // namespace ventalora::ble
