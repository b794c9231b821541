// The connect-time setup of a smart trainer, called the way connecting a
// power device calls it, against scripted trainers and power meters.
#include "ble/trainer/ftms_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ble/support/trainer_world.h"
#include "log/log.h"
#include "support/log_capture.h"

namespace ventalora::ble {
namespace {

using testing::FakeTrainer;
using testing::LogCapture;
using testing::TrainerWorld;
using testing::Writes;

// The free-ride request, a simulation at grade 0, which is the last write of a setup that gets
// that far.
const std::vector<std::uint8_t> kFlatRoad = {0x11, 0x00, 0x00, 0x00, 0x00, 0x28, 0x33};

// The run in which each step succeeds. The helper that runs the task also fails the test if the
// setup waits on the clock, so every request here must be answered at once.
TEST(FtmsSetup, MakesTheTrainerControllableAndPutsItInTheSlot) {
  TrainerWorld world({.power_range = std::vector<std::uint8_t>{0x00, 0x00, 0xD0, 0x07, 0x01, 0x00}});
  LogCapture ftms_log(log::kBleFtms);
  LogCapture manager_log(log::kBleManager);
  EXPECT_TRUE(world.run(ftms_setup(world.manager, world.fake.peripheral)));

  // The order matters: indications are switched on before the first request, so that the trainer's
  // answers can arrive, and the features are read before the simulation step that depends on them.
  // In 0x00002008 the bit 0x0008 stands for ERG and 0x2000 for SIM.
  EXPECT_EQ(world.event_lines(), (std::vector<std::string>{
                                     "FTMS enable indications = ok",
                                     "FTMS target features 0x00002008 (ERG true, SIM true)",
                                     "FTMS request_control = ok",
                                     "FTMS power range 0–2000 W (step 1)",
                                     "FTMS start/resume = ok",
                                     "FTMS set_simulation(0%) = ok",
                                 }));
  // Subscribing and reading are not Control Point writes, so three requests remain. There is one
  // Start only, because the free-ride step sends its own just when the trainer does not count as
  // started.
  EXPECT_EQ(world.fake.control_point_writes(), (Writes{{0x00}, {0x07}, kFlatRoad}));
  EXPECT_TRUE(world.fake.peripheral->subscribed(uuids::kFitnessMachineControlPoint));
  EXPECT_EQ(ftms_log.leveled(), (std::vector<std::string>{
                                    "info: FTMS Control Point found — smart trainer detected",
                                    "info: FTMS: control requested",
                                    "info: FTMS power range: 0–2000W (step 1W)",
                                    "info: FTMS: start/resume sent",
                                    "info: FTMS: simulation mode set (grade 0.0%)",
                                }));
  EXPECT_EQ(manager_log.leveled(), std::vector<std::string>{"info: Smart trainer connected with FTMS control"});

  // An assertion that ends the test, since the lines below dereference the held trainer.
  ASSERT_TRUE(world.manager.trainer());
  const FtmsTrainer& held = *world.manager.trainer();
  EXPECT_EQ(held.peripheral, world.fake.peripheral);
  EXPECT_EQ(held.control_point.uuid, uuids::kFitnessMachineControlPoint);
  EXPECT_TRUE(held.indications_enabled);
  EXPECT_EQ(held.target_features, 0x00002008u);
  EXPECT_EQ(held.power_range, (FtmsPowerRange{0, 2000, 1}));
  EXPECT_TRUE(held.started->load());
}

// No step is a condition for attaching the trainer: the setup returns true and fills the slot in
// each row. The rows also fix what the simulation step does with the features. If they could not
// be read, free ride is still tried, as in the second and third rows; if they were read and lack
// the SIM bit, it is refused without being sent.
TEST(FtmsSetup, EveryStepMayFailAndTheTrainerIsAttachedAllTheSame) {
  struct Case {
    const char* what;
    FakeTrainer::Options options;
    // Every step leaves a line in the event log, good or bad, while the manager's log warns only
    // of some failures. A failed feature read is one that appears in the events but not among the
    // warnings.
    std::vector<std::string> events;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a Control Point without indications",
       {.control_point_properties = props::kWrite},
       {"FTMS enable indications = ERR: Control Point does not support indications",
        "FTMS target features 0x00002008 (ERG true, SIM true)", "FTMS request_control = ok",
        "FTMS read_power_range failed: Trainer does not report supported power range", "FTMS start/resume = ok",
        "FTMS set_simulation(0%) = ok"},
       {"FTMS indications failed (non-fatal): Control Point does not support indications",
        "FTMS read_power_range failed (non-fatal): Trainer does not report supported power range"}},
      {"short values",
       {.features = std::vector<std::uint8_t>(7, 0), .power_range = std::vector<std::uint8_t>(5, 0)},
       {"FTMS enable indications = ok", "FTMS read_features failed: Feature data too short: 7 bytes",
        "FTMS request_control = ok", "FTMS read_power_range failed: Power range data too short: 5 bytes",
        "FTMS start/resume = ok", "FTMS set_simulation(0%) = ok"},
       {"FTMS read_power_range failed (non-fatal): Power range data too short: 5 bytes"}},
      {"no Feature characteristic, no simulation",
       {.features = std::nullopt, .power_range = std::vector<std::uint8_t>{0x19, 0x00, 0xDC, 0x05, 0x05, 0x00}},
       {"FTMS enable indications = ok", "FTMS read_features failed: Trainer does not expose Fitness Machine Feature",
        "FTMS request_control = ok", "FTMS power range 25–1500 W (step 5)", "FTMS start/resume = ok",
        "FTMS set_simulation(0%) = ok"},
       {}},
      {"features without the simulation bit",
       {.features = testing::trainer_features(0x00000008)},
       {"FTMS enable indications = ok", "FTMS target features 0x00000008 (ERG true, SIM false)",
        "FTMS request_control = ok",
        "FTMS read_power_range failed: Trainer does not report supported power range", "FTMS start/resume = ok",
        "FTMS set_simulation(0%) = ERR: Trainer does not support simulation mode"},
       {"FTMS read_power_range failed (non-fatal): Trainer does not report supported power range",
        "FTMS set_simulation failed (non-fatal): Trainer does not support simulation mode"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs a fresh manager. With a trainer already in the slot, the setup would first
    // stop it and add a line to the events.
    TrainerWorld world(c.options);
    LogCapture manager_log(log::kBleManager);
    // No row may wait on the clock, not even the one without indications, where no answer can come
    // and the requests count as done once written.
    EXPECT_TRUE(world.run(ftms_setup(world.manager, world.fake.peripheral)));
    EXPECT_EQ(world.event_lines(), c.events);
    std::vector<std::string> warnings;
    // The info line about the connected trainer is in the same log, so only the warnings are
    // picked out for the comparison.
    for (const auto& line : manager_log.lines()) {
      if (line.level == spdlog::level::warn) warnings.push_back(line.text);
    }
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_TRUE(world.manager.trainer());
  }
}

// Here the characteristics exist, but both reads fail and two requests are refused. A refused
// Request Control does not hold back the requests after it, and the setup still returns true.
TEST(FtmsSetup, ReadAndRequestFailuresAreNotedAndTheSequenceGoesOn) {
  TrainerWorld world({.power_range = std::vector<std::uint8_t>{0x00, 0x00, 0xD0, 0x07, 0x01, 0x00}});
  world.fake.peripheral->fail_always("read", "Read refused");
  // The scripted bytes are result codes: 0x04 is OperationFailed for Request Control, and 0x02 is
  // NotSupported for Start.
  world.fake.answer(0x00, {0x04});
  world.fake.answer(0x07, {0x02});
  EXPECT_TRUE(world.run(ftms_setup(world.manager, world.fake.peripheral)));
  // The second Start, sent from within the free-ride step, has no line of its own, so there are
  // six lines although four requests were written.
  EXPECT_EQ(world.event_lines(),
            (std::vector<std::string>{
                "FTMS enable indications = ok",
                "FTMS read_features failed: Failed to read features: Read refused",
                "FTMS request_control = ERR: FTMS op 0x00 rejected by trainer: OperationFailed",
                "FTMS read_power_range failed: Failed to read power range: Read refused",
                "FTMS start/resume = ERR: FTMS op 0x07 rejected by trainer: NotSupported",
                "FTMS set_simulation(0%) = ok",
            }));
  // Not started, so the free-ride request was preceded by another Start.
  EXPECT_EQ(world.fake.control_point_writes(), (Writes{{0x00}, {0x07}, {0x07}, kFlatRoad}));
}

TEST(FtmsSetup, ASilentTrainerCostsOneWaitPerRequestAndIsAttachedStarted) {
  TrainerWorld world;
  // Only the answers to requests are missing. Subscribing and reading still work, as the first two
  // events show.
  world.fake.answer_others(std::nullopt);
  LogCapture manager_log(log::kBleManager);
  int waits = 0;
  // This runner moves the manual clock on by one response wait each time the task sleeps and
  // counts those moves, so the timeouts take no real time.
  EXPECT_TRUE(world.run_through_waits(ftms_setup(world.manager, world.fake.peripheral), waits));
  // Request Control, Start and the free-ride request; the unanswered Start
  // counts, so no second Start precedes free ride.
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(world.fake.control_point_writes(), (Writes{{0x00}, {0x07}, kFlatRoad}));
  // A request without an answer is reported as ok, the same as one answered with success. Only an
  // explicit refusal or a failed write is an error.
  EXPECT_EQ(world.event_lines(), (std::vector<std::string>{
                                     "FTMS enable indications = ok",
                                     "FTMS target features 0x00002008 (ERG true, SIM true)",
                                     "FTMS request_control = ok",
                                     "FTMS read_power_range failed: Trainer does not report supported power range",
                                     "FTMS start/resume = ok",
                                     "FTMS set_simulation(0%) = ok",
                                 }));
  // The warning comes from the power range this trainer does not offer and has nothing to do with
  // its silence.
  EXPECT_EQ(manager_log.leveled(),
            (std::vector<std::string>{
                "warning: FTMS read_power_range failed (non-fatal): Trainer does not report supported power range",
                "info: Smart trainer connected with FTMS control"}));
  ASSERT_TRUE(world.manager.trainer());
  // Contrast this with a refused Start, which leaves the flag false and leads to a second Start.
  EXPECT_TRUE(world.manager.trainer()->started->load());
}

// The first setup fills the slot, so that the rows below can show that it keeps its trainer.
// Without a Fitness Machine Control Point the setup returns false before it logs, writes or
// replaces anything.
TEST(FtmsSetup, ADeviceThatIsNoTrainerLeavesTheSlotAlone) {
  TrainerWorld world;
  EXPECT_TRUE(world.run(ftms_setup(world.manager, world.fake.peripheral)));
  const auto held = world.manager.trainer()->peripheral;

  struct Case {
    const char* what;
    FakeTrainer::Options options;
  };
  const Case cases[] = {
      {"a power meter with only the Cycling Power service",
       {.cycling_power_control_point = true, .fitness_machine = false}},
      {"a Fitness Machine service without a Control Point", {.control_point = false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTrainer other("AA:BB:CC:DD:EE:20", c.options);
    other.connect();
    // The rows share one world and its event log, so the check is that no line was added, not that
    // the log is empty.
    const auto lines_before = world.event_lines().size();
    LogCapture ftms_log(log::kBleFtms);
    LogCapture manager_log(log::kBleManager);
    EXPECT_FALSE(world.run(ftms_setup(world.manager, other.peripheral)));
    EXPECT_EQ(world.event_lines().size(), lines_before);
    EXPECT_TRUE(ftms_log.lines().empty());
    EXPECT_TRUE(manager_log.lines().empty());
    // The power meter in the first row has a control point of its own, and that must not be
    // written to either.
    for (const auto& call : other.peripheral->calls()) EXPECT_NE(call.op, "write");
    ASSERT_TRUE(world.manager.trainer());
    EXPECT_EQ(world.manager.trainer()->peripheral, held);
    // The three writes are Request Control, Start and free ride from the setup at the top; a Stop
    // would be the fourth.
    EXPECT_TRUE(world.fake.writes_to(uuids::kFitnessMachineControlPoint).size() == 3);  // the held one got no Stop
  }
}

// The old trainer gets its Stop before the new one is set up, and a Stop that fails does not keep
// the new one out.
TEST(FtmsSetup, ANewTrainerReplacesTheHeldOneAfterStoppingIt) {
  TrainerWorld world;
  // Both trainers record into one call log, which is the only way to compare the order of calls
  // between two devices.
  auto log = std::make_shared<testing::FakeCallLog>();
  FakeTrainer first("AA:BB:CC:DD:EE:11", {}, log);
  FakeTrainer second("AA:BB:CC:DD:EE:12", {}, log);
  first.connect();
  second.connect();
  EXPECT_TRUE(world.run(ftms_setup(world.manager, first.peripheral)));
  // A copy, because the slot is about to hold another trainer. The started flag is shared between
  // copies of a handle, so this one still shows the change made by the Stop.
  const auto first_handle = *world.manager.trainer();
  // Drops the three requests of the first setup, leaving the Stop as the only write expected from
  // the first trainer.
  log->clear();
  EXPECT_TRUE(world.run(ftms_setup(world.manager, second.peripheral)));

  EXPECT_EQ(first.control_point_writes(), (Writes{{0x08, 0x01}}));
  EXPECT_FALSE(first_handle.started->load());
  // The Stop went out before anything was sent to the new trainer.
  const auto calls = log->calls();
  const auto first_write = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.op == "write"; });
  ASSERT_NE(first_write, calls.end());
  EXPECT_EQ(first_write->on, "AA:BB:CC:DD:EE:11");
  // The first setup wrote six lines, at 0 to 5, so the Stop is at 6. The second setup takes 7 to
  // 12, which puts the next Stop at 13.
  EXPECT_EQ(world.event_lines().at(6), "FTMS stop of replaced trainer = ok");
  ASSERT_TRUE(world.manager.trainer());
  EXPECT_EQ(world.manager.trainer()->peripheral, second.peripheral);

  // A held trainer whose link is gone: the failed Stop is noted and the new
  // one is attached all the same.
  second.peripheral->drop_connection();
  LogCapture manager_log(log::kBleManager);
  // The first trainer is still connected and can be set up again, this time replacing the second.
  EXPECT_TRUE(world.run(ftms_setup(world.manager, first.peripheral)));
  EXPECT_EQ(world.event_lines().at(13), "FTMS stop of replaced trainer = ERR: FTMS write failed: Not connected");
  EXPECT_EQ(manager_log.count("FTMS stop of replaced trainer failed (non-fatal): FTMS write failed: Not connected"), 1u);
  // The slot has changed hands although the Stop never reached the second trainer.
  EXPECT_EQ(world.manager.trainer()->peripheral, first.peripheral);
}

}  // namespace
}  // namespace ventalora::ble
