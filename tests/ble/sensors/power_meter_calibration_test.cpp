// The zero-offset calibration against scripted power meters: the request
// with indications enabled before it, the command's answer without waiting
// for the meter, and the meter's own answer (or silence, on the clock) in the
// event log afterwards.
#include "ble/sensors/power_meter_calibration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ble/sensors/cycling_power_control.h"
#include "ble/support/trainer_world.h"
#include "log/log.h"
#include "support/log_capture.h"

namespace ventalora::ble {
namespace {

using std::chrono::milliseconds;
using testing::FakeTrainer;
using testing::LogCapture;
using testing::TrainerWorld;
using testing::Writes;

// A power meter (Cycling Power service with its Control Point) in the
// manager's sensor map, answering the calibration with `answer` (none:
// silence).
struct MeterWorld : TrainerWorld {
  // By default the fake is a plain power meter without the Fitness Machine service. The base class
  // builds the fake and the manager first; the sensor placed here shares that same peripheral, so
  // its recorded calls are the ones the calibration makes.
  explicit MeterWorld(std::optional<std::vector<std::uint8_t>> answer,
                      FakeTrainer::Options options = {.cycling_power_control_point = true, .fitness_machine = false})
      : TrainerWorld(options) {
    manager.place_sensor({
        DeviceInfo{.id = fake.peripheral->id(), .name = "Crank", .device_type = DeviceType::CyclingPower}, nullptr,
        fake.peripheral, PowerSource::CyclingPower});
    // Runs inside each write to the Control Point, so the answer arrives before the write returns.
    // The answer is captured by copy because the handler outlives the constructor's argument.
    fake.peripheral->on_write(uuids::kCyclingPowerControlPoint,
                              [answer](testing::FakePeripheral& p, std::span<const std::uint8_t>) {
                                // A 100 W measurement comes first, on another characteristic.
                                // Neither this nor the next frame may be taken for the
                                // calibration's answer.
                                p.notify(uuids::kCyclingPowerMeasurement, {0x00, 0x00, 0x64, 0x00});
                                p.notify(uuids::kCyclingPowerControlPoint, {0x20, 0x01, 0x01});  // another request's
                                if (answer) p.notify(uuids::kCyclingPowerControlPoint, *answer);
                              });
  }

  Writes calibration_writes() const { return fake.writes_to(uuids::kCyclingPowerControlPoint); }

  std::vector<std::string> ops() const {
    std::vector<std::string> out;
    for (const auto& call : fake.peripheral->calls()) out.push_back(call.op);
    return out;
  }
};

const std::string kSent = "Calibration request sent. Keep cranks still for 5 seconds.";

TEST(PowerMeterCalibration, SendsTheRequestAndNotesTheMetersAnswerInTheEventLog) {
  struct Case {
    std::vector<std::uint8_t> answer;
    std::string event;
  };
  // An answer is 0x20, the request it belongs to (0x0C), a result code and, if the meter sends
  // one, a signed little-endian offset. E8 FF is 0xFFE8, so -24; 39 05 is 0x0539, so 1337. Without
  // the two offset bytes a success is noted without an offset, and a result code that has no name
  // is shown as its number.
  const Case cases[] = {
      {{0x20, 0x0C, 0x01, 0xE8, 0xFF}, "zero-offset calibration = ok (offset -24)"},
      {{0x20, 0x0C, 0x01, 0x39, 0x05}, "zero-offset calibration = ok (offset 1337)"},
      {{0x20, 0x0C, 0x01}, "zero-offset calibration = ok"},
      {{0x20, 0x0C, 0x04}, "zero-offset calibration = ERR: Operation Failed"},
      {{0x20, 0x0C, 0x02}, "zero-offset calibration = ERR: Op Code not supported"},
      {{0x20, 0x0C, 0x09}, "zero-offset calibration = ERR: response value 0x09"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    MeterWorld world(c.answer);
    // Capturing starts once the world is built, so the exact list of lines below holds only what
    // the calibration logs.
    LogCapture log(log::kBleManager);
    const auto calibrated = world.run(zero_offset_calibration(world.manager));
    ASSERT_TRUE(calibrated) << calibrated.error();
    EXPECT_EQ(*calibrated, kSent);  // whatever the meter answered
    EXPECT_EQ(world.calibration_writes(), Writes{{0x0C}});
    // Indications enabled and the answer's stream open before the request.
    const auto ops = world.ops();
    // Only the last three calls matter; those before them belong to the setup. The order is
    // essential, since the fake answers during the write and an answer sent before the stream is
    // open would reach nobody.
    EXPECT_EQ(std::vector<std::string>(ops.end() - 3, ops.end()),
              (std::vector<std::string>{"subscribe", "notifications", "write"}));
    EXPECT_EQ(log.leveled(), (std::vector<std::string>{"info: Sending zero-offset calibration to power meter...",
                                                        "info: Power meter calibration request sent"}));
    // Exactly one line: the two unrelated frames leave no trace.
    EXPECT_EQ(world.event_lines(), std::vector<std::string>{c.event});
  }
}

TEST(PowerMeterCalibration, TheCommandDoesNotWaitForASilentMeter) {
  for (const bool link_lost : {false, true}) {
    SCOPED_TRACE(link_lost ? "the link is lost" : "the meter stays silent");
    MeterWorld world(std::nullopt);
    // Started without moving the clock, so a command that waited for the meter would not be
    // finished at the next check.
    auto done = world.loop.start(zero_offset_calibration(world.manager));
    ASSERT_TRUE(runtime::testing::finished(done));
    EXPECT_EQ(done.get(), kSent);
    EXPECT_TRUE(world.event_lines().empty());
    if (link_lost) {
      // A lost link ends the background wait at once, without the clock moving.
      world.fake.peripheral->drop_connection();
    } else {
      // Together the two steps pin the limit at exactly 30 s: nothing is noted at 29,999 ms, and
      // the line appears one millisecond later. The turn in between gives a wait that ended too
      // early the chance to show itself.
      world.clock->advance(milliseconds(29'999));
      world.loop.turn();
      EXPECT_TRUE(world.event_lines().empty());
      world.clock->advance(milliseconds(1));
    }
    world.loop.turn();
    EXPECT_EQ(world.event_lines(), std::vector<std::string>{"zero-offset calibration: no answer from the power meter"});
    // The wait leaves no timer behind, which matters most for the lost link, where the 30 s have
    // not passed.
    EXPECT_EQ(world.clock->sleepers(), 0u);
  }
}

TEST(PowerMeterCalibration, AControlPointThatCannotIndicateOnlyGetsTheRequest) {
  MeterWorld world(std::nullopt);
  // The same meter, its Control Point rediscovered as write-only.
  auto p = std::make_shared<testing::FakePeripheral>("AA:BB:CC:DD:EE:30");
  p->add_characteristic(uuids::kCyclingPowerService, uuids::kCyclingPowerMeasurement, props::kNotify)
      .add_characteristic(uuids::kCyclingPowerService, uuids::kCyclingPowerControlPoint, props::kWrite);
  // calibration_writes() reads from fake.peripheral, so it has to be swapped as well as the one in
  // the sensor map. The answering script stays on the old peripheral.
  world.fake.peripheral = p;
  world.fake.connect();
  // A copy of the entry with its device info kept, so only the peripheral changes when it is
  // placed again.
  ble::ConnectedSensor meter = world.manager.sensors().begin()->second;
  meter.peripheral = p;
  world.manager.place_sensor(std::move(meter));
  const auto calibrated = world.run(zero_offset_calibration(world.manager));
  ASSERT_TRUE(calibrated) << calibrated.error();
  EXPECT_EQ(*calibrated, kSent);
  EXPECT_EQ(world.calibration_writes(), Writes{{0x0C}});
  // Without indications there is no answer to listen for, so no stream is opened and the request
  // alone is sent.
  for (const auto& call : p->calls()) EXPECT_NE(call.op, "notifications");
  EXPECT_TRUE(world.event_lines().empty());
}

TEST(PowerMeterCalibration, OnlyAFailedWriteFailsTheCommand) {
  struct Case {
    const char* fail_op;
    std::optional<std::string> error;  // none: the request goes out and the command succeeds
    std::vector<std::string> warnings;
  };
  // A failure while preparing to listen only costs the meter's answer: a failed subscribe is
  // logged as a warning, a failed stream is not, and the request goes out in both cases. Only the
  // write decides the command's result.
  const Case cases[] = {
      {"subscribe", std::nullopt, {"Failed to enable Cycling Power Control Point indications: Refused"}},
      {"notifications", std::nullopt, {}},
      {"write", "Calibration write failed: Refused", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail_op);
    // This meter would answer with success, so an empty event log below is not due to a silent
    // meter.
    MeterWorld world(std::vector<std::uint8_t>{0x20, 0x0C, 0x01});
    // Armed after the setup, so it hits the calibration's own call.
    world.fake.peripheral->fail_next(c.fail_op, "Refused");
    LogCapture log(log::kBleManager);
    const auto calibrated = world.run(zero_offset_calibration(world.manager));
    EXPECT_EQ(calibrated.has_value(), !c.error);
    if (c.error) {
      EXPECT_EQ(calibrated.error(), *c.error);
    } else {
      EXPECT_EQ(*calibrated, kSent);
    }
    // Holds for the failed write too, since the fake records a call even when it fails; nothing is
    // sent to the meter after it.
    EXPECT_EQ(world.fake.peripheral->calls().back().op, "write");
    std::vector<std::string> warnings;
    for (const auto& line : log.lines()) {
      if (line.level == spdlog::level::warn) warnings.push_back(line.text);
    }
    EXPECT_EQ(warnings, c.warnings);
    // Nothing listened for the answer, or no request went out: nothing to note.
    EXPECT_TRUE(world.event_lines().empty());
  }
}

TEST(PowerMeterCalibration, OnlyABluetoothPowerDeviceWithAControlPoint) {
  {
    TrainerWorld world;  // nothing in the sensor map
    EXPECT_EQ(world.run(zero_offset_calibration(world.manager)).error(), "No power meter connected");
  }
  {
    // A trainer that reports power only through Indoor Bike Data.
    MeterWorld world(std::nullopt, FakeTrainer::Options{});
    // MeterWorld still places this device as a power sensor, so the lookup succeeds and the
    // refusal comes from the missing Control Point, before anything is written.
    EXPECT_EQ(world.run(zero_offset_calibration(world.manager)).error(),
              "This device has no Cycling Power Control Point (0x2A66) and cannot be zero-offset calibrated. "
              "FTMS-only trainers are calibrated by a spindown in the manufacturer's own app.");
    EXPECT_TRUE(world.calibration_writes().empty());
  }
  {
    // A heart-rate strap is never taken for a power meter.
    MeterWorld world(std::vector<std::uint8_t>{0x20, 0x0C, 0x01});
    // Only the type changes. The peripheral still has a Control Point that would answer, so the
    // refusal rests on the device type alone.
    ble::ConnectedSensor strap = world.manager.sensors().begin()->second;
    strap.info.device_type = DeviceType::HeartRate;
    world.manager.place_sensor(std::move(strap));
    EXPECT_EQ(world.run(zero_offset_calibration(world.manager)).error(), "No power meter connected");
  }
  {
    // A trainer that offers both services is calibrated like a power meter.
    MeterWorld world(std::vector<std::uint8_t>{0x20, 0x0C, 0x01, 0x05, 0x00},
                     FakeTrainer::Options{.cycling_power_control_point = true});
    // Comparing the result directly with the text also fails if it holds an error.
    EXPECT_EQ(world.run(zero_offset_calibration(world.manager)), kSent);
    EXPECT_EQ(world.calibration_writes(), Writes{{0x0C}});
    EXPECT_EQ(world.event_lines(), std::vector<std::string>{"zero-offset calibration = ok (offset 5)"});
  }
}

}  // namespace
}  // namespace ventalora::ble
