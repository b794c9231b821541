// No fake ANT stick yet: the program starts without one, and any scenario
// name is refused so a test asking for one fails at once.
#include "fake_devices/fake_ant.h"

#include <algorithm>

namespace ventalora::fake_devices {

std::expected<AntOpener, std::string> fake_ant_opener(std::string_view scenarios) {
  const bool none = std::all_of(scenarios.begin(), scenarios.end(), [](char c) { return c == ' ' || c == ','; });
  if (!none) return std::unexpected("Unknown fake ANT scenario list: " + std::string(scenarios));
  return AntOpener([]() -> std::expected<std::unique_ptr<ant::AntManager>, std::string> {
    return std::unexpected(std::string("No ANT+ USB dongle found"));
  });
}

}  // namespace ventalora::fake_devices
