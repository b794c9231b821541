/*
 * Plays an ANT stick with made-up sensors on a fake USB bus, so that the real manager can be run
 * against it. Frames written by the manager arrive in reply(), which keeps the channel table and
 * answers at once. A thread calls turn() about four times a second and pushes a page for each
 * channel locked on to a device, or the close of a channel that ends. Both work on one State under
 * its mutex, which must be released before the fake device is called.
 */
#include "fake_devices/fake_ant_stick.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <span>
#include <utility>


#include "ant/stick/ant_frame.h"
#include "ant/support/fake_usb.h"
#include "ant/support/stick_frames.h"

namespace ventalora::fake_devices {

namespace {

using ant::testing::Bytes;
namespace frames = ant::testing;

constexpr std::chrono::milliseconds kPagePeriod{250};  // 4 Hz, the profiles' rate
constexpr std::uint8_t kPowerType = ant::kAntBikePowerType;
constexpr std::uint8_t kHrType = ant::kAntHeartRateType;
// A made-up key: the fake stick accepts any.
constexpr ant::NetworkKey kFakeNetworkKey{0x3A, 0x71, 0x0C, 0xE5, 0x48, 0x9D, 0x26, 0xB0};

const FakeAntDevice kStrap{12345, kHrType, 1, 1, 87654321};      // Garmin #4321
const FakeAntDevice kMeter{4660, kPowerType, 5, 32, 123456789};  // Wahoo #6789
const FakeAntDevice kNeighbour{4661, kPowerType, 5, 51, 20242};  // Favero #242

// Byte number index, counted from the lowest: byte(4660, 0) is 0x34 and byte(4660, 1) is 0x12.
std::uint8_t byte(std::uint32_t value, int index) { return static_cast<std::uint8_t>(value >> (8 * index)); }

Bytes manufacturer_page(const FakeAntDevice& d) {
  return {80, 0xFF, 0xFF, 1, byte(d.manufacturer_id, 0), byte(d.manufacturer_id, 1), 1, 0};
}
Bytes product_page(const FakeAntDevice& d) {
  return {81, 0xFF, 0xFF, 1, byte(d.serial, 0), byte(d.serial, 1), byte(d.serial, 2), byte(d.serial, 3)};
}

}  // namespace

// Shared by the stick object, the reply callback and the page thread, each through its own
// shared_ptr, so it lasts until the last of them is gone.
struct FakeAntStick::State {
  struct Channel {
    std::uint8_t type = 0;
    std::uint16_t number = 0;  // 0: any device of the type
    bool open = false;
    std::optional<FakeAntDevice> device;  // the one the channel locked on to
    std::chrono::steady_clock::time_point opened_at;
    std::uint32_t sent = 0;
    std::uint16_t beat_time = 0;  // heart rate: 1/1024 s
  };

  FakeAntScenario scenario;
  ant::testing::FakeUsb usb;
  // Made from usb, so it must stay declared after it.
  std::shared_ptr<ant::testing::FakeDevice> stick = usb.add();
  std::mutex mutex;
  // The _any variant is needed for a wait that takes a stop token.
  std::condition_variable_any wake;
  std::map<std::uint8_t, Channel> channels;
  bool end_requested = false;
  bool pulled = false;

  explicit State(FakeAntScenario s) : scenario(std::move(s)) {}

  // The first match in scenario order wins: with three devices in "neighbours", a power channel
  // with number 0 gets 4660 and not 4661.
  std::optional<FakeAntDevice> find(std::uint8_t type, std::uint16_t number) const {
    for (const auto& d : scenario.devices) {
      if (d.type == type && (number == 0 || d.number == number)) return d;
    }
    return std::nullopt;
  }

  // The stick's replies to one frame written to it.
  std::vector<Bytes> reply(std::span<const std::uint8_t> frame) {
    // Five bytes are a sync byte, length, message id, one payload byte and checksum; the payload
    // starts with the channel number.
    if (frame.size() < 5) return {};
    const std::uint8_t id = frame[2];
    const auto payload = frame.subspan(3, frame[1]);
    const std::uint8_t channel = payload[0];
    std::lock_guard lock(mutex);
    switch (id) {
      case ant::kMsgChannelId:
        if (payload.size() >= 4) {
          // Low byte first: 0x34, 0x12 gives 4660. The new id takes effect at the next open, where
          // the device is looked up.
          channels[channel].number = static_cast<std::uint16_t>(payload[1] | (payload[2] << 8));
          channels[channel].type = payload[3];
        }
        return {};
      case ant::kMsgOpenChannel: {
        auto& c = channels[channel];
        c.open = true;
        // Locking on happens here or not at all. Without a match the channel stays open as
        // searching until turn() closes it after the timeout.
        c.device = find(c.type, c.number);
        c.opened_at = std::chrono::steady_clock::now();
        return {frames::open_confirmed(channel)};
      }
      case ant::kMsgCloseChannel:
        channels.erase(channel);
        return {};
      case ant::kMsgRequestMessage: {
        auto c = channels.find(channel);
        if (payload.size() < 2 || payload[1] != ant::kMsgChannelId || c == channels.end() || !c->second.device) return {};
        std::vector<Bytes> ids;
        for (const auto& d : scenario.devices) {
          // A channel opened with number 0 lists all devices of its type, so in "neighbours" both
          // power meters answer. Otherwise only entries with the locked device's number are
          // listed.
          const bool bound = c->second.number == 0 ? d.type == c->second.type : d.number == c->second.device->number;
          if (bound) ids.push_back(frames::channel_id(channel, d.number, d.type, d.transmission));
        }
        return ids;
      }
      default:
        return {};
    }
  }

  Bytes next_page(Channel& c) {
    const FakeAntDevice& d = *c.device;
    // Counts the pages of this channel from 0. The first two of each 16 identify the device, so a
    // listener learns it right after the open and again about every 4 s.
    const std::uint32_t n = c.sent++;
    if (n % 16 == 0) return product_page(d);
    if (n % 16 == 1) return manufacturer_page(d);
    if (d.type == kPowerType) {
      // The values change every 8 pages: n = 20 gives 180 + 10 * 2 = 200 W and a cadence of 90.
      // Power runs from 180 to 230, then starts over.
      const std::uint16_t watts = static_cast<std::uint16_t>(180 + 10 * ((n / 8) % 6));
      const std::uint8_t cadence = static_cast<std::uint8_t>(88 + (n / 8) % 5);
      return {0x10, byte(n, 0), 0xFF, cadence, 0, 0, byte(watts, 0), byte(watts, 1)};
    }
    const std::uint8_t bpm = static_cast<std::uint8_t>(118 + (n / 8) % 8);
    // Adds the length of one beat: at 120 bpm 61440 / 120 = 512 units, half a second. The 16-bit
    // sum wraps around after 64 s.
    c.beat_time = static_cast<std::uint16_t>(c.beat_time + 60 * 1024 / bpm);
    return {0x04, 0xFF, 0xFF, 0xFF, byte(c.beat_time, 0), byte(c.beat_time, 1), byte(n, 0), bpm};
  }

  // Out of its socket the stick forgets its channels and answers nothing.
  // (The fake device's lock is taken after ours is released: a write holds
  // it while it asks for our reply.)
  void pull() {
    {
      std::lock_guard lock(mutex);
      pulled = true;
      channels.clear();
    }
    stick->pull();
  }

  // What the stick reports in one turn: a page on every channel that has its
  // device, or the close of the channels that end now.
  std::vector<Bytes> turn(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex);
    if (pulled) return {};
    std::error_code ec;
    // With the error code a failed look at the path counts as no cue; without it the exception
    // would end the process from the page thread.
    const bool ending = end_requested || (scenario.end_cue && std::filesystem::exists(*scenario.end_cue, ec));
    // One request covers one turn, so channels opened later stream on unless the cue file exists.
    end_requested = false;
    std::vector<Bytes> out;
    for (auto it = channels.begin(); it != channels.end();) {
      auto& [number, c] = *it;
      // A locked channel is lost only when the streams end, a searching one only by its timeout.
      const bool lost = c.device ? ending : now - c.opened_at >= scenario.search_timeout;
      if (c.open && lost) {
        out.push_back(frames::channel_closed(number));
        it = channels.erase(it);
        continue;
      }
      if (c.open && c.device) out.push_back(frames::page_frame(number, next_page(c)));
      ++it;
    }
    return out;
  }
};

const std::pair<std::string_view, std::vector<FakeAntDevice>> kScenarios[] = {
    {"strap-and-meter", {kStrap, kMeter}},
    {"neighbours", {kStrap, kMeter, kNeighbour}},
    {"empty", {}},
};

std::optional<FakeAntScenario> fake_ant_scenario(std::string_view name) {
  for (const auto& [known, devices] : kScenarios) {
    if (known == name) return FakeAntScenario{devices};
  }
  return std::nullopt;
}

bool unplugged(const FakeAntScenario& scenario) {
  std::error_code ec;
  return scenario.unplug_cue && std::filesystem::exists(*scenario.unplug_cue, ec);
}

std::vector<std::string_view> fake_ant_scenario_names() {
  std::vector<std::string_view> names;
  for (const auto& scenario : kScenarios) names.push_back(scenario.first);
  return names;
}

FakeAntStick::FakeAntStick(FakeAntScenario scenario) : state_(std::make_shared<State>(std::move(scenario))) {
  // The callback is in place before the thread starts. Both lambdas hold the state and not this
  // object.
  state_->stick->respond([state = state_](std::span<const std::uint8_t> frame) { return state->reply(frame); });
  pages_ = std::jthread([state = state_](std::stop_token stop) {
    while (!stop.stop_requested()) {
      // Looked at before the turn, so that no page follows once the cue is seen.
      if (unplugged(state->scenario)) state->pull();
      for (auto& frame : state->turn(std::chrono::steady_clock::now())) state->stick->push_read(std::move(frame));
      std::unique_lock lock(state->mutex);
      // The predicate is never true: the wait lasts the full period unless a stop request cuts it
      // short.
      state->wake.wait_for(lock, stop, kPagePeriod, [] { return false; });
    }
  });
}

FakeAntStick::~FakeAntStick() {
  // The thread is joined first, so nothing is pushed during the clean-up. Dropping the callback
  // also breaks a cycle, since the state owns the fake device and the callback owns the state.
  pages_.request_stop();
  pages_.join();
  state_->stick->respond(nullptr);  // the stick outlives this object inside the manager
}

std::expected<std::unique_ptr<ant::AntManager>, std::string> FakeAntStick::open(ant::AntManagerOptions options) {
  // A key given by the caller takes precedence.
  if (!options.network_key) options.network_key = kFakeNetworkKey;
  return ant::AntManager::create(state_->usb, std::move(options));
}

// Only leaves a request; the closes go out with the next turn of the page thread.
void FakeAntStick::end_streams() {
  std::lock_guard lock(state_->mutex);
  state_->end_requested = true;
}

void FakeAntStick::pull() { state_->pull(); }

bool FakeAntStick::pulled() const {
  std::lock_guard lock(state_->mutex);
  return state_->pulled;
}

}  // namespace ventalora::fake_devices
