// The trainer commands and the power meter's calibration through the
// dispatcher, against a scripted trainer set up in the manager's slot.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/support/trainer_in_slot.h"
#include "ble/sensors/power_meter_calibration.h"
#include "ble/support/fake_sensors.h"

namespace ventalora::test {
namespace {

using ventalora::testing::FakeTrainer;
using ventalora::testing::Writes;

// The commands run against a scripted trainer, and the tests compare the bytes it received with
// the lines left in the event log. Most tests put the trainer straight into the manager's slot,
// while the last one connects and disconnects it through the commands. Waits for an answer run on
// a test clock, so silence is tested by advancing that clock. The bytes below are the request
// expected whenever free ride is set.
const std::vector<std::uint8_t> kFlatRoad = {0x11, 0x00, 0x00, 0x00, 0x00, 0x28, 0x33};

using TrainerCommands = TrainerInSlot;

TEST_F(TrainerCommands, WithoutATrainerOnlyTheTargetPowerIsAnError) {
  const Answer target = call("set_trainer_target_power", R"({"watts":150})");
  EXPECT_FALSE(target.ok);
  EXPECT_EQ(target.text, "No FTMS smart trainer connected");
  // Free ride and stop have nothing to do without a trainer and succeed, so they can be called at
  // any time.
  EXPECT_TRUE(ok("set_trainer_free_ride").is_null());
  EXPECT_TRUE(ok("stop_trainer_control").is_null());
  EXPECT_TRUE(event_lines().empty());
}

TEST_F(TrainerCommands, EachCommandReachesTheTrainerAndTheTargetsAreLogged) {
  attach();
  EXPECT_TRUE(ok("set_trainer_target_power", R"({"watts":3000})").is_null());
  EXPECT_TRUE(ok("set_trainer_free_ride").is_null());
  EXPECT_TRUE(ok("stop_trainer_control").is_null());
  EXPECT_TRUE(ok("stop_trainer_control").is_null());
  EXPECT_TRUE(ok("set_trainer_target_power", R"({"watts":200})").is_null());
  // Powers are sent low byte first: 3000 W is limited to 2500, which is 0x09C4 and goes out as C4
  // 09. A target set after a stop is preceded by 0x07, which starts the trainer again.
  EXPECT_EQ(writes(), (Writes{{0x05, 0xC4, 0x09}, kFlatRoad, {0x08, 0x01}, {0x08, 0x01}, {0x07}, {0x05, 0xC8, 0x00}}));
  const auto lines = event_lines();
  // The log keeps the power asked for, 3000 W, not the limited one. The two stops lie between the
  // last two lines and leave none of their own.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"ERG set_target_power(3000 W) = ok", "free-ride set_simulation(0%) = ok",
                                      "ERG set_target_power(200 W) = ok"}));
}

TEST_F(TrainerCommands, TargetsAreClampedARefusalFailsAndSilenceDoesNot) {
  // The range is read low byte first: 0x0019 is 25, 0x07D0 is 2000, and the step is 1.
  attach({.power_range = std::vector<std::uint8_t>{0x19, 0x00, 0xD0, 0x07, 0x01, 0x00}});  // 25–2000 W
  // These are the results of the next three power requests: success twice, then 0x04, which is
  // reported as OperationFailed.
  trainer->answer(0x05, {0x01, 0x01, 0x04});
  // A ramp's peak, its cool-down below the trainer's minimum, then a refusal.
  EXPECT_TRUE(ok("set_trainer_target_power", R"({"watts":300})").is_null());
  EXPECT_TRUE(ok("set_trainer_target_power", R"({"watts":20})").is_null());
  Answer a = call("set_trainer_target_power", R"({"watts":200})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "FTMS op 0x05 rejected by trainer: OperationFailed");
  // A trainer that stops answering: each command waits once, then succeeds.
  trainer->answer_others(std::nullopt);
  // The target of 0 W is raised to the minimum of 25 W, so it is written as 19 00 like the 20 W
  // before it.
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"set_trainer_target_power", R"({"watts":0})"},
           {"set_trainer_free_ride", "{}"},
           {"stop_trainer_control", "{}"}}) {
    SCOPED_TRACE(name);
    // The call blocks until its wait for an answer ends, so the helper has to let one wait on the
    // test clock run out.
    a = call_through_waits(name, args, 1);
    EXPECT_TRUE(a.ok) << a.text;
  }

  EXPECT_EQ(writes(), (Writes{{0x05, 0x2C, 0x01},
                              {0x05, 0x19, 0x00},
                              {0x05, 0xC8, 0x00},
                              {0x05, 0x19, 0x00},
                              kFlatRoad,
                              {0x08, 0x01}}));
  const auto lines = event_lines();
  // The refused target is logged with its error, and the unanswered ones as ok, which matches what
  // the commands returned.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{
                "ERG set_target_power(300 W) = ok",
                "ERG set_target_power(20 W) = ok",
                "ERG set_target_power(200 W) = ERR: FTMS op 0x05 rejected by trainer: OperationFailed",
                "ERG set_target_power(0 W) = ok",
                "free-ride set_simulation(0%) = ok",
            }));
  // A failure leaves the trainer in the slot.
  auto manager = ctx.state->ble_manager->lock_blocking();
  EXPECT_TRUE(manager->trainer() != nullptr);
}

TEST_F(TrainerCommands, TheDispatcherRefusesAPowerThatIsNoSixteenBitInteger) {
  attach();
  // The first value is not whole, and the others lie just outside or well beyond the range of
  // -32768 to 32767.
  for (const char* args : {R"({"watts":2.5})", R"({"watts":40000})", R"({"watts":-32769})"}) {
    SCOPED_TRACE(args);
    const Answer a = call("set_trainer_target_power", args);
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.text.starts_with("invalid args `watts` for command `set_trainer_target_power`: ")) << a.text;
  }
  // A trainer is attached, so the empty list shows that the arguments were refused before anything
  // was sent.
  EXPECT_TRUE(writes().empty());
}

TEST_F(TrainerCommands, CalibratingThePowerMeterSendsTheRequestAndLetsGoOfTheManager) {
  const Answer none = call("calibrate_power_meter");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.text, "No power meter connected");

  // A trainer that also offers a Cycling Power Control Point, silent at first.
  attach({.cycling_power_control_point = true});
  // The command answers once the request is sent. The meter is still silent here, so its result
  // can only follow in the event log.
  EXPECT_EQ(ok("calibrate_power_meter"), "Calibration request sent. Keep cranks still for 5 seconds.");
  EXPECT_EQ(trainer->writes_to(ble::uuids::kCyclingPowerControlPoint), Writes{{0x0C}});
  // The manager is free while the meter's answer is still awaited.
  EXPECT_TRUE(ok("set_trainer_target_power", R"({"watts":150})").is_null());
  // The clock may move only after the wait for the meter has begun, or that wait would start from
  // the later time and not run out.
  ASSERT_TRUE(clock->wait_for_sleepers(1));
  clock->advance(ble::kCalibrationAnswerWait);
  ASSERT_TRUE(wait_for_event_line("zero-offset calibration: no answer from the power meter"));

  // A meter that answers: the answer reaches the event log, not the command.
  trainer->peripheral->on_write(ble::uuids::kCyclingPowerControlPoint,
                                [](ventalora::testing::FakePeripheral& p, std::span<const std::uint8_t>) {
                                  // The reply names the request 0x0C, reports success with 0x01
                                  // and carries the offset low byte first: 0C 00 is 12.
                                  p.notify(ble::uuids::kCyclingPowerControlPoint, {0x20, 0x0C, 0x01, 0x0C, 0x00});
                                });
  EXPECT_EQ(ok("calibrate_power_meter"), "Calibration request sent. Keep cranks still for 5 seconds.");
  EXPECT_TRUE(wait_for_event_line("zero-offset calibration = ok (offset 12)"));
}

}  // namespace
}  // namespace ventalora::test

namespace ventalora::test {
namespace {

using TrainerConnect = LiveApp;

TEST_F(TrainerConnect, AConnectedTrainerTakesTargetsUntilItIsDisconnected) {
  auto hci0 = central->add_adapter("hci0");
  auto trainer = ventalora::testing::add_fake_trainer(*hci0, "AA:BB:CC:00:00:30", "Trainer");
  const Answer connected =
      call("connect_device", R"({"deviceId":"AA:BB:CC:00:00:30","deviceType":"CyclingPower"})");
  ASSERT_TRUE(connected.ok) << connected.text;
  // The answer is a JSON string that itself holds JSON text, so it is parsed twice.
  EXPECT_EQ(nlohmann::json::parse(nlohmann::json::parse(connected.text).get<std::string>())["hasFtms"], true);
  EXPECT_TRUE(ok("set_trainer_target_power", R"({"watts":150})").is_null());
  Writes written;
  for (const auto& c : trainer->calls()) {
    // Only writes to the trainer's control point count, and only the last is checked, because
    // connecting may write there as well.
    if (c.op == "write" && c.characteristic == ble::uuids::kFitnessMachineControlPoint) written.push_back(c.bytes);
  }
  // 150 W is 0x0096, sent as 96 00.
  EXPECT_EQ(written.back(), (std::vector<std::uint8_t>{0x05, 0x96, 0x00}));

  ASSERT_TRUE(call("disconnect_device", R"({"deviceId":"AA:BB:CC:00:00:30"})").ok);
  // Disconnecting empties the slot, so the same target now fails as if no trainer had ever been
  // connected.
  const Answer after = call("set_trainer_target_power", R"({"watts":150})");
  EXPECT_FALSE(after.ok);
  EXPECT_EQ(after.text, "No FTMS smart trainer connected");
}

}  // namespace
}  // namespace ventalora::test
