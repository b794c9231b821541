#pragma once
// A connected scripted trainer, a manager on a manual clock and a hand-turned
// loop: a test starts a trainer operation, turns the loop and moves the clock
// through the trainer's response waits itself.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ble/trainer/ftms.h"
#include "ble/trainer/ftms_setup.h"
#include "ble/manager/manager.h"
#include "runtime/manual_clock.h"
#include "runtime/support/loop.h"
#include "support/fake_trainer.h"

namespace ventalora::testing {

struct TrainerWorld {
  explicit TrainerWorld(FakeTrainer::Options options = {}) : fake("AA:BB:CC:DD:EE:10", options) { fake.connect(); }

  // A handle as the setup builds it, with indications on when the Control
  // Point has them.
  ble::FtmsTrainer handle(bool indications = true) {
    auto trainer = ble::ftms_control_point_found(fake.peripheral, clock);
    EXPECT_TRUE(trainer.has_value());
    if (indications) {
      auto subscribed = run(fake.peripheral->subscribe(trainer->control_point));
      EXPECT_TRUE(subscribed.has_value());
      trainer->indications_enabled = true;
    }
    return *trainer;
  }

  // Runs the task to its end; the test fails if it waits on the clock.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    auto done = loop.start(std::move(task));
    loop.turn();
    EXPECT_TRUE(runtime::testing::finished(done)) << "the task waits";
    EXPECT_EQ(clock->sleepers(), 0u);
    return done.get();
  }

  // Runs the task, moving the clock on by `step` each time it waits; the
  // number of waits goes to `waits`.
  template <class T>
  T run_through_waits(boost::asio::awaitable<T> task, int& waits,
                      std::chrono::milliseconds step = ble::kFtmsResponseWait) {
    waits = 0;
    auto done = loop.start(std::move(task));
    for (int guard = 0; guard < 100 && !runtime::testing::finished(done); ++guard) {
      loop.turn();
      if (runtime::testing::finished(done)) break;
      if (clock->sleepers() == 0) continue;
      ++waits;
      clock->advance(step);
    }
    EXPECT_TRUE(runtime::testing::finished(done)) << "the task never ended";
    return done.get();
  }

  // The event log's messages without their time stamps.
  std::vector<std::string> event_lines() const {
    std::vector<std::string> out;
    for (const auto& line : manager.event_log->lines()) out.push_back(line.substr(line.find("] ") + 2));
    return out;
  }

  runtime::testing::Loop loop;
  std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
  ble::BleManager manager{nullptr, clock};
  FakeTrainer fake;
};

}  // namespace ventalora::testing
