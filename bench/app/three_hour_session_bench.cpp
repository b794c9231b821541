// A three-hour recording from scripted devices, headless, on the manual clock:
// a KVX-1 breathing once a second (10,800 breaths), a heart-rate strap at
// 1 Hz, a power meter at 4 Hz and the KVX-1's raw samples at 30 Hz, connected
// with the connect command's body and recorded through the real drivers and
// pipeline. Each repetition is one whole session in a fresh program state.
//   session  per breath: the session / the bare store inserting the same rows
//            (one reading, autocommitted, and the breath's 30 raw samples in
//            one transaction, on one open connection with prepared
//            statements; bench/support/bare_sqlite.h).
// The session fails (and prints no ratio) when a reading or a raw sample is
// lost. The manual clock lets the scripted analyser run far ahead of real
// time, which the real one (30 samples a second) never does: where the raw
// writer lags more than half its channel behind, the analyser waits for it,
// as it would in real time, so what is measured is our cost per breath, not
// a race the real device never runs; before the stop it waits until every
// sample sent is stored. Counters:
//   readings      readings stored (10,800 expected)
//   raw_samples   raw samples stored (324,000 expected)
//   raw_dropped   raw samples the session counted as dropped
//   paced_seconds seconds before which the analyser waited for the writer
//   rss_growth_kib  resident memory at the end less after the warm-up (the
//                   first 1,000 breaths)
// Ends with a "ratio NAME MEDIAN" line. SESSION_SECONDS in the environment
// shortens the session for a quick look.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include "app/commands/ble_connect.h"
#include "app/lifecycle.h"
#include "app/live/live_bridge.h"
#include "ble/support/fake_analysers.h"
#include "ble/support/fake_sensors.h"
#include "calc/gas_exchange.h"
#include "calc/smoothing.h"
#include "db/store.h"
#include "ble/driver/live_records.h"
#include "ble/kvx1/kvx1_protocol.h"
#include "pipeline/breath_records.h"
#include "pipeline/preview_control.h"
#include "pipeline/recording_control.h"
#include "runtime/manual_clock.h"
#include "runtime/runtime.h"
#include "support/bare_sqlite.h"
#include "support/pairs.h"
#include "support/scratch_db.h"

namespace {

using namespace ventalora;
using namespace std::chrono_literals;

int session_seconds() {
  const char* given = std::getenv("SESSION_SECONDS");
  const int n = given != nullptr ? std::atoi(given) : 0;
  return n > 0 ? n : 3 * 3600;
}

constexpr int kWarmUpBreaths = 1000;
constexpr int kRawPerBreath = 30;

// Counts the breaths shown; every payload is built all the same.
class CountingSink final : public json::EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    bytes += payload.size();
    if (event == "breath-data") ++breaths;
  }
  std::atomic<std::size_t> bytes{0};
  std::atomic<int> breaths{0};
};

std::size_t resident_kib() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / 1024;
}

// One program state with the three devices in range.
struct World {
  bench_support::ScratchDb folder{"ventalora-3h-session-"};
  std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
  std::shared_ptr<testing::FakeCentral> central = std::make_shared<testing::FakeCentral>();
  std::shared_ptr<testing::FakeAdapter> adapter = central->add_adapter("hci0");
  std::shared_ptr<testing::FakePeripheral> kvx1 = adapter->add_peripheral("F0:00:00:00:00:01", {"KVX1-0042", {}, {}, -58});
  std::shared_ptr<testing::FakePeripheral> strap = testing::add_fake_strap(*adapter, "F0:00:00:00:00:10", "HRM");
  std::shared_ptr<testing::FakePeripheral> power = testing::add_fake_power_meter(*adapter, "F0:00:00:00:00:20", "PM");
  std::shared_ptr<CountingSink> sink = std::make_shared<CountingSink>();
  runtime::Runtime rt{2, 1};
  std::shared_ptr<app::AppState> state;

  World() {
    testing::add_kvx1_gatt(*kvx1);
    app::SetupDeps deps;
    deps.app_data_dir = [dir = folder.dir() / "app"]() -> std::expected<std::filesystem::path, std::string> {
      return dir;
    };
    deps.open_ant = []() -> std::expected<std::unique_ptr<ant::AntManager>, std::string> {
      return std::unexpected(std::string("No ANT+ USB dongle found"));
    };
    deps.ble_central = central;
    deps.clock = clock;
    auto made = app::setup_app(deps);
    if (!made) throw std::runtime_error(made.error());
    state = *made;
    const db::Store store{state->db_path};
    auto person = store.create_person({.name = "Bench", .avatar_color = "#3B82F6"});
    if (!person || !store.set_active_person(person->id)) throw std::runtime_error("no person");
  }

  // Runs a task to its end, moving the clock on while more than `idle`
  // sleepers wait (a connect's time limit waits all along).
  template <class T>
  T drive(boost::asio::awaitable<T> task, std::size_t idle = 0) {
    auto done = runtime::spawn_future(rt.executor(), std::move(task));
    while (done.wait_for(1ms) != std::future_status::ready) {
      if (clock->sleepers() > idle) clock->advance(100ms);
    }
    return done.get();
  }

  void connect(const std::string& id, const char* type) {
    app::CommandCall call{"connect_device", state, sink, &rt};
    auto answer = drive(app::connect_device(call, id, type), 1);
    if (!answer) throw std::runtime_error(answer.error());
  }
};

// How many raw samples the writer has stored, read beside it on a connection
// of its own: the highest row id, as the bench's database holds this one
// session's samples and nothing is ever deleted (a count would walk them).
class RawStored {
 public:
  explicit RawStored(const std::string& db_path)
      : db_(db_path, SQLite::OPEN_READONLY), max_id_(db_, "SELECT coalesce(max(id), 0) FROM session_raw_samples") {}

  std::int64_t now() {
    max_id_.executeStep();
    const std::int64_t stored = max_id_.getColumn(0).getInt64();
    max_id_.reset();
    return stored;
  }

  // Waits in real time until at most `behind` of `sent` samples are unstored;
  // gives up after ten seconds (samples that were lost never come, and the
  // count at the end tells). True when it had to wait.
  bool wait_until(std::int64_t sent, std::int64_t behind) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    bool waited = false;
    while (sent - now() > behind && std::chrono::steady_clock::now() < give_up) {
      waited = true;
      std::this_thread::sleep_for(200us);
    }
    return waited;
  }

 private:
  SQLite::Database db_;
  SQLite::Statement max_id_;
};

// The raw writer's slack before the analyser waits for it: half its channel.
constexpr std::int64_t kRawSlack = static_cast<std::int64_t>(ble::kRawChannelCapacity / 2);

// One second of the session: the sensors' values, the raw samples, then the
// breath, which is waited for so nothing piles up.
void one_second(World& w, int n) {
  w.clock->advance(1s);
  w.strap->notify(ble::uuids::kHeartRateMeasurement, testing::heart_rate_bytes(140));
  for (int q = 0; q < 4; ++q) {
    // 90 rpm: a crank revolution every 2/3 s (683/1024 s).
    const int revolutions = (n * 4 + q) * 3 / 8;
    w.power->notify(ble::uuids::kCyclingPowerMeasurement,
                    testing::cycling_power_bytes(220, static_cast<std::uint16_t>(revolutions),
                                                 static_cast<std::uint16_t>(revolutions * 683)));
  }
  for (int r = 0; r < kRawPerBreath; ++r) {
    const auto ms = static_cast<std::uint32_t>(n * 1000 + r * 33);
    w.kvx1->notify(ble::kvx1::kRaw, testing::kvx1_raw_bytes(ms, 16.2, 4.2, -300, 2, static_cast<std::uint16_t>(n)));
  }
  testing::Kvx1Breath breath;
  breath.n = static_cast<std::uint16_t>(n);
  breath.duration_ms = 1000;
  w.kvx1->notify(ble::kvx1::kBreath, testing::kvx1_breath_bytes(breath));
  while (w.sink->breaths.load() < n) std::this_thread::yield();
}

void BM_ThreeHourSession(benchmark::State& state) {
  const int seconds = session_seconds();
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<World>();
    World& w = *world;
    w.connect("F0:00:00:00:00:01", "kvx1");
    w.connect("F0:00:00:00:00:10", "HeartRate");
    w.connect("F0:00:00:00:00:20", "CyclingPower");
    auto started = w.drive(pipeline::start_preview_session(app::live_state(*w.state), w.sink, w.rt.executor(), true));
    if (!started) {
      state.SkipWithError(started.error().c_str());
      break;
    }
    auto session = w.drive(pipeline::begin_recording(app::live_state(*w.state), {"cycling", std::nullopt}));
    if (!session) {
      state.SkipWithError(session.error().c_str());
      break;
    }
    state.ResumeTiming();

    RawStored raw_stored{w.state->db_path};
    std::size_t warm_kib = 0;
    int paced = 0;
    for (int n = 1; n <= seconds; ++n) {
      if (raw_stored.wait_until(std::int64_t{n - 1} * kRawPerBreath, kRawSlack - kRawPerBreath)) ++paced;
      one_second(w, n);
      if (n == std::min(kWarmUpBreaths, seconds)) warm_kib = resident_kib();
    }
    raw_stored.wait_until(std::int64_t{seconds} * kRawPerBreath, 0);
    auto stopped = w.drive(pipeline::stop_live(app::live_state(*w.state), w.sink));

    state.PauseTiming();
    const std::size_t end_kib = resident_kib();
    const db::Store store{w.state->db_path};
    const auto readings = store.get_readings(*session);
    const auto raw = store.get_raw_samples(*session);
    const std::size_t stored = readings ? readings->size() : 0;
    state.counters["readings"] = static_cast<double>(stored);
    const std::size_t raw_count = raw ? raw->size() : 0;
    const auto dropped = store.raw_samples_dropped(*session);
    state.counters["raw_samples"] = static_cast<double>(raw_count);
    state.counters["raw_dropped"] = dropped ? static_cast<double>(*dropped) : -1.0;
    state.counters["paced_seconds"] = paced;
    state.counters["rss_growth_kib"] = static_cast<double>(end_kib) - static_cast<double>(warm_kib);
    if (!stopped) {
      state.SkipWithError(stopped.error().c_str());
      break;
    }
    if (stored != static_cast<std::size_t>(seconds)) {
      state.SkipWithError(("readings lost: " + std::to_string(stored) + " of " + std::to_string(seconds)).c_str());
      break;
    }
    const std::size_t raw_sent = static_cast<std::size_t>(seconds) * kRawPerBreath;
    if (raw_count != raw_sent) {
      state.SkipWithError(("raw samples lost: " + std::to_string(raw_count) + " of " + std::to_string(raw_sent) +
                           " stored, " + (dropped ? std::to_string(*dropped) : dropped.error()) + " counted dropped")
                              .c_str());
      break;
    }
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * seconds);
}

void BM_BareInsert(benchmark::State& state) {
  const int seconds = session_seconds();
  for (auto _ : state) {
    state.PauseTiming();
    bench_support::ScratchDb folder{"ventalora-3h-bare-"};
    const std::string session = bench_support::add_session(folder.path());
    bench_support::BareSqlite bare{folder.path()};
    // The rows the session stores for the same breaths, made before timing.
    calc::BreathSmoother smoother;
    testing::Kvx1Breath breath;
    breath.duration_ms = 1000;
    const auto frame = ble::kvx1::parse_breath(testing::kvx1_breath_bytes(breath));
    const auto reading = smoother.apply(*calc::gas_exchange(calc::MetabolicModel::Kvx1, *frame));
    std::vector<db::RawSample> raw(kRawPerBreath, db::RawSample{0, 0, 16.2, 4.2, std::nullopt, -30.0, 2, 0});
    state.ResumeTiming();

    for (int n = 1; n <= seconds; ++n) {
      bare.insert_reading(pipeline::new_reading(session, *reading, n, {140, 220, 90}));
      for (int r = 0; r < kRawPerBreath; ++r) raw[static_cast<std::size_t>(r)].t_ms = n * 1000 + r * 33;
      bare.insert_raw_samples(session, raw);
    }
  }
  state.SetItemsProcessed(state.iterations() * seconds);
}

BENCHMARK(BM_ThreeHourSession)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BareInsert)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench_support::run_pairs(argc, argv, {{"session", "BM_ThreeHourSession", "BM_BareInsert"}}, 3);
}
