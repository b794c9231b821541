#pragma once
// A migrated database in a temporary folder, a person, the live session
// cells on a manual clock, and a way to run the pipeline's coroutines: on
// the real runtime (`run`) or on a loop the test turns by hand (`loop`).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "calc/breath_frame.h"
#include "db/store.h"
#include "pipeline/live_state.h"
#include "runtime/manual_clock.h"
#include "runtime/runtime.h"
#include "runtime/support/loop.h"
#include "pipeline/support/fake_devices.h"
#include "support/recorded_events.h"
#include "support/breaths.h"
#include "support/temp_dir.h"

namespace ventalora::test {

using ventalora::testing::resting_breath;

class LiveTest : public ::testing::Test {
 protected:
  LiveTest();
  ~LiveTest() override;

  // Blocks until `task` has run on the runtime.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return runtime::block_on(rt.executor(), std::move(task));
  }

  // Puts a connected analyser of `type` with a scripted driver among the
  // devices.
  std::shared_ptr<FakeAnalyser> connect_analyser(ble::DeviceType type);
  // A connected strap or power device whose stream feeds the sensor hub, as
  // a connect starts it.
  std::shared_ptr<FakeSensor> connect_sensor(const std::string& id, ble::DeviceType type, const std::string& name);

  // A session row of the person, and the recording state pointing at it.
  std::string start_recording_by_hand();

  int count(const std::string& sql_table, const std::string& session_id) const;

  ventalora::testing::TempDir folder;
  std::string db_path;
  db::Store store;
  std::string person_id;
  std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
  std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
  pipeline::LiveState state;
  pipeline::RecordingTarget& target = state.target;
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  runtime::Runtime rt{2};
  runtime::testing::Loop loop;
};

}  // namespace ventalora::test
