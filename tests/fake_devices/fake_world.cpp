/*
 * Turns a comma-separated list of scenario names into scripted Bluetooth devices and plays their
 * notifications on a timer. The builder looks each name up in a table whose entry adds a
 * peripheral to the adapter and pushes the device's timed actions on the world. Those actions hold
 * shared pointers to the peripheral and its state, so the list of schedules can be moved out of
 * the world and handed to the runner. The runner plays them all on one thread, so two actions
 * never overlap. State that write handlers share with them, or with each other, is atomic or
 * behind a mutex.
 */
#include "fake_devices/fake_world.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "ble/support/fake_analysers.h"
#include "ble/support/fake_sensors.h"
#include "ble/support/fake_vo2master.h"
#include "ble/vo2master/vo2master_records.h"

namespace ventalora::fake_devices {

namespace {

using namespace std::chrono_literals;
using testing::FakeAdapter;
using testing::FakePeripheral;

// A slow swing between -1 and 1, so values move like a person's.
double swing(std::uint64_t tick, double period_ticks) {
  // One full swing takes `period_ticks` runs: with a period of 20, tick 5 gives 1, tick 10 about 0
  // and tick 15 gives -1.
  return std::sin(static_cast<double>(tick) * 2.0 * 3.14159265358979 / period_ticks);
}

// A KVX-1 that breathes every 3 s, reports its status every second, sends
// raw samples at 30 Hz and restarts its fresh-air clock on CMD_FRC.
void add_kvx1(FakeWorld& world, FakeAdapter& adapter, bool warming) {
  auto p = adapter.add_peripheral("F0:00:00:00:00:01", {"KVX1-0042", {}, {}, -58});
  testing::add_kvx1_gatt(*p);
  // Shared by the write handler and the status schedule, which may run on different threads, hence
  // the atomics. The clock starts at 600, so before the first CMD_FRC the device reports a
  // calibration some time ago rather than a fresh one.
  struct State {
    std::atomic<int> warmup;
    std::atomic<int> since_frc{600};
    std::atomic<bool> started{false};  // warming starts with the first streaming
  };
  auto state = std::make_shared<State>();
  // At 100 the warm-up branch below never runs, and `started` then has no effect.
  state->warmup = warming ? 0 : 100;
  p->on_write(ble::kvx1::kCommand, [state](FakePeripheral&, std::span<const std::uint8_t> bytes) {
    if (!bytes.empty() && bytes[0] == ble::kvx1::kCmdFrc) state->since_frc = 0;
    if (!bytes.empty() && bytes[0] == ble::kvx1::kCmdStart) state->started = true;
  });
  // Breath numbers start at 1 because ticks start at 0. Expired volume moves between 750 and 1050
  // ml: tick 5 gives 1050 ml out and 1030 ml in. The periods 20, 13 and 17 share no factor, so the
  // same mix of values returns only after 4420 breaths.
  world.schedules.push_back({3000ms, [p](std::uint64_t tick) {
                               testing::Kvx1Breath b;
                               b.n = static_cast<std::uint16_t>(tick + 1);
                               b.expired_ml = static_cast<std::uint16_t>(900 + 150 * swing(tick, 20));
                               b.inspired_ml = static_cast<std::uint16_t>(b.expired_ml - 20);
                               b.o2_pct = 16.2 + 0.3 * swing(tick, 13);
                               b.co2_pct = 4.2 + 0.3 * swing(tick, 17);
                               p->notify(ble::kvx1::kBreath, testing::kvx1_breath_bytes(b));
                             }});
  world.schedules.push_back({1000ms, [p, state](std::uint64_t) {
                               // The value is read before it is raised, so each status sends the
                               // percentage from before its own step. After the start command the
                               // statuses read 0, 10, 20 and so on, and the eleventh is the first
                               // with 100 and a clear warming flag.
                               const int warmup = state->warmup;
                               if (warmup < 100 && state->started) state->warmup = std::min(100, warmup + 10);
                               // The old count is sent and then raised: the first status after
                               // CMD_FRC says 0, the next 1. It counts seconds only because this
                               // schedule runs once a second.
                               const int since = state->since_frc++;
                               p->notify(ble::kvx1::kStatus,
                                         // Warming up (flag bit 0) until 100 %, then streaming (state 1).
                                         testing::kvx1_status_bytes(static_cast<std::uint8_t>(warmup),
                                                                    static_cast<std::uint16_t>(since), 0x03,
                                                                    warmup < 100 ? 0x01 : 0x00, 0x01));
                             }});
  world.schedules.push_back({33ms, [p](std::uint64_t tick) {
                               // Sample time comes from the tick, not from a clock, so a late run
                               // still carries evenly spaced times. The first 40 % of each 3 s is
                               // breathing in: tick 36 is 1188 ms (phase 0.396, room air), tick 37
                               // is 1221 ms (0.407, expired air). Tick 91, at 3003 ms, opens the
                               // second breath.
                               const std::uint64_t ms = tick * 33;
                               const double phase = static_cast<double>(ms % 3000) / 3000.0;
                               const bool out = phase >= 0.4;
                               p->notify(ble::kvx1::kRaw,
                                         testing::kvx1_raw_bytes(static_cast<std::uint32_t>(ms), out ? 16.2 : 20.9,
                                                                 out ? 4.2 : 0.04,
                                                                 static_cast<std::int16_t>(out ? -400 : 400),
                                                                 out ? 2 : 1, static_cast<std::uint16_t>(ms / 3000)));
                             }});
}

// A Calibre Bio that takes any passcode and breathes every 3.5 s.
void add_calibre(FakeWorld& world, FakeAdapter& adapter) {
  auto p = adapter.add_peripheral("F0:00:00:00:00:02", {"CALIBRE-1234", {}, {}, -64});
  testing::add_calibre_gatt(*p);
  // `resting` fills in the whole breath and only two values are replaced, so the others stay as it
  // set them. Expired volume runs from 730 to 970 ml.
  world.schedules.push_back({3500ms, [p](std::uint64_t tick) {
                               auto b = testing::CalibreBreath::resting(static_cast<std::uint16_t>(tick + 1));
                               b.o2_pct = 16.4 + 0.3 * swing(tick, 11);
                               b.expired_ml = static_cast<std::uint32_t>(850 + 120 * swing(tick, 19));
                               p->notify(ble::calibre::kBreath, testing::calibre_breath_bytes(b));
                             }});
}

// A VO2 Master (firmware 2) that keeps the settings it is told, answers the
// requests for them, and breathes every 3 s. `stubborn`: it keeps venturi
// "resting" and mask "petite" whatever it is told, so the program's stored
// settings (medium, medium unless changed) differ from the device's.
void add_vo2master(FakeWorld& world, FakeAdapter& adapter, bool stubborn) {
  auto p = testing::add_fake_vo2master(adapter);
  struct State {
    std::mutex mutex;
    std::uint16_t venturi = 1, mask = 3, mode = 1, device_state = 0;
  };
  auto state = std::make_shared<State>();
  // These values last because the setters below skip the store when `stubborn` is set, so a later
  // read returns 4 and 0 whatever was written.
  if (stubborn) state->venturi = 4, state->mask = 0;
  p->on_write(ble::vo2master_uuids::kCommand, [state, stubborn](FakePeripheral& self,
                                                                std::span<const std::uint8_t> bytes) {
    // A command is two little-endian 16-bit numbers, id then value: 03 00 02 00 is id 3 with value
    // 2. Shorter writes are dropped without an answer.
    if (bytes.size() < 4) return;
    const std::uint16_t id = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    const std::uint16_t value = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
    // Filled under the lock but sent after it is released, so a subscriber that writes a new
    // command from within the notification does not meet a held mutex.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> answer;
    {
      std::lock_guard lock(state->mutex);
      // Ids 3, 20 and 32 store a setting silently, and 4, 21 and 33 read it back. Id 1 stores the
      // device state and also echoes it; id 2 only reads it. Other ids are ignored.
      switch (id) {
        case 3: if (!stubborn) state->venturi = value; break;
        case 20: if (!stubborn) state->mask = value; break;
        case 32: state->mode = value; break;
        case 1: state->device_state = value; answer = {{1, value}}; break;
        case 2: answer = {{2, state->device_state}}; break;
        case 4: answer = {{4, state->venturi}}; break;
        case 21: answer = {{21, state->mask}}; break;
        case 33: answer = {{33, state->mode}}; break;
        default: break;
      }
    }
    if (answer) self.notify(ble::vo2master_uuids::kCommandOutput, testing::vo2master_output(answer->first, answer->second));
  });
  world.schedules.push_back({3000ms, [p](std::uint64_t tick) {
                               testing::notify_breath(*p, static_cast<std::uint16_t>(1500 + 200 * swing(tick, 15)));
                             }});
}

// A heart-rate strap at 1 Hz, between about 110 and 130 bpm.
void add_strap(FakeWorld& world, FakeAdapter& adapter, std::string id, std::optional<std::string> name) {
  auto p = testing::add_fake_strap(adapter, std::move(id), std::move(name));
  world.schedules.push_back({1000ms, [p](std::uint64_t tick) {
                               // The beat interval is sent in units of 1/1024 s, so 61440 (60 x
                               // 1024) divided by the rate gives it: 120 bpm is 512, half a
                               // second. The rate stays between 110 and 130, so the divisor is
                               // never zero.
                               const auto bpm = static_cast<std::uint8_t>(120 + 10 * swing(tick, 60));
                               p->notify(ble::uuids::kHeartRateMeasurement,
                                         testing::heart_rate_bytes(bpm, static_cast<std::uint16_t>(61440 / bpm)));
                             }});
}

// A power meter at 4 Hz: about 200 W at 90 rpm, with crank revolution data.
void add_power_meter(FakeWorld& world, FakeAdapter& adapter) {
  auto p = testing::add_fake_power_meter(adapter, "F0:00:00:00:00:20", "Crank PM 4410");
  world.schedules.push_back({250ms, [p](std::uint64_t tick) {
                               const double seconds = static_cast<double>(tick) * 0.25;
                               const auto revs = static_cast<std::uint32_t>(seconds * 1.5);  // 90 rpm
                               // Derived from the whole revolutions, not from `seconds`, so it is
                               // the time of the last completed turn in 1/1024 s. Tick 8 (2 s)
                               // gives 3 turns at 2048; tick 9 (2.25 s) still gives 3 at 2048. A
                               // reader that divides the differences therefore gets 90 rpm. Both
                               // numbers are cut to 16 bits and wrap, the time after 64 s.
                               const auto event_time = static_cast<std::uint32_t>(revs / 1.5 * 1024.0);
                               const auto watts = static_cast<std::int16_t>(200 + 25 * swing(tick, 80));
                               p->notify(ble::uuids::kCyclingPowerMeasurement,
                                         testing::cycling_power_bytes(watts, static_cast<std::uint16_t>(revs),
                                                                      static_cast<std::uint16_t>(event_time)));
                             }});
}

// A smart trainer offering only the Fitness Machine service, at 4 Hz. Its
// Supported Power Range is 25-2000 W, so a rest stage's 0 W goes out as 25 W.
void add_trainer(FakeWorld& world, FakeAdapter& adapter) {
  auto p = testing::add_fake_trainer(adapter, "F0:00:00:00:00:30", "Smart Trainer X1", -55,
                                     {0x19, 0x00, 0xD0, 0x07, 0x01, 0x00});
  world.schedules.push_back({250ms, [p](std::uint64_t tick) {
                               // Power follows the swing alone, between 160 and 200 W; a target
                               // set by the program does not change it.
                               const auto watts = static_cast<std::int16_t>(180 + 20 * swing(tick, 80));
                               p->notify(ble::uuids::kIndoorBikeData, testing::indoor_bike_bytes(watts, 88.0));
                             }});
}

// The ids the cue file names; empty for an empty file (every device).
std::set<std::string> named_ids(const std::filesystem::path& cue) {
  // Trailing white space goes, so files with CRLF line ends match too, but leading spaces stay
  // part of the id. A file with only blank lines, or one that cannot be opened, gives the empty
  // set as well.
  std::set<std::string> ids;
  std::ifstream in(cue);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (!line.empty()) ids.insert(line);
  }
  return ids;
}

// Checks the cue file four times a second and takes the devices it names
// out of range, or brings them back once it is gone.
void watch_drop_cue(FakeWorld& world, std::shared_ptr<FakeAdapter> adapter, std::filesystem::path cue) {
  // Holds the ids this watcher has taken out, so that each device is dropped or restored once per
  // change and not at every check. Deleting one line from a cue file that still exists brings just
  // that device back.
  auto gone = std::make_shared<std::set<std::string>>();  // touched by the schedule's thread only
  world.schedules.push_back({250ms, [adapter = std::move(adapter), cue = std::move(cue), gone](std::uint64_t) {
                               std::error_code error;
                               // The overload with an error code does not throw, which would end
                               // the program on the runner's thread; an error counts as no cue.
                               const bool present = std::filesystem::exists(cue, error);
                               const std::set<std::string> named = present ? named_ids(cue) : std::set<std::string>{};
                               for (const auto& p : adapter->in_range()) {
                                 const bool out = present && (named.empty() || named.contains(p->id()));
                                 if (out && !gone->contains(p->id())) {
                                   // Connects are refused before the link is cut, so a client that
                                   // reconnects at once is already turned away.
                                   p->fail_always("connect", "Device out of range");
                                   p->drop_connection();
                                   gone->insert(p->id());
                                 } else if (!out && gone->erase(p->id()) > 0) {
                                   p->clear_failure("connect");
                                 }
                               }
                             }});
}

using Builder = void (*)(FakeWorld&, FakeAdapter&);

struct Scenario {
  std::string_view name;
  Builder build;
};

// Names are listed in errors in this order. Captureless lambdas fix the extra arguments, since a
// Builder takes only the world and the adapter. The two kvx1 entries use the same device id, so
// they are alternatives rather than a pair.
constexpr Scenario kScenarios[] = {
    {"kvx1", [](FakeWorld& w, FakeAdapter& a) { add_kvx1(w, a, false); }},
    {"kvx1-warming", [](FakeWorld& w, FakeAdapter& a) { add_kvx1(w, a, true); }},
    {"calibre", add_calibre},
    {"vo2master", [](FakeWorld& w, FakeAdapter& a) { add_vo2master(w, a, false); }},
    {"vo2master-mismatch", [](FakeWorld& w, FakeAdapter& a) { add_vo2master(w, a, true); }},
    {"strap", [](FakeWorld& w, FakeAdapter& a) { add_strap(w, a, "F0:00:00:00:00:10", "HRM-Pro 7731"); }},
    {"strap-unnamed", [](FakeWorld& w, FakeAdapter& a) { add_strap(w, a, "F0:00:00:00:00:11", std::nullopt); }},
    {"power", add_power_meter},
    {"trainer", add_trainer},
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string_view> fake_scenario_names() {
  std::vector<std::string_view> out;
  for (const auto& s : kScenarios) out.push_back(s.name);
  return out;
}

std::expected<FakeWorld, std::string> build_fake_world(std::string_view scenarios,
                                                       std::optional<std::filesystem::path> drop_cue) {
  FakeWorld world;
  auto adapter = world.central->add_adapter("hci0");
  while (!scenarios.empty()) {
    const auto comma = scenarios.find(',');
    const std::string_view name = trimmed(scenarios.substr(0, comma));
    // Without a comma the rest must be set to empty here: `npos + 1` wraps to 0, and the loop
    // would read the same text forever. For "strap,,power" the middle piece is empty and is
    // skipped below.
    scenarios = comma == std::string_view::npos ? std::string_view() : scenarios.substr(comma + 1);
    if (name.empty()) continue;
    const Scenario* found = nullptr;
    for (const auto& s : kScenarios) {
      if (s.name == name) found = &s;
    }
    // The first unknown name ends the build, and the devices made so far go with the local world.
    if (found == nullptr) {
      return std::unexpected(fmt::format("Unknown fake Bluetooth scenario: {} (known: {})", name,
                                         fmt::join(fake_scenario_names(), ", ")));
    }
    found->build(world, *adapter);
    world.scenarios.emplace_back(name);
  }
  if (drop_cue) watch_drop_cue(world, adapter, std::move(*drop_cue));
  return world;
}

struct ScheduleRunner::State {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
};

// The thread's lambda keeps its own reference to the state and owns the schedules.
ScheduleRunner::ScheduleRunner(std::vector<Schedule> schedules) : state_(std::make_shared<State>()) {
  state_->thread = std::thread([state = state_, schedules = std::move(schedules)] {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<std::uint64_t> ticks(schedules.size(), 0);
    std::unique_lock lock(state->mutex);
    while (!state->stop) {
      auto next = Clock::time_point::max();
      for (std::size_t i = 0; i < schedules.size(); ++i) {
        // Due times are counted from the common start, so delays do not add up. At 250 ms the
        // first run is due at 250 and gets tick 0. If the thread is held up until 900 ms, the
        // missed runs follow one per pass, without a tick being lost, and the next waits for 1000
        // ms.
        const auto due = start + schedules[i].period * static_cast<std::int64_t>(ticks[i] + 1);
        if (due <= Clock::now()) {
          // The lock is released while the action runs, so the destructor can set `stop`
          // meanwhile. The flag is looked at only between passes, so other actions already due in
          // this pass still run.
          lock.unlock();
          schedules[i].act(ticks[i]++);
          lock.lock();
        }
        next = std::min(next, start + schedules[i].period * static_cast<std::int64_t>(ticks[i] + 1));
      }
      // With no schedules there is no deadline, so the thread sleeps until it is stopped.
      if (next == Clock::time_point::max()) {
        state->wake.wait(lock, [&] { return state->stop; });
      } else {
        state->wake.wait_until(lock, next, [&] { return state->stop; });
      }
    }
  });
}

ScheduleRunner::~ScheduleRunner() {
  {
    // Setting the flag under the mutex keeps it from falling between the thread's check and its
    // sleep, where the wake-up would be lost. After the join no action runs any more. An action
    // must not destroy the runner, as a thread cannot join itself.
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
  state_->thread.join();
}

}  // namespace ventalora::fake_devices
