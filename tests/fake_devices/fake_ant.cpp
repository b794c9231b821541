// The stick of the scenarios named (fake_ant_stick.h): the devices of all of
// them around one stick; the streams end on the cue file that
// VENTALORA_FAKE_ANT_END_CUE names, if any, and the stick is pulled out while
// the cue file that VENTALORA_FAKE_ANT_UNPLUG_CUE names exists. A stick is
// made each time the program opens one while none is pulled out (at setup,
// and when it looks again after losing one) and lives until it has been
// pulled and a new one is made, or the process ends.
#include "fake_devices/fake_ant.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "ant/support/fake_usb.h"
#include "fake_devices/fake_ant_stick.h"

namespace ventalora::fake_devices {

namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::expected<AntOpener, std::string> fake_ant_opener(std::string_view scenarios) {
  std::optional<FakeAntScenario> around;
  while (!scenarios.empty()) {
    const auto comma = scenarios.find(',');
    const std::string_view name = trim(scenarios.substr(0, comma));
    scenarios = comma == std::string_view::npos ? std::string_view() : scenarios.substr(comma + 1);
    if (name.empty()) continue;
    auto scenario = fake_ant_scenario(name);
    if (!scenario) {
      return std::unexpected(
          fmt::format("Unknown fake ANT scenario: {} (known: {})", name, fmt::join(fake_ant_scenario_names(), ", ")));
    }
    if (!around) around = FakeAntScenario{};
    for (const auto& device : scenario->devices) {
      const bool known = std::any_of(around->devices.begin(), around->devices.end(), [&](const FakeAntDevice& d) {
        return d.type == device.type && d.number == device.number;
      });
      if (!known) around->devices.push_back(device);
    }
  }
  if (!around) {
    return AntOpener([]() -> std::expected<std::unique_ptr<ant::AntManager>, std::string> {
      return std::unexpected(std::string("No ANT+ USB dongle found"));
    });
  }
  if (const char* cue = std::getenv("VENTALORA_FAKE_ANT_END_CUE"); cue != nullptr && *cue != '\0') around->end_cue = cue;
  if (const char* cue = std::getenv("VENTALORA_FAKE_ANT_UNPLUG_CUE"); cue != nullptr && *cue != '\0') {
    around->unplug_cue = cue;
  }
  // Called by one caller at a time (setup, then under the ANT+ slot's lock).
  return AntOpener([around = std::move(*around)]() -> std::expected<std::unique_ptr<ant::AntManager>, std::string> {
    static std::vector<std::unique_ptr<FakeAntStick>> sticks;
    if (unplugged(around)) {
      ant::testing::FakeUsb empty_bus;  // the real manager's own answer for a bus without a stick
      return ant::AntManager::create(empty_bus);
    }
    std::erase_if(sticks, [](const auto& stick) { return stick->pulled(); });
    sticks.push_back(std::make_unique<FakeAntStick>(around));
    return sticks.back()->open();
  });
}

}  // namespace ventalora::fake_devices
