// The trainer operations against a scripted trainer: what reaches its
// Control Point, in which order, and what each answer (or silence) makes of
// the operation. Response waits run on the manual clock.
#include "ble/trainer/ftms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ble/support/trainer_world.h"
#include "log/log.h"
#include "support/log_capture.h"

namespace ventalora::ble {
namespace {

using std::chrono::milliseconds;
using testing::LogCapture;
using testing::TrainerWorld;
using testing::Writes;

// Op code 0x05 followed by the watts as a little-endian 16-bit value: 200 is 0x00C8, so C8 goes
// before 00. Tests that ask for 200 W compare the Control Point writes with this frame.
const std::vector<std::uint8_t> k200W = {0x05, 0xC8, 0x00};

// Calls the waiting function directly on a channel that already holds six notifications. The first
// call passes over four of them: one from another characteristic, one answering op 0x07, one of
// only two bytes and one that starts with 0x81. It accepts the fifth, whose result is 0x03, in
// spite of the extra byte behind it.
TEST(FtmsAwaitResponse, TakesTheFirstResponseToTheOpAndNothingWhenTheStreamEnds) {
  runtime::testing::Loop loop;
  auto [tx, rx] = runtime::unbounded_channel<Notification>();
  const Uuid cp = uuids::kFitnessMachineControlPoint;
  for (const auto& n : std::vector<Notification>{{uuids::kIndoorBikeData, {0x80, 0x05, 0x01}},
                                                 {cp, {0x80, 0x07, 0x01}},
                                                 {cp, {0x80, 0x05}},
                                                 {cp, {0x81, 0x05, 0x01}},
                                                 {cp, {0x80, 0x05, 0x03, 0xFF}},
                                                 {cp, {0x80, 0x05, 0x01}}}) {
    ASSERT_TRUE(tx.send_blocking(n));
  }
  auto first = loop.start(ftms_await_response(rx, 0x05));
  ASSERT_TRUE(runtime::testing::finished(first));
  EXPECT_EQ(first.get(), FtmsResultCode{0x03});
  // Frames that the first call passed over are consumed, so the second call finds only the sixth
  // one left.
  auto second = loop.start(ftms_await_response(rx, 0x05));
  ASSERT_TRUE(runtime::testing::finished(second));
  EXPECT_EQ(second.get(), FtmsResultCode{0x01});
  // The channel is empty now but its sender still lives, so this call has to stay pending and must
  // not report an empty result yet.
  auto third = loop.start(ftms_await_response(rx, 0x05));
  EXPECT_FALSE(runtime::testing::finished(third));
  { auto gone = std::move(tx); }
  // The sender died at the end of the scope above, which closes the channel. The waiting coroutine
  // learns of it only when the loop turns.
  loop.turn();
  ASSERT_TRUE(runtime::testing::finished(third));
  EXPECT_EQ(third.get(), std::nullopt);
}

// Result 0x05 is absent from the table because it leads to a retry and not straight to an error.
// Codes without a name are reported as Reserved with the number, as 0x06 and 0x00 show.
TEST(FtmsExchange, EachResultCodeOfTheTrainerBecomesTheOutcome) {
  struct Case {
    std::uint8_t code;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {0x01, std::nullopt},
      {0x02, "FTMS op 0x05 rejected by trainer: NotSupported"},
      {0x03, "FTMS op 0x05 rejected by trainer: InvalidParameter"},
      {0x04, "FTMS op 0x05 rejected by trainer: OperationFailed"},
      {0x06, "FTMS op 0x05 rejected by trainer: Reserved(6)"},
      {0x00, "FTMS op 0x05 rejected by trainer: Reserved(0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // A new world for each case keeps the scripted answers and recorded writes of one case out of
    // the next.
    TrainerWorld world;
    auto trainer = world.handle();
    // With the flag set the operation sends no Start of its own, so the target power frame is the
    // only write to expect.
    trainer.started->store(true);
    world.fake.answer(0x05, {c.code});
    const auto set = world.run(ftms_set_target_power(trainer, 200));
    EXPECT_EQ(set.has_value(), !c.error);
    if (c.error) {
      EXPECT_EQ(set.error(), *c.error);
    }
    EXPECT_EQ(world.fake.control_point_writes(), Writes{k200W});  // a refusal is not retried
  }
}

TEST(FtmsExchange, ControlNotPermittedIsAnsweredByTakingControlAndAskingOnceMore) {
  TrainerWorld world;
  auto trainer = world.handle();
  trainer.started->store(true);
  // Answers are used up in order: the first 0x05 request is refused with 0x05, the repeated one is
  // accepted with 0x01.
  world.fake.answer(0x05, {0x05, 0x01});
  LogCapture log(log::kBleFtms);
  EXPECT_TRUE(world.run(ftms_set_target_power(trainer, 200)));
  // Op 0x00 takes control and op 0x07 starts the trainer. Start is sent here although the flag was
  // already set, and only then does the unchanged request go out again.
  EXPECT_EQ(world.fake.control_point_writes(), (Writes{k200W, {0x00}, {0x07}, k200W}));
  EXPECT_EQ(log.leveled(), (std::vector<std::string>{"warning: FTMS: control not permitted — re-requesting control",
                                                      "info: FTMS: control requested", "info: FTMS: start/resume sent",
                                                      "info: FTMS: target power set to 200W"}));
}

// Each case makes a different step of the recovery fail. The error returned belongs to the step
// that failed last, so a refused op 0x00 is reported under 0x00 and not under the 0x05 that was
// asked for.
TEST(FtmsExchange, TheRetryHappensOnceAndStopsAtAFailingStep) {
  struct Case {
    const char* what;
    // Scripted results per op, used in order. An empty list leaves the op to the fake's default
    // answer, which lets the sequence go on: in "refused twice" both ops 0x00 and 0x07 pass that
    // way.
    std::vector<std::optional<std::uint8_t>> to_target, to_control, to_start;
    Writes written;
    std::string error;
  };
  const Case cases[] = {
      {"refused twice", {0x05, 0x05}, {}, {},
       Writes{k200W, {0x00}, {0x07}, k200W}, "FTMS op 0x05 rejected by trainer: ControlNotPermitted"},
      {"control refused", {0x05}, {0x04}, {},
       Writes{k200W, {0x00}}, "FTMS op 0x00 rejected by trainer: OperationFailed"},
      {"start refused", {0x05}, {}, {0x02},
       Writes{k200W, {0x00}, {0x07}}, "FTMS op 0x07 rejected by trainer: NotSupported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrainerWorld world;
    auto trainer = world.handle();
    trainer.started->store(true);
    world.fake.answer(0x05, c.to_target);
    world.fake.answer(0x00, c.to_control);
    world.fake.answer(0x07, c.to_start);
    const auto set = world.run(ftms_set_target_power(trainer, 200));
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), c.error);
    EXPECT_EQ(world.fake.control_point_writes(), c.written);
  }
}

TEST(FtmsExchange, SilenceForTheWholeWaitCountsAsDoneWithAWarning) {
  TrainerWorld world;
  auto trainer = world.handle();
  trainer.started->store(true);
  // Ops without a script of their own get no answer at all from here on.
  world.fake.answer_others(std::nullopt);
  LogCapture log(log::kBleFtms);
  // Started on the loop and not run to its end, because the test has to move the clock while the
  // operation is still waiting.
  auto done = world.loop.start(ftms_set_target_power(trainer, 200));
  // One millisecond short of the 1.5 s limit the operation must still be pending; the next
  // millisecond ends it.
  world.clock->advance(milliseconds(1499));
  world.loop.turn();
  EXPECT_FALSE(runtime::testing::finished(done));
  world.clock->advance(milliseconds(1));
  world.loop.turn();
  ASSERT_TRUE(runtime::testing::finished(done));
  const auto set = done.get();
  // A missing answer is treated as success, since the write itself went through. Only the warning
  // tells it apart from an accepted request.
  EXPECT_TRUE(set) << set.error();
  EXPECT_EQ(world.fake.control_point_writes(), Writes{k200W});
  EXPECT_EQ(log.leveled(), (std::vector<std::string>{"warning: FTMS: no response to op 0x05 within 1.5s",
                                                      "info: FTMS: target power set to 200W"}));
}

// The started flag is left clear here, so the request is preceded by a Start, and that Start is
// the one that goes unanswered.
TEST(FtmsExchange, AnUnansweredStartStillStartsTheTrainer) {
  TrainerWorld world;
  auto trainer = world.handle();
  // An empty entry in a script means silence for that one request. The target power op is still
  // answered.
  world.fake.answer(0x07, {std::nullopt});
  LogCapture log(log::kBleFtms);
  int waits = 0;
  // Moves the clock through the response waits and counts them. One wait is expected, for op 0x07,
  // because the answer to 0x05 arrives without one.
  EXPECT_TRUE(world.run_through_waits(ftms_set_target_power(trainer, 200), waits));
  EXPECT_EQ(waits, 1);
  EXPECT_TRUE(trainer.started->load());
  EXPECT_EQ(log.leveled(), (std::vector<std::string>{"warning: FTMS: no response to op 0x07 within 1.5s",
                                                      "info: FTMS: start/resume sent",
                                                      "info: FTMS: target power set to 200W"}));
  // Started, so the next request goes out without another Start and its wait.
  EXPECT_TRUE(world.run(ftms_set_target_power(trainer, 210)));
  // The second request adds just one frame; 210 W is 0x00D2, sent as D2 00.
  EXPECT_EQ(world.fake.control_point_writes(), (Writes{{0x07}, k200W, {0x05, 0xD2, 0x00}}));
}

TEST(FtmsExchange, OnlyAResponseToTheRequestCounts) {
  // While waiting for the answer to 05 the trainer sends an answer to another
  // request, a frame too short to be a response and an Indoor Bike Data value.
  for (const bool answers_at_last : {true, false}) {
    SCOPED_TRACE(answers_at_last);
    TrainerWorld world;
    auto trainer = world.handle();
    trainer.started->store(true);
    // This handler takes over the answering of Control Point writes, so the operation sees nothing
    // but the frames sent here.
    world.fake.peripheral->on_write(uuids::kFitnessMachineControlPoint,
                                    [answers_at_last](testing::FakePeripheral& p, std::span<const std::uint8_t>) {
                                      p.notify(uuids::kFitnessMachineControlPoint, {0x80, 0x07, 0x01});
                                      p.notify(uuids::kFitnessMachineControlPoint, {0x80, 0x05});
                                      p.notify(uuids::kIndoorBikeData, {0x80, 0x05, 0x01});
                                      if (answers_at_last) p.notify(uuids::kFitnessMachineControlPoint, {0x80, 0x05, 0x04});
                                    });
    int waits = 0;
    const auto set = world.run_through_waits(ftms_set_target_power(trainer, 200), waits);
    EXPECT_EQ(set.has_value(), !answers_at_last);  // without its response the request counts as done
    if (answers_at_last) {
      EXPECT_EQ(set.error(), "FTMS op 0x05 rejected by trainer: OperationFailed");
    }
    // With the real answer at the end of the queue no time has to pass. Without it the three
    // unrelated frames do not end the wait, and the clock has to run through the limit once.
    EXPECT_EQ(waits, answers_at_last ? 0 : 1);
  }
}

TEST(FtmsExchange, ALinkLostDuringTheWaitEndsItAsUnanswered) {
  TrainerWorld world;
  auto trainer = world.handle();
  trainer.started->store(true);
  world.fake.answer_others(std::nullopt);
  LogCapture log(log::kBleFtms);
  auto done = world.loop.start(ftms_set_target_power(trainer, 200));
  // Losing the link ends the notification stream while the clock stands still, so the operation
  // finishes without its time running out.
  world.fake.peripheral->drop_connection();
  world.loop.turn();
  ASSERT_TRUE(runtime::testing::finished(done));
  EXPECT_TRUE(done.get());
  EXPECT_EQ(log.count("FTMS: no response to op 0x05 within 1.5s"), 1u);
  // The timer of the abandoned wait must be gone as well. A sleeper left on the clock would mean
  // that the operation ended but its timeout lived on.
  EXPECT_EQ(world.clock->sleepers(), 0u);
}

// Two ways to end up without a response stream: the characteristic lacks the indicate property, or
// opening the stream fails. Both must give the same writes and the same log, with no error for the
// caller.
TEST(FtmsExchange, WithoutAStreamTheWriteAcknowledgementIsTheAnswer) {
  struct Case {
    const char* what;
    bool indications;
    std::string failing_op;  // empty: nothing fails
  };
  const Case cases[] = {
      {"a Control Point that cannot indicate", false, ""},
      {"a stream that cannot be opened", true, "notifications"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrainerWorld world({.control_point_properties = c.indications ? props::kWrite | props::kIndicate : props::kWrite});
    const auto trainer = world.handle(c.indications);
    // Silence exposes a mistaken wait: it would add a "no response" warning to the log compared
    // below.
    world.fake.answer_others(std::nullopt);
    // The failure is permanent because two requests go out, Start and target power, and neither
    // may get a stream.
    if (!c.failing_op.empty()) world.fake.peripheral->fail_always(c.failing_op, "Device gone");
    LogCapture log(log::kBleFtms);
    EXPECT_TRUE(world.run(ftms_set_target_power(trainer, 200)));  // never waits
    EXPECT_TRUE(trainer.started->load());
    EXPECT_EQ(world.fake.control_point_writes(), (Writes{{0x07}, k200W}));
    EXPECT_EQ(log.leveled(), (std::vector<std::string>{"info: FTMS: start/resume sent",
                                                        "info: FTMS: target power set to 200W"}));
  }
}

TEST(FtmsExchange, AFailedWriteIsNotRetried) {
  TrainerWorld world;
  auto trainer = world.handle();
  trainer.started->store(true);
  world.fake.peripheral->fail_next("write", "GATT error 0x0E");
  const auto set = world.run(ftms_set_target_power(trainer, 200));
  EXPECT_EQ(set.error(), "FTMS write failed: GATT error 0x0E");
  EXPECT_EQ(world.fake.peripheral->calls().back().op, "write");
  // The fake records a write even when it fails, so a count of one means one attempt and no second
  // try.
  EXPECT_EQ(world.fake.control_point_writes().size(), 1u);
}

// Without a known range the limits are 0 and 2500 W. A known range narrows them but cannot lift
// the upper one: with 0 to 4000, a request for 3000 still sends 2500.
TEST(FtmsTargetPower, ClampsToWhatCanBeSentAndToTheTrainersRange) {
  struct Case {
    std::optional<FtmsPowerRange> range;
    std::int16_t watts;
    std::int16_t sent;
  };
  const std::optional<FtmsPowerRange> none;
  const FtmsPowerRange k25to2000{25, 2000, 1};
  const FtmsPowerRange k25to1500{25, 1500, 5};
  // The maximum is applied last and wins. A request for 0 is raised to 600 and then cut to 500,
  // and 550 ends at 500 too. The clamp must cope with such a range, as std::clamp has undefined
  // behaviour when the lower bound is above the upper one.
  const FtmsPowerRange k600to500{600, 500, 1};  // a minimum above the maximum
  const Case cases[] = {
      {none, 200, 200},
      {none, 0, 0},
      {none, 2500, 2500},
      {none, 3000, 2500},
      {none, 32767, 2500},
      {none, -50, 0},
      {none, -32768, 0},
      {k25to2000, 300, 300},
      {k25to2000, 20, 25},
      {k25to2000, 0, 25},
      {k25to1500, 10, 25},
      {k25to1500, -5, 25},
      {k25to1500, 1500, 1500},
      {k25to1500, 2000, 1500},
      {k25to1500, 212, 212},  // not rounded to the 5 W step
      {FtmsPowerRange{0, 4000, 1}, 3000, 2500},
      {k600to500, 550, 500},
      {k600to500, 0, 500},
      {k600to500, 3000, 500},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.watts << " W, range "
                                      << (c.range ? fmt::format("{}-{}", c.range->min_watts, c.range->max_watts)
                                                  : "unknown"));
    TrainerWorld world;
    auto trainer = world.handle();
    trainer.started->store(true);
    trainer.power_range = c.range;
    LogCapture log(log::kBleFtms);
    const auto set = world.run(ftms_set_target_power(trainer, c.watts));
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(world.fake.control_point_writes(), Writes{ftms_target_power_request(c.sent)});
    std::vector<std::string> expected;
    // The clamp is logged only when it changed the value, and before the line that confirms the
    // value sent.
    if (c.sent != c.watts) {
      expected.push_back(fmt::format("info: FTMS: requested {}W, clamped to {}W", c.watts, c.sent));
    }
    expected.push_back(fmt::format("info: FTMS: target power set to {}W", c.sent));
    EXPECT_EQ(log.leveled(), expected);
  }
}

// An unknown features word does not block the request; only a word that is present and lacks the
// bit does. The accepted word has bit 3 set, the refused one only bit 13.
TEST(FtmsTargetPower, OnlyAKnownFeaturesWordWithoutTheErgBitRefusesIt) {
  struct Case {
    std::optional<std::uint32_t> features;
    bool sent;
  };
  const Case cases[] = {{std::nullopt, true}, {0x00000008, true}, {0x00002000, false}};
  for (const auto& c : cases) {
    // The fallback is just a label for the failure trace of the unknown case; the trainer never
    // sees it.
    SCOPED_TRACE(c.features.value_or(0xFFFFFFFF));
    TrainerWorld world;
    auto trainer = world.handle();
    trainer.started->store(true);
    trainer.target_features = c.features;
    trainer.power_range = FtmsPowerRange{25, 2000, 1};
    // Asking for 0 W with a minimum of 25 shows that the permitted requests still pass through the
    // clamp: 25 is sent.
    const auto set = world.run(ftms_set_target_power(trainer, 0));
    EXPECT_EQ(set.has_value(), c.sent);
    if (c.sent) {
      EXPECT_EQ(world.fake.control_point_writes(), Writes{ftms_target_power_request(25)});
    } else {
      EXPECT_EQ(set.error(), "Trainer does not support target power (ERG)");
      EXPECT_TRUE(world.fake.control_point_writes().empty());
    }
  }
}

TEST(FtmsSimulation, WritesTheGradeAndIsRefusedWithoutTheSimulationBit) {
  {
    TrainerWorld world;
    auto trainer = world.handle();
    trainer.started->store(true);
    LogCapture log(log::kBleFtms);
    EXPECT_TRUE(world.run(ftms_set_simulation(trainer, 2.5)));
    // The grade is sent in hundredths of a percent, low byte first: 2.5 becomes 250, which is
    // 0x00FA, so the frame holds FA 00.
    EXPECT_EQ(world.fake.control_point_writes(), (Writes{{0x11, 0x00, 0x00, 0xFA, 0x00, 0x28, 0x33}}));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"FTMS: simulation mode set (grade 2.5%)"});
  }
  {
    TrainerWorld world;
    auto trainer = world.handle();
    // The word that permits target power is refused here, so each mode is checked on its own bit.
    // The started flag is left clear, and the empty list of writes shows that the refusal comes
    // before the automatic Start too.
    trainer.target_features = 0x00000008;
    const auto set = world.run(ftms_set_simulation(trainer, 0.0));
    EXPECT_EQ(set.error(), "Trainer does not support simulation mode");
    EXPECT_TRUE(world.fake.control_point_writes().empty());
  }
}

// Stop differs from the other operations: it sends no Start first, does not take control when
// refused, and clears the flag whatever the outcome.
TEST(FtmsStop, ClearsStartedFirstAndIsSentOnceWithoutStartOrRetry) {
  TrainerWorld world;
  auto trainer = world.handle();
  trainer.started->store(true);
  world.fake.answer(0x08, {0x05});  // even "control not permitted" gets no retry
  const auto stopped = world.run(ftms_stop(trainer));
  EXPECT_EQ(stopped.error(), "FTMS op 0x08 rejected by trainer: ControlNotPermitted");
  EXPECT_FALSE(trainer.started->load());
  // The script held a single refusal, so this second Stop is accepted. It is still written
  // although the flag is already clear.
  EXPECT_TRUE(world.run(ftms_stop(trainer)));
  EXPECT_EQ(world.fake.control_point_writes(), (Writes{{0x08, 0x01}, {0x08, 0x01}}));

  // A failed Stop leaves the trainer not started too; the next request starts it.
  trainer.started->store(true);
  world.fake.peripheral->fail_next("write", "Not connected");
  EXPECT_FALSE(world.run(ftms_stop(trainer)));
  EXPECT_FALSE(trainer.started->load());
  EXPECT_TRUE(world.run(ftms_set_target_power(trainer, 200)));
  const auto written = world.fake.control_point_writes();
  // Compared from the end because the earlier Stop frames stay in the record. The cleared flag is
  // what brings the 0x07 back in front of the request.
  EXPECT_EQ(Writes(written.end() - 2, written.end()), (Writes{{0x07}, k200W}));
}

// The flag is held through a pointer, so copying a handle copies the pointer and not the state. If
// each copy had its own flag, a Stop through one would leave the other believing that the trainer
// runs, and it would skip the Start.
TEST(FtmsStop, CopiesOfAHandleShareTheStartedFlag) {
  TrainerWorld world;
  const auto trainer = world.handle();
  const FtmsTrainer copy = trainer;
  EXPECT_TRUE(world.run(ftms_start_resume(trainer)));
  EXPECT_TRUE(copy.started->load());
  EXPECT_TRUE(world.run(ftms_stop(copy)));
  EXPECT_FALSE(trainer.started->load());
}

}  // namespace
}  // namespace ventalora::ble
