#pragma once
// A scripted smart trainer connected as the power device of a LiveApp: in
// the Bluetooth manager's sensor map with its power stream, and set up by
// the connect-time trainer setup into the trainer slot, as connecting it
// from the device screen does.
#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/support/live_app_fixture.h"
#include "ble/trainer/ftms_setup.h"
#include "ble/sensors/sensor_stream.h"
#include "runtime/runtime.h"
#include "support/fake_trainer.h"

namespace ventalora::test {

class TrainerInSlot : public LiveApp {
 protected:
  // Connects the trainer, puts it in the sensor map and runs the setup
  // (the trainer answers it at once); the Control Point writes of the setup
  // are forgotten.
  void attach(ventalora::testing::FakeTrainer::Options options = {}) {
    trainer = std::make_unique<ventalora::testing::FakeTrainer>("AA:BB:CC:DD:EE:10", options);
    trainer->connect();
    auto attached = runtime::block_on(rt.executor(), set_up());
    if (!attached) throw std::runtime_error("the trainer was not attached");
    setup_writes = trainer->control_point_writes().size();
  }

  // The Control Point writes since the setup.
  ventalora::testing::Writes writes() const {
    auto all = trainer->control_point_writes();
    return {all.begin() + static_cast<std::ptrdiff_t>(setup_writes), all.end()};
  }

  // Calls a command that waits `waits` times for the trainer's answer.
  Answer call_through_waits(std::string_view name, std::string args, int waits) {
    auto answer = std::async(std::launch::async, [&] { return call(name, args); });
    for (int i = 0; i < waits; ++i) {
      if (!clock->wait_for_sleepers(1)) return {false, "never waited"};
      clock->advance(ble::kFtmsResponseWait);
    }
    return answer.get();
  }

  // The event log's messages without their time stamps.
  std::vector<std::string> event_lines() {
    auto manager = ctx.state->ble_manager->lock_blocking();
    std::vector<std::string> out;
    for (const auto& line : manager->event_log->lines()) out.push_back(line.substr(line.find("] ") + 2));
    return out;
  }

  // Waits until the event log holds this message: for a line that a task
  // writes after its command has answered. False when it never comes (a
  // guard of 10 s of real time, not a measurement).
  bool wait_for_event_line(const std::string& message) {
    for (int i = 0; i < 10'000; ++i) {
      const auto lines = event_lines();
      if (std::find(lines.begin(), lines.end(), message) != lines.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::unique_ptr<ventalora::testing::FakeTrainer> trainer;
  std::size_t setup_writes = 0;

 private:
  boost::asio::awaitable<bool> set_up() {
    auto manager = co_await ctx.state->ble_manager->lock();
    const std::string id = trainer->peripheral->id();
    manager->place_sensor({
        ble::DeviceInfo{.id = id, .name = "Trainer", .device_type = ble::DeviceType::CyclingPower},
        std::make_shared<ble::PowerStream>(rt.executor(), trainer->peripheral, ble::PowerSource::FtmsIndoorBike,
                                           manager->event_log, manager->power_stats),
        trainer->peripheral, ble::PowerSource::FtmsIndoorBike});
    const bool attached = co_await ble::ftms_setup(*manager, trainer->peripheral);
    ble::ConnectedSensor placed = *manager->sensors().get(id);
    placed.info.has_ftms = attached;
    manager->place_sensor(std::move(placed));
    co_return attached;
  }
};

}  // namespace ventalora::test
