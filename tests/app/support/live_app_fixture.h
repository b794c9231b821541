#pragma once
// The program's back end without a window: a real database in a temporary
// folder set up by setup_app, a manual clock, the async runtime, a recording
// event sink and a helper that calls commands through the dispatcher.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/invoke_handler.h"
#include "app/lifecycle.h"
#include "db/store.h"
#include "demo/demo_control.h"
#include "runtime/manual_clock.h"
#include "runtime/runtime.h"
#include "app/support/call_recorder.h"
#include "support/fake_ble.h"
#include "support/recorded_events.h"
#include "support/temp_dir.h"

namespace ventalora::test {

class LiveApp : public ::testing::Test {
 protected:
  LiveApp() {
    app::SetupDeps deps;
    deps.app_data_dir = [dir = folder_.path()]() -> std::expected<std::filesystem::path, std::string> { return dir; };
    deps.open_ant = []() -> std::expected<std::unique_ptr<ant::AntManager>, std::string> {
      return std::unexpected(std::string("No ANT+ USB dongle found"));
    };
    deps.ble_central = central;
    deps.clock = clock;
    auto state = app::setup_app(deps);
    if (!state) throw std::runtime_error(state.error());
    (*state)->clock = clock;
    ctx.state = *state;
    ctx.runtime = &rt;
    ctx.events = sink;
  }

  ~LiveApp() override {
    auto& devices = demo::devices();
    demo::stop_all(devices);
    clock->wait_for_sleepers(devices.live_sources());
    clock->advance(std::chrono::seconds(5));
    devices.wait_until_at_most(0, std::chrono::seconds(30));
  }

  db::Store store() const { return db::Store{ctx.state->db_path}; }

  std::string add_active_person() {
    auto person = store().create_person({.name = "Ada", .avatar_color = "#3B82F6"});
    if (!person) throw std::runtime_error(person.error());
    if (auto active = store().set_active_person(person->id); !active) throw std::runtime_error(active.error());
    return person->id;
  }

  // Calls a command through the dispatcher and waits for its answer.
  Answer call(std::string_view name, std::string args = "{}") {
    CallRecorder rec;
    app::invoke_handler(ctx, name, std::move(args), rec.responder());
    auto answers = rec.wait_for(1);
    if (answers.empty()) return {false, "no answer"};
    return answers.front();
  }

  // The answer's JSON value, failing the test on an error.
  nlohmann::json ok(std::string_view name, std::string args = "{}") {
    const Answer a = call(name, std::move(args));
    EXPECT_TRUE(a.ok) << name << ": " << a.text;
    return a.ok ? nlohmann::json::parse(a.text) : nlohmann::json();
  }

  // Advances the clock once the `sleeping` sources are all asleep again.
  void tick(std::chrono::milliseconds step, std::size_t sleeping) {
    ASSERT_TRUE(clock->wait_for_sleepers(sleeping));
    clock->advance(step);
  }

  std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
  // The Bluetooth world: no adapter until a test adds one.
  std::shared_ptr<ventalora::testing::FakeCentral> central = std::make_shared<ventalora::testing::FakeCentral>();
  std::shared_ptr<RecordedEvents> sink = std::make_shared<RecordedEvents>();
  runtime::Runtime rt{2};
  app::AppContext ctx;

 private:
  ventalora::testing::TempDir folder_;
};

}  // namespace ventalora::test
