#pragma once
// A scripted ANT USB stick with ANT+ devices around it, for the fake-devices
// program and its tests. The real AntManager drives it over the fake USB bus
// of the ANT tests: a channel opened for a device type locks on to a device
// of that type (the device its Channel ID names, or the first one in the list
// for the wildcard 0), answers the request for its Channel ID (on a wildcard
// channel with every device of the type, as a search sees them one after the
// other) and from then on receives that device's pages four times a second:
// its data pages with the manufacturer and product pages between them. A
// channel whose device is not around is closed by the stick after its search
// time-out. The streams end, as when the devices go out of range, when
// end_streams() is called or, for as long as it exists, the end cue file of
// the scenario.
//
// The stick is pulled out, for good, by pull() or once the unplug cue file
// of the scenario exists: from then on its transfers fail as libusb's do for
// a removed device (so the manager's I/O thread ends) and the bus no longer
// lists it. While the cue exists no stick is found; once it is gone a new
// stick (a new FakeAntStick) can be opened with the same devices around it.
//
// Scenarios (the environment variable VENTALORA_FAKE_ANT lists them, fake_ant.h):
//   "strap-and-meter"  a heart-rate strap (#12345, Garmin) and a power meter
//                      (#4660, Wahoo)
//   "neighbours"       the strap and two power meters side by side (#4660
//                      Wahoo, then #4661 Favero)
//   "empty"            a stick with nothing around it
// VENTALORA_FAKE_ANT_END_CUE and VENTALORA_FAKE_ANT_UNPLUG_CUE name the cue
// files of the program's stick (fake_ant.cpp).
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ant/manager/manager.h"

namespace ventalora::fake_devices {

struct FakeAntDevice {
  std::uint16_t number = 0;
  std::uint8_t type = 0;  // 11 power meter, 120 heart rate
  std::uint8_t transmission = 0;
  std::uint16_t manufacturer_id = 0;
  std::uint32_t serial = 0;
};

struct FakeAntScenario {
  std::vector<FakeAntDevice> devices;
  // While this file exists every stream ends.
  std::optional<std::filesystem::path> end_cue;
  // While this file exists the stick is out (and one that was in is pulled).
  std::optional<std::filesystem::path> unplug_cue;
  // How long a channel looks for a device that is not around before the
  // stick closes it.
  std::chrono::milliseconds search_timeout{10'000};
};

// The scenario of a name above; none for any other name.
std::optional<FakeAntScenario> fake_ant_scenario(std::string_view name);
std::vector<std::string_view> fake_ant_scenario_names();

// True while the scenario's unplug cue file exists.
bool unplugged(const FakeAntScenario& scenario);

class FakeAntStick {
 public:
  explicit FakeAntStick(FakeAntScenario scenario);
  ~FakeAntStick();
  FakeAntStick(const FakeAntStick&) = delete;
  FakeAntStick& operator=(const FakeAntStick&) = delete;

  // The real manager on this stick. The network key is a made-up one unless
  // `options` brings its own.
  std::expected<std::unique_ptr<ant::AntManager>, std::string> open(ant::AntManagerOptions options = {});

  // Every channel that receives a device now is closed by the stick.
  void end_streams();

  // The stick is pulled out (see above); pulled() stays true from then on.
  void pull();
  bool pulled() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::jthread pages_;
};

}  // namespace ventalora::fake_devices
