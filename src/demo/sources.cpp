/*
 * Produces the demo devices' data in coroutines that loop while their ticket is current, sleeping
 * on the target's clock between ticks. Each draws its values from a generator seeded for it alone.
 * Heart rate and power go through a feed of the sensor hub as well as out as events, and the
 * breath source reads the hub's latest values for each breath. A stop is noticed only once the
 * current sleep returns.
 */
#include "demo/sources.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

#include "calc/gas_exchange.h"
#include "demo/synthesize.h"
#include "log/log.h"
#include "pipeline/breath_store.h"

namespace ventalora::demo {

namespace {

constexpr std::string_view kDemoLog = "ventalora_lib::demo";

// Counts the source among the living while it runs.
struct Alive {
  // A plain pointer: the devices must outlive every source that counts itself here.
  DemoDevices* devices;
  ~Alive() { devices->source_ended(); }
};

// Drawn from the same generator as the breaths, so the seed fixes the timing along with the
// values.
std::chrono::milliseconds breath_pause(Xoshiro256pp& rng) {
  return std::chrono::milliseconds(rng.uniform_int(3000, 4000));
}

}  // namespace

// The environment is taken by value because the coroutine outlives the call that spawned it and
// needs its own copy.
boost::asio::awaitable<void> hr_stream(DemoEnv env, SourceTicket ticket) {
  // Made first and so destroyed last of the locals: the count falls after the feed is gone, also
  // when an exception ends the coroutine.
  Alive alive{env.devices};
  Xoshiro256pp rng(env.seed());
  pipeline::SensorSource demo_strap{pipeline::SensorOrigin::demo};  // apart from the co_await: a g++ 12 fault
  auto feed = co_await env.sensors->attach(pipeline::SensorKind::heart_rate, std::move(demo_strap));
  double h = 72.0;
  while (env.devices->current(ticket)) {
    h = std::clamp(h + rng.uniform(-2.0, 2.0), 50.0, 200.0);
    const auto bpm = static_cast<std::uint16_t>(std::round(h));
    // At 75 bpm the base is 60000 / 75 = 800 ms, so rr lies within 780 to 820. The clamp above
    // keeps bpm at 50 or more, so the divisor is never 0.
    const double rr = 60000.0 / bpm + rng.uniform(-20.0, 20.0);
    const bool fed = co_await feed.heart_rate(bpm);
    if (!fed) break;  // another heart-rate source took over
    // Reached only after the feed accepted the value, so a displaced source emits nothing more.
    json::emit(env.events, json::events::kHrData, json::HrData{bpm, true, {rr}});
    co_await env.target.clock->sleep(std::chrono::seconds(1));
  }
  co_await feed.end();
  log::get(kDemoLog)->info("Demo HR stream ended");
}

boost::asio::awaitable<void> power_stream(DemoEnv env, SourceTicket ticket) {
  Alive alive{env.devices};
  Xoshiro256pp rng(env.seed());
  pipeline::SensorSource demo_meter{pipeline::SensorOrigin::demo};  // apart from the co_await: a g++ 12 fault
  auto feed = co_await env.sensors->attach(pipeline::SensorKind::power, std::move(demo_meter));
  double p = 150.0;
  double c = 85.0;
  while (env.devices->current(ticket)) {
    p = std::clamp(p + rng.uniform(-10.0, 10.0), 50.0, 500.0);
    c = std::clamp(c + rng.uniform(-3.0, 3.0), 40.0, 130.0);
    // Drawn afresh around 50 each tick, so unlike power and cadence it cannot drift. It goes into
    // the event but not to the hub.
    const double balance = 50.0 + rng.uniform(-3.0, 3.0);
    const auto watts = static_cast<std::int16_t>(std::round(p));
    const bool fed = co_await feed.power(watts, c);
    if (!fed) break;  // another power source took over
    json::emit(env.events, json::events::kPowerData, json::PowerData{watts, c, balance});
    co_await env.target.clock->sleep(std::chrono::milliseconds(250));
  }
  co_await feed.end();
  log::get(kDemoLog)->info("Demo power stream ended");
}

boost::asio::awaitable<void> breath_stream(DemoEnv env, SourceTicket ticket) {
  Alive alive{env.devices};
  Xoshiro256pp rng(env.seed());
  double intensity = 0.0;
  std::uint32_t n = 0;
  while (env.devices->current(ticket)) {
    ++n;
    // Read once per breath, so the intensity and the stored reading refer to the same second.
    const std::int32_t second = co_await env.target.live_second();
    intensity = next_intensity(intensity, second);
    calc::GasExchange g = *calc::gas_exchange(calc::MetabolicModel::Calibre, synthesize_breath(rng, n, intensity));
    // Set slightly apart from the computed ratio: 0.850 gives 0.862.
    g.frame.device_rer = g.rer + 0.012;
    const pipeline::SensorValues sensors = co_await pipeline::read_sensor_values(env.sensors->latest());
    co_await pipeline::show_and_store(env.target, env.events, g, second, sensors, {kDemoLog, "demo reading"});
    co_await env.target.clock->sleep(breath_pause(rng));
  }
  log::get(kDemoLog)->info("Demo breath stream ended");
}

boost::asio::awaitable<void> preview_stream(DemoEnv env, SourceTicket analyser, std::uint64_t preview) {
  Alive alive{env.devices};
  Xoshiro256pp rng(env.seed());
  std::uint32_t n = 0;
  // Either condition ends the loop: the analyser was stopped or restarted, or a newer preview took
  // a higher number.
  while (env.devices->current(analyser) && env.devices->preview_current(preview)) {
    ++n;
    // Previews are only emitted; nothing is stored and no sensor values are read.
    json::emit(env.events, json::events::kPreviewData, synthesize_preview(rng, n));
    co_await env.target.clock->sleep(breath_pause(rng));
  }
  log::get(kDemoLog)->info("Demo preview stream ended");
}

}  // namespace ventalora::demo
