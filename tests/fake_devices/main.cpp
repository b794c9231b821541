// The fake-devices test program: the real window and back end with scripted
// devices in place of the platform's Bluetooth and ANT stick. The
// environment chooses them: VENTALORA_FAKE_BLE and VENTALORA_FAKE_ANT, each a
// comma-separated list of scenario names, VENTALORA_FAKE_BLE_DROP_CUE, the
// file whose presence takes Bluetooth devices out of range, and the ANT
// stick's cue files VENTALORA_FAKE_ANT_END_CUE and
// VENTALORA_FAKE_ANT_UNPLUG_CUE (README.md). Never shipped.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "ble/calibre/calibre_passcode.h"
#include "fake_devices/fake_ant.h"
#include "fake_devices/fake_world.h"
#include "platform/program.h"

namespace {

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ventalora;
  const std::string drop_cue = env_text("VENTALORA_FAKE_BLE_DROP_CUE");
  auto world = fake_devices::build_fake_world(env_text("VENTALORA_FAKE_BLE"),
                                              drop_cue.empty() ? std::nullopt
                                                               : std::optional<std::filesystem::path>(drop_cue));
  if (!world) {
    std::fprintf(stderr, "%s\n", world.error().c_str());
    return 2;
  }
  auto open_ant = fake_devices::fake_ant_opener(env_text("VENTALORA_FAKE_ANT"));
  if (!open_ant) {
    std::fprintf(stderr, "%s\n", open_ant.error().c_str());
    return 2;
  }
  std::fprintf(stderr, "Fake Bluetooth devices: [%s]\n", fmt::format("{}", fmt::join(world->scenarios, ", ")).c_str());
  fake_devices::ScheduleRunner runner(std::move(world->schedules));
  return platform::run_program(argc, argv, [&](app::SetupDeps& deps) {
    deps.ble_central = world->central;
    deps.open_ant = *open_ant;
    // The fake Calibre takes any passcode; a build without one still connects it.
    deps.calibre_passcode = ble::parse_calibre_passcode("12345678");
  });
}
