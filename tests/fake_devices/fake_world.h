#pragma once
// The scripted Bluetooth world of the fake-devices program: one adapter
// ("hci0") and the devices the scenarios name, each breathing or streaming on
// its own schedule while something is subscribed to it. The scenarios are
// listed in README.md; their names and device ids stay stable, since the
// end-to-end tests rely on them.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_ble.h"

namespace ventalora::fake_devices {

// One device's timed behaviour: `act(tick)` runs every `period`, counting
// from 0 at its first run.
struct Schedule {
  std::chrono::milliseconds period;
  std::function<void(std::uint64_t tick)> act;
};

struct FakeWorld {
  std::shared_ptr<testing::FakeCentral> central = std::make_shared<testing::FakeCentral>();
  std::vector<std::string> scenarios;  // as named, in order
  std::vector<Schedule> schedules;
};

// The world for a comma-separated list of scenario names (white space
// around a name is ignored; an empty list gives an adapter with no device).
// With a drop cue, devices go out of range on cue: while that file exists,
// each device it names (one id a line; an empty file names every device)
// loses its link and refuses connects; once the file is gone they can be
// connected again.
// Error: "Unknown fake Bluetooth scenario: {name} (known: {list})".
std::expected<FakeWorld, std::string> build_fake_world(std::string_view scenarios,
                                                       std::optional<std::filesystem::path> drop_cue = std::nullopt);

// Every scenario name, in the order the README lists them.
std::vector<std::string_view> fake_scenario_names();

// Runs the world's schedules on a thread of its own until destroyed.
class ScheduleRunner {
 public:
  explicit ScheduleRunner(std::vector<Schedule> schedules);
  ~ScheduleRunner();
  ScheduleRunner(const ScheduleRunner&) = delete;
  ScheduleRunner& operator=(const ScheduleRunner&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ventalora::fake_devices
