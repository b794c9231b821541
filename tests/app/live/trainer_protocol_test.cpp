// A protocol's trainer targets end to end without a window: the commands the
// interface's live session sends (ui/src/live/trainer.ts: the stage's power,
// free ride for a stage without one, Stop at the end) go through the
// dispatcher to a scripted trainer that streams its power meanwhile.
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/support/trainer_in_slot.h"

namespace ventalora::test {
namespace {

using ventalora::testing::Writes;

struct Stage {
  const char* name;
  std::optional<int> target_watts;
};

struct Command {
  std::string name;
  std::string args;
};

// What the live session sends when a stage begins.
Command stage_command(const Stage& stage) {
  if (!stage.target_watts) return {"set_trainer_free_ride", "{}"};
  return {"set_trainer_target_power", fmt::format(R"({{"watts":{}}})", *stage.target_watts)};
}

// The preview and the recording start with the first stage, every later
// stage sends its own command, and the end of the session releases the
// trainer.
std::vector<Command> session_commands(const std::vector<Stage>& stages) {
  std::vector<Command> out{stage_command(stages.front()), stage_command(stages.front())};
  for (std::size_t i = 1; i < stages.size(); ++i) out.push_back(stage_command(stages[i]));
  out.push_back({"stop_trainer_control", "{}"});
  return out;
}

using TrainerProtocol = TrainerInSlot;

TEST_F(TrainerProtocol, EveryStageReachesTheTrainerWithinItsRangeAndARefusedOneDoesNotStopTheRest) {
  // A trainer of 25 to 1000 W that sends a power reading of 180 W with every
  // answer and refuses the fourth target power it is sent. The rest stage
  // goes out as its minimum and the sprint as its maximum.
  attach({.power_range = std::vector<std::uint8_t>{0x19, 0x00, 0xE8, 0x03, 0x01, 0x00},
          .bike_data_before_answer = {0x41, 0x00, 0xB4, 0x00}});
  trainer->answer(0x05, {0x01, 0x01, 0x01, 0x04});
  std::optional<runtime::Receiver<ble::CyclingPowerMeasurement>> power;
  const std::size_t streams = trainer->peripheral->open_streams();
  {
    auto manager = ctx.state->ble_manager->lock_blocking();
    power = manager->start_power_stream();
  }
  ASSERT_TRUE(power);
  // The stream task listens before the first command goes out.
  for (int i = 0; i < 10'000 && trainer->peripheral->open_streams() == streams; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(trainer->peripheral->open_streams(), streams + 1);

  const std::vector<Stage> stages = {
      {"Rest baseline", 0}, {"Warm-up", 100}, {"Free spin", std::nullopt},
      {"Sprint", 1200},     {"Threshold", 300}, {"Cool-down", 50},
  };
  std::vector<bool> answered;
  for (const Command& c : session_commands(stages)) answered.push_back(call(c.name, c.args).ok);

  EXPECT_EQ(answered, (std::vector<bool>{true, true, true, true, false, true, true, true}));
  EXPECT_EQ(writes(), (Writes{{0x05, 0x19, 0x00},
                              {0x05, 0x19, 0x00},
                              {0x05, 0x64, 0x00},
                              {0x11, 0x00, 0x00, 0x00, 0x00, 0x28, 0x33},
                              {0x05, 0xE8, 0x03},
                              {0x05, 0x2C, 0x01},
                              {0x05, 0x32, 0x00},
                              {0x08, 0x01}}));
  const auto lines = event_lines();
  std::vector<std::string> targets;
  for (const auto& line : lines) {
    if (line.starts_with("ERG ") || line.starts_with("free-ride ")) targets.push_back(line);
  }
  EXPECT_EQ(targets, (std::vector<std::string>{
                         "ERG set_target_power(0 W) = ok",
                         "ERG set_target_power(0 W) = ok",
                         "ERG set_target_power(100 W) = ok",
                         "free-ride set_simulation(0%) = ok",
                         "ERG set_target_power(1200 W) = ERR: FTMS op 0x05 rejected by trainer: OperationFailed",
                         "ERG set_target_power(300 W) = ok",
                         "ERG set_target_power(50 W) = ok",
                     }));

  // The power stream kept every reading the trainer sent while it answered.
  std::vector<std::int16_t> readings;
  for (int i = 0; i < 10'000 && readings.size() < writes().size(); ++i) {
    if (auto reading = power->try_recv()) {
      readings.push_back(reading->instantaneous_power_w);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_EQ(readings, std::vector<std::int16_t>(writes().size(), 180));
}

}  // namespace
}  // namespace ventalora::test
