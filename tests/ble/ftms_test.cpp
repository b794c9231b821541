// The trainer operations against a scripted trainer: what reaches its
// Control Point, in which order, and what each answer (or silence) makes of
// the operation. Response waits run on the manual clock.
#include "ble/ftms.h"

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

// Op 0x05 followed by the watts as a 16-bit value, low byte first: 200 = 0x00C8.
const std::vector<std::uint8_t> k200W = {0x05, 0xC8, 0x00};

// A response is a Control Point value of at least three bytes: 0x80, the op asked for, then the
// result code. The first four notifications each break one of these conditions and must be
// skipped; the fifth matches although it has an extra byte.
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
  // This wait consumes everything up to the matching 0x03 and leaves the last response in the
  // channel for the second wait.
  auto first = loop.start(ftms_await_response(rx, 0x05));
  ASSERT_TRUE(runtime::testing::finished(first));
  EXPECT_EQ(first.get(), FtmsResultCode{0x03});
  auto second = loop.start(ftms_await_response(rx, 0x05));
  ASSERT_TRUE(runtime::testing::finished(second));
  EXPECT_EQ(second.get(), FtmsResultCode{0x01});
  // The queue is now empty, so the wait stays pending. Moving the sender into the block above the
  // next turn destroys it, which ends the stream and completes the wait with no result.
  auto third = loop.start(ftms_await_response(rx, 0x05));
  EXPECT_FALSE(runtime::testing::finished(third));
  { auto gone = std::move(tx); }
  loop.turn();
  ASSERT_TRUE(runtime::testing::finished(third));
  EXPECT_EQ(third.get(), std::nullopt);
}

TEST(FtmsExchange, EachResultCodeOfTheTrainerBecomesTheOutcome) {
  struct Case {
    std::uint8_t code;
    std::optional<std::string> error;
  };
  // The error text carries the op and the name of the code; codes without a name show their
  // number. Code 0x05 is left out because it triggers a retry, which the next tests cover.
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
    TrainerWorld world;
    auto trainer = world.handle();
    // Marking the trainer as started keeps a Start (0x07) from being sent first, so the recorded
    // writes hold the request alone.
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
  // The first request for op 0x05 is refused with "control not permitted" and the second is
  // confirmed.
  world.fake.answer(0x05, {0x05, 0x01});
  LogCapture log(log::kBleFtms);
  EXPECT_TRUE(world.run(ftms_set_target_power(trainer, 200)));
  // The recovery is request control (0x00), Start (0x07), then the same request again. All of it
  // happens within the one call, which reports only the final result.
  EXPECT_EQ(world.fake.control_point_writes(), (Writes{k200W, {0x00}, {0x07}, k200W}));
  EXPECT_EQ(log.leveled(), (std::vector<std::string>{"warning: FTMS: control not permitted — re-requesting control",
                                                      "info: FTMS: control requested", "info: FTMS: start/resume sent",
                                                      "info: FTMS: target power set to 200W"}));
}

TEST(FtmsExchange, TheRetryHappensOnceAndStopsAtAFailingStep) {
  struct Case {
    const char* what;
    // The scripted answers to ops 0x05, 0x00 and 0x07. An op with an empty list is confirmed, as
    // the writes expected in the first case show.
    std::vector<std::optional<std::uint8_t>> to_target, to_control, to_start;
    Writes written;
    std::string error;
  };
  // A second refusal is final, so there is no third request. If taking control or Start fails, the
  // sequence ends there, the original request is not sent again, and the error names the step that
  // failed, not op 0x05.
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

TEST(FtmsExchange, ASilentTrainerFailsTheRequestOnceTheWaitIsOver) {
  TrainerWorld world;
  auto trainer = world.handle();
  trainer.started->store(true);
  // An answer of nullopt stands for silence: the write goes through but no response follows.
  world.fake.answer_others(std::nullopt);
  LogCapture log(log::kBleFtms);
  auto done = world.loop.start(ftms_set_target_power(trainer, 200));
  // The limit is 1500 ms. At 1499 ms the request must still be pending, and the last millisecond
  // ends it. The loop has to turn after each advance so that the waiting operation can run.
  world.clock->advance(milliseconds(1499));
  world.loop.turn();
  EXPECT_FALSE(runtime::testing::finished(done));
  world.clock->advance(milliseconds(1));
  world.loop.turn();
  ASSERT_TRUE(runtime::testing::finished(done));
  const auto set = done.get();
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), "FTMS op 0x05 not confirmed by trainer within 1.5s");
  EXPECT_EQ(log.leveled(), std::vector<std::string>{"warning: FTMS: no response to op 0x05 within 1.5s"});
}

TEST(FtmsExchange, AnUnconfirmedStartLeavesTheTrainerNotStartedAndTheRequestGoesOut) {
  TrainerWorld world;
  auto trainer = world.handle();
  // Only the first Start goes unanswered; later ones are confirmed, which the second request below
  // relies on.
  world.fake.answer(0x07, {std::nullopt});
  LogCapture log(log::kBleFtms);
  int waits = 0;
  // The request succeeds despite the silent Start: the one wait counted here belongs to Start, and
  // the target power is then written and confirmed. A failed Start is logged as a warning and not
  // returned as an error.
  EXPECT_TRUE(world.run_through_waits(ftms_set_target_power(trainer, 200), waits));
  EXPECT_EQ(waits, 1);
  EXPECT_FALSE(trainer.started->load());
  EXPECT_EQ(world.fake.control_point_writes(), (Writes{{0x07}, k200W}));
  EXPECT_EQ(log.leveled(),
            (std::vector<std::string>{"warning: FTMS: no response to op 0x07 within 1.5s",
                                      "warning: FTMS: start before op 0x05 failed: FTMS op 0x07 not confirmed by "
                                      "trainer within 1.5s",
                                      "info: FTMS: target power set to 200W"}));
  // Not started, so the next request tries Start first again.
  EXPECT_TRUE(world.run(ftms_set_target_power(trainer, 210)));
  // Two writes from each request: Start and target power, then Start and target power again. The
  // second Start is confirmed, so the flag is set now.
  EXPECT_EQ(world.fake.control_point_writes().size(), 4u);
  EXPECT_EQ(world.fake.control_point_writes()[2], std::vector<std::uint8_t>{0x07});
  EXPECT_TRUE(trainer.started->load());
}

TEST(FtmsExchange, OnlyAResponseToTheRequestCounts) {
  // While waiting for the answer to 05 the trainer sends an answer to another
  // request, a frame too short to be a response and an Indoor Bike Data value.
  for (const bool answers_at_last : {true, false}) {
    SCOPED_TRACE(answers_at_last);
    TrainerWorld world;
    auto trainer = world.handle();
    trainer.started->store(true);
    // The replies are sent from inside the write itself, so they are already queued when the
    // operation begins to look for its answer.
    world.fake.peripheral->on_write(uuids::kFitnessMachineControlPoint,
                                    [answers_at_last](testing::FakePeripheral& p, std::span<const std::uint8_t>) {
                                      p.notify(uuids::kFitnessMachineControlPoint, {0x80, 0x07, 0x01});
                                      p.notify(uuids::kFitnessMachineControlPoint, {0x80, 0x05});
                                      p.notify(uuids::kIndoorBikeData, {0x80, 0x05, 0x01});
                                      // Code 0x04 makes the real answer distinguishable from the
                                      // decoys: had the Indoor Bike Data value, which carries code
                                      // 0x01, been accepted, the request would have succeeded.
                                      if (answers_at_last) p.notify(uuids::kFitnessMachineControlPoint, {0x80, 0x05, 0x04});
                                    });
    int waits = 0;
    const auto set = world.run_through_waits(ftms_set_target_power(trainer, 200), waits);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), answers_at_last ? "FTMS op 0x05 rejected by trainer: OperationFailed"
                                           : "FTMS op 0x05 not confirmed by trainer within 1.5s");
    // With the real answer queued no time has to pass. Without it the decoys neither end the wait
    // nor start another one, so exactly one timeout runs.
    EXPECT_EQ(waits, answers_at_last ? 0 : 1);
  }
}

TEST(FtmsExchange, ALinkLostDuringTheWaitFailsTheRequest) {
  TrainerWorld world;
  auto trainer = world.handle();
  trainer.started->store(true);
  world.fake.answer_others(std::nullopt);
  auto done = world.loop.start(ftms_set_target_power(trainer, 200));
  // The connection drops while the request is waiting. The clock is not advanced, so the failure
  // must come from the lost link and not from the timeout, and it has its own error text.
  world.fake.peripheral->drop_connection();
  world.loop.turn();
  ASSERT_TRUE(runtime::testing::finished(done));
  EXPECT_EQ(done.get().error(), "FTMS op 0x05 not confirmed by trainer: connection lost");
  // The timeout must be given up along with the wait; a sleeper left behind would outlive the
  // finished request.
  EXPECT_EQ(world.clock->sleepers(), 0u);
}

TEST(FtmsExchange, WithoutIndicationsTheWriteAcknowledgementIsTheAnswer) {
  // The Control Point offers write only, and the handle is created to match. No response can
  // arrive, so an acknowledged write counts as success.
  TrainerWorld world({.control_point_properties = props::kWrite});
  const auto trainer = world.handle(false);
  world.fake.answer_others(std::nullopt);
  EXPECT_TRUE(world.run(ftms_set_target_power(trainer, 200)));  // never waits
  // Start was confirmed by its write acknowledgement alone, and that is enough to set the flag.
  EXPECT_TRUE(trainer.started->load());
  EXPECT_EQ(world.fake.control_point_writes(), (Writes{{0x07}, k200W}));
  // The operation must not even try to subscribe, because this characteristic has nothing to
  // deliver.
  for (const auto& call : world.fake.peripheral->calls()) EXPECT_NE(call.op, "notifications");
}

TEST(FtmsExchange, FailuresBeforeTheAnswerAreNotRetried) {
  {
    TrainerWorld world;
    auto trainer = world.handle();
    trainer.started->store(true);
    // The write itself fails. It still appears in the recorded writes, so a count of one shows
    // that no second attempt and no request for control followed.
    world.fake.peripheral->fail_next("write", "GATT error 0x0E");
    const auto set = world.run(ftms_set_target_power(trainer, 200));
    EXPECT_EQ(set.error(), "FTMS write failed: GATT error 0x0E");
    EXPECT_EQ(world.fake.peripheral->calls().back().op, "write");
    EXPECT_EQ(world.fake.control_point_writes().size(), 1u);
  }
  {
    TrainerWorld world;
    auto trainer = world.handle();
    trainer.started->store(true);
    // The subscription is opened before the request is written. When it fails nothing is sent, so
    // the trainer cannot act on a command whose answer would be missed.
    world.fake.peripheral->fail_next("notifications", "Device gone");
    const auto set = world.run(ftms_set_target_power(trainer, 200));
    EXPECT_EQ(set.error(), "FTMS op 0x05 not sent: cannot receive the trainer's responses: Device gone");
    EXPECT_TRUE(world.fake.control_point_writes().empty());
  }
}

TEST(FtmsTargetPower, RefusesWhatTheTrainerCannotTakeAndCapsAt2500) {
  struct Case {
    // Absent features or an absent range mean that nothing is known about the trainer, and the
    // matching check is skipped.
    std::optional<std::uint32_t> features;
    std::optional<FtmsPowerRange> range;
    std::int16_t watts;
    std::optional<std::int16_t> sent;  // none: refused with `error`
    std::string error;
  };
  const FtmsPowerRange k25to1500{25, 1500, 5};
  // Negative watts are refused before the range is considered: -5 W against 25–1500 W gets the
  // "negative" text. Both range ends are allowed. A value outside the range is refused, not moved
  // to the nearest end, whereas the 2500 W cap lowers the value: 3000 W within 0–4000 W is sent as
  // 2500 W. A reversed range such as 600–500 accepts nothing. Feature bit 3 (0x08) permits target
  // power; bit 13 (0x2000) alone does not.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 200, 200, ""},
      {std::nullopt, std::nullopt, 0, 0, ""},
      {std::nullopt, std::nullopt, 3000, 2500, ""},
      {std::nullopt, std::nullopt, 32767, 2500, ""},
      {std::nullopt, std::nullopt, -50, std::nullopt, "Target power cannot be negative: -50 W"},
      {std::nullopt, std::nullopt, -32768, std::nullopt, "Target power cannot be negative: -32768 W"},
      {std::nullopt, k25to1500, 25, 25, ""},
      {std::nullopt, k25to1500, 1500, 1500, ""},
      {std::nullopt, k25to1500, 10, std::nullopt,
       "Target power 10 W is outside the trainer's supported range 25–1500 W"},
      {std::nullopt, k25to1500, 2000, std::nullopt,
       "Target power 2000 W is outside the trainer's supported range 25–1500 W"},
      {std::nullopt, k25to1500, -5, std::nullopt, "Target power cannot be negative: -5 W"},
      {std::nullopt, FtmsPowerRange{0, 4000, 1}, 3000, 2500, ""},
      {std::nullopt, FtmsPowerRange{600, 500, 1}, 550, std::nullopt,
       "Target power 550 W is outside the trainer's supported range 600–500 W"},
      {0x00000008, std::nullopt, 200, 200, ""},
      {0x00002000, std::nullopt, 200, std::nullopt, "Trainer does not support target power (ERG)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.watts);
    TrainerWorld world;
    auto trainer = world.handle();
    trainer.started->store(true);
    trainer.target_features = c.features;
    trainer.power_range = c.range;
    LogCapture log(log::kBleFtms);
    const auto set = world.run(ftms_set_target_power(trainer, c.watts));
    // A refusal is decided before anything goes out, so there is neither a write nor a log line.
    if (!c.sent) {
      ASSERT_FALSE(set);
      EXPECT_EQ(set.error(), c.error);
      EXPECT_TRUE(world.fake.control_point_writes().empty());
      EXPECT_TRUE(log.lines().empty());
      continue;
    }
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(world.fake.control_point_writes(), Writes{ftms_target_power_request(*c.sent)});
    // The clamp message must appear only when the value was changed; the "set" message gives the
    // watts sent, not the watts requested.
    EXPECT_EQ(log.count(fmt::format("FTMS: requested {}W, clamped to {}W", c.watts, *c.sent)),
              *c.sent != c.watts ? 1u : 0u);
    EXPECT_EQ(log.count(fmt::format("FTMS: target power set to {}W", *c.sent)), 1u);
  }
}

TEST(FtmsSimulation, WritesTheGradeAndIsRefusedWithoutTheSimulationBit) {
  {
    TrainerWorld world;
    auto trainer = world.handle();
    trainer.started->store(true);
    LogCapture log(log::kBleFtms);
    EXPECT_TRUE(world.run(ftms_set_simulation(trainer, 2.5)));
    // The grade goes out in hundredths of a percent, low byte first: 2.5 % is 250 = 0x00FA,
    // written as FA 00 after the op and a zero 16-bit field.
    EXPECT_EQ(world.fake.control_point_writes(), (Writes{{0x11, 0x00, 0x00, 0xFA, 0x00, 0x28, 0x33}}));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"FTMS: simulation mode set (grade 2.5%)"});
  }
  {
    TrainerWorld world;
    auto trainer = world.handle();
    // Only the target power bit is set. The trainer is also not started, so the empty list of
    // writes shows that the refusal comes before the automatic Start as well.
    trainer.target_features = 0x00000008;
    const auto set = world.run(ftms_set_simulation(trainer, 0.0));
    EXPECT_EQ(set.error(), "Trainer does not support simulation mode");
    EXPECT_TRUE(world.fake.control_point_writes().empty());
  }
}

TEST(FtmsStop, ClearsStartedFirstAndIsSentOnceWithoutStartOrRetry) {
  TrainerWorld world;
  auto trainer = world.handle();
  trainer.started->store(true);
  world.fake.answer(0x08, {0x05});  // even "control not permitted" gets no retry
  // The same refusal that makes other requests take control and try again is returned directly
  // here.
  const auto stopped = world.run(ftms_stop(trainer));
  EXPECT_EQ(stopped.error(), "FTMS op 0x08 rejected by trainer: ControlNotPermitted");
  // The flag is cleared even though the trainer refused, so the next request begins with Start
  // instead of assuming that the trainer is still running.
  EXPECT_FALSE(trainer.started->load());
  // Stop is sent although the trainer already counts as not started, and without a Start before
  // it.
  EXPECT_TRUE(world.run(ftms_stop(trainer)));
  EXPECT_EQ(world.fake.control_point_writes(), (Writes{{0x08, 0x01}, {0x08, 0x01}}));

  // A failed Stop leaves the trainer not started too; the next request starts it.
  trainer.started->store(true);
  world.fake.peripheral->fail_next("write", "Not connected");
  EXPECT_FALSE(world.run(ftms_stop(trainer)));
  EXPECT_FALSE(trainer.started->load());
  EXPECT_TRUE(world.run(ftms_set_target_power(trainer, 200)));
  const auto written = world.fake.control_point_writes();
  // The failed Stop was recorded too, so only the last two writes are compared: Start, then the
  // target power.
  EXPECT_EQ(Writes(written.end() - 2, written.end()), (Writes{{0x07}, k200W}));
}

// The flag is held through a pointer that copies share, so a start or stop made through one handle
// is seen by the other. With a flag of its own, a copy would go on sending requests without the
// Start they need.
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
