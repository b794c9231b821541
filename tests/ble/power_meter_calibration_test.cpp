// The zero-offset calibration against scripted power meters: listening
// before the request, the meter's own answer, and its silence on the clock.
#include "ble/power_meter_calibration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ble/cycling_power_control.h"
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
  // By default the device is a pure power meter: it has the Control Point and no Fitness Machine
  // service. Tests about trainers pass other options.
  explicit MeterWorld(std::optional<std::vector<std::uint8_t>> answer,
                      FakeTrainer::Options options = {.cycling_power_control_point = true, .fitness_machine = false})
      : TrainerWorld(options) {
    // The entry is built by hand in place of a real connection. Calibration finds the meter
    // through its device type and talks to the peripheral stored here; the null shows that no
    // stream is needed.
    manager.sensors[fake.peripheral->id()] = {
        DeviceInfo{.id = fake.peripheral->id(), .name = "Crank", .device_type = DeviceType::CyclingPower}, nullptr,
        fake.peripheral, PowerSource::CyclingPower};
    // The answer is captured by value because the handler outlives the constructor's argument.
    // Each write first triggers a measurement and a reply to request 0x01, so every answer has to
    // be picked out from behind two notifications that do not belong to it.
    fake.peripheral->on_write(uuids::kCyclingPowerControlPoint,
                              [answer](testing::FakePeripheral& p, std::span<const std::uint8_t>) {
                                p.notify(uuids::kCyclingPowerMeasurement, {0x00, 0x00, 0x64, 0x00});
                                p.notify(uuids::kCyclingPowerControlPoint, {0x20, 0x01, 0x01});  // another request's
                                if (answer) p.notify(uuids::kCyclingPowerControlPoint, *answer);
                              });
  }

  Writes calibration_writes() const { return fake.writes_to(uuids::kCyclingPowerControlPoint); }
};

TEST(PowerMeterCalibration, ReportsTheMetersAnswer) {
  struct Case {
    std::vector<std::uint8_t> answer;
    std::optional<std::string> success;
    std::string error;
  };
  // An answer is 0x20, the request 0x0C it belongs to, a result code and, on success, an optional
  // signed 16-bit offset with the low byte first. E8 FF is 0xFFE8, which is -24; 39 05 is 0x0539,
  // which is 1337. Result 0x01 is success, and a code without a known name, such as 0x09, is shown
  // as a number.
  const Case cases[] = {
      {{0x20, 0x0C, 0x01, 0xE8, 0xFF}, "Zero-offset calibration done: the power meter reports an offset of -24.", ""},
      {{0x20, 0x0C, 0x01, 0x39, 0x05}, "Zero-offset calibration done: the power meter reports an offset of 1337.", ""},
      {{0x20, 0x0C, 0x01}, "Zero-offset calibration done (the power meter reported no offset value).", ""},
      {{0x20, 0x0C, 0x04}, std::nullopt, "The power meter refused the zero-offset calibration: Operation Failed"},
      {{0x20, 0x0C, 0x02}, std::nullopt, "The power meter refused the zero-offset calibration: Op Code not supported"},
      {{0x20, 0x0C, 0x09}, std::nullopt, "The power meter refused the zero-offset calibration: response value 0x09"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    MeterWorld world(c.answer);
    LogCapture log(log::kBleManager);
    const auto calibrated = world.run(zero_offset_calibration(world.manager));
    if (c.success) {
      ASSERT_TRUE(calibrated) << calibrated.error();
      EXPECT_EQ(*calibrated, *c.success);
      // The text returned to the caller is also logged, as info on success and as a warning on
      // failure.
      EXPECT_EQ(log.leveled().back(), "info: Power meter calibration: " + *c.success);
    } else {
      ASSERT_FALSE(calibrated);
      EXPECT_EQ(calibrated.error(), c.error);
      EXPECT_EQ(log.leveled().back(), "warning: Power meter calibration failed: " + c.error);
    }
    // Exactly one request goes out, a single byte, whatever the meter answers.
    EXPECT_EQ(world.calibration_writes(), Writes{{0x0C}});
    // Subscribed and listening before the request went out.
    std::vector<std::string> ops;
    for (const auto& call : world.fake.peripheral->calls()) ops.push_back(call.op);
    // Only the last three operations count, since connecting and discovery come before them. The
    // order is essential: the fake answers from its write handler, so a stream opened after the
    // write could miss the answer.
    EXPECT_EQ(std::vector<std::string>(ops.end() - 3, ops.end()),
              (std::vector<std::string>{"subscribe", "notifications", "write"}));
    EXPECT_EQ(log.texts().at(0), "Sending zero-offset calibration to power meter...");
    EXPECT_EQ(log.texts().at(1), "Power meter calibration request sent");
  }
}

TEST(PowerMeterCalibration, ASilentMeterFailsAfterThirtySeconds) {
  // The silent meter still sends the measurement and the foreign reply, so neither may be taken
  // for the answer or end the wait.
  MeterWorld world(std::nullopt);
  // Started but not awaited, so the test can move the clock while the calibration is still
  // waiting.
  auto done = world.loop.start(zero_offset_calibration(world.manager));
  // One millisecond short of the 30,000 ms limit the calibration must still be pending; the step
  // after it reaches the limit exactly.
  world.clock->advance(milliseconds(29'999));
  // Moving the clock only makes the timer due; the loop has to turn for the coroutine to act on
  // it.
  world.loop.turn();
  EXPECT_FALSE(runtime::testing::finished(done));
  world.clock->advance(milliseconds(1));
  world.loop.turn();
  ASSERT_TRUE(runtime::testing::finished(done));
  EXPECT_EQ(done.get().error(), "The power meter did not answer the zero-offset calibration within 30 s.");
}

TEST(PowerMeterCalibration, AMeterLostBeforeItAnswers) {
  MeterWorld world(std::nullopt);
  auto done = world.loop.start(zero_offset_calibration(world.manager));
  // The clock stands still in this test, so the error can come only from the ended notification
  // stream and not from the timeout.
  world.fake.peripheral->drop_connection();
  world.loop.turn();
  ASSERT_TRUE(runtime::testing::finished(done));
  EXPECT_EQ(done.get().error(), "The power meter's connection ended before it answered the zero-offset calibration.");
}

TEST(PowerMeterCalibration, AControlPointThatCannotIndicateOnlyGetsTheRequest) {
  MeterWorld world(std::nullopt);
  // The same meter, its Control Point rediscovered as write-only.
  auto p = std::make_shared<testing::FakePeripheral>("AA:BB:CC:DD:EE:30");
  // The Control Point now has just the write property, so there is no way to receive an answer
  // through it.
  p->add_characteristic(uuids::kCyclingPowerService, uuids::kCyclingPowerMeasurement, props::kNotify)
      .add_characteristic(uuids::kCyclingPowerService, uuids::kCyclingPowerControlPoint, props::kWrite);
  // The new peripheral has to be put in two places: in the fake, which connects it and reports its
  // writes, and in the manager's entry below, which still points at the old one.
  world.fake.peripheral = p;
  world.fake.connect();
  world.manager.sensors.begin()->second.peripheral = p;
  const auto calibrated = world.run(zero_offset_calibration(world.manager));
  ASSERT_TRUE(calibrated) << calibrated.error();
  // Success here means only that the request was sent. The call returns without the clock being
  // moved, so it does not wait for an answer, and the text asks the rider to wait instead.
  EXPECT_EQ(*calibrated, "Calibration request sent. Keep cranks still for 5 seconds.");
  EXPECT_EQ(world.calibration_writes(), Writes{{0x0C}});
  // No stream is opened when nothing could arrive on it.
  for (const auto& call : p->calls()) EXPECT_NE(call.op, "notifications");
}

TEST(PowerMeterCalibration, FailuresBeforeTheAnswer) {
  struct Case {
    const char* what;
    std::string fail_op;
    std::string error;
    bool written;
  };
  // The three steps fail in the order in which they run. The flag tells whether the write was
  // attempted, not whether it succeeded.
  const Case cases[] = {
      {"subscribe", "subscribe", "Failed to enable Cycling Power Control Point indications: Refused", false},
      {"listen", "notifications", "Failed to listen for the power meter's answer: Refused", false},
      {"write", "write", "Calibration write failed: Refused", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // This meter would answer with success, so each error can stem only from the failure set up in
    // the next line.
    MeterWorld world(std::vector<std::uint8_t>{0x20, 0x0C, 0x01});
    world.fake.peripheral->fail_next(c.fail_op, "Refused");
    const auto calibrated = world.run(zero_offset_calibration(world.manager));
    ASSERT_FALSE(calibrated);
    EXPECT_EQ(calibrated.error(), c.error);
    // The failed operation is the last one recorded, which means that nothing is sent or retried
    // after it.
    EXPECT_EQ(world.fake.peripheral->calls().back().op, c.written ? "write" : c.fail_op);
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
    // The entry is marked as a power device, so the search finds it; the calibration then ends
    // because the Control Point is missing, and the text tells the user where to go instead.
    EXPECT_EQ(world.run(zero_offset_calibration(world.manager)).error(),
              "This device has no Cycling Power Control Point (0x2A66) and cannot be zero-offset calibrated. "
              "FTMS-only trainers are calibrated by a spindown in the manufacturer's own app.");
    EXPECT_TRUE(world.calibration_writes().empty());
  }
  {
    // A heart-rate strap is never taken for a power meter.
    MeterWorld world(std::vector<std::uint8_t>{0x20, 0x0C, 0x01});
    // Only the type is changed; the Control Point is still there and would answer. The choice
    // therefore rests on the device type and not on what the peripheral offers.
    world.manager.sensors.begin()->second.info.device_type = DeviceType::HeartRate;
    EXPECT_EQ(world.run(zero_offset_calibration(world.manager)).error(), "No power meter connected");
  }
  {
    // A trainer that offers both services is calibrated like a power meter.
    MeterWorld world(std::vector<std::uint8_t>{0x20, 0x0C, 0x01, 0x05, 0x00},
                     FakeTrainer::Options{.cycling_power_control_point = true});
    // The offset bytes 05 00 are 0x0005, low byte first, which gives 5.
    EXPECT_EQ(world.run(zero_offset_calibration(world.manager)),
              "Zero-offset calibration done: the power meter reports an offset of 5.");
  }
}

}  // namespace
}  // namespace ventalora::ble
