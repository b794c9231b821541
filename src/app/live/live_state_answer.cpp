/*
 * Collects the answer step by step from the pipeline's snapshot, the stored session, the sensor
 * hub and the Bluetooth manager, then writes it as JSON. The reading is done by read_live_state;
 * write_json works from the finished answer alone. No single lock spans the steps, so the parts
 * may stem from slightly different moments.
 */
#include "app/live/live_state_answer.h"

#include "app/live/live_bridge.h"
#include "db/store.h"
#include "demo/demo_devices.h"
#include "pipeline/metabolic_mode.h"

namespace ventalora::app {

namespace {

std::string_view origin_name(pipeline::SensorOrigin origin) {
  switch (origin) {
    case pipeline::SensorOrigin::bluetooth:
      return "bluetooth";
    case pipeline::SensorOrigin::ant:
      return "ant";
    case pipeline::SensorOrigin::demo:
      return "demo";
  }
  // Reached only by a value outside the named origins.
  return "bluetooth";
}

// No source is written as null. Without has_ftms the key is left out altogether, so heart rate has
// no "hasFtms" while a power source carries it even when false.
void write_source(json::Writer& w, const std::optional<pipeline::SensorSource>& source,
                  std::optional<bool> has_ftms = std::nullopt) {
  if (!source) {
    w.null();
    return;
  }
  w.begin_object()
      .member("origin", origin_name(source->origin))
      .member("name", source->name)
      .member("deviceId", source->device_id);
  if (has_ftms) w.member("hasFtms", *has_ftms);
  w.end_object();
}

}  // namespace

boost::asio::awaitable<LiveStateAnswer> read_live_state(const AppState& state) {
  LiveStateAnswer answer;
  answer.snapshot = co_await pipeline::live_snapshot(live_state(state));
  // Without a session the database is not read.
  if (answer.snapshot.session_id) {
    const db::Store store{state.db_path};
    // The first test is for a read that succeeded, the second for a row that was found.
    if (auto row = store.get_session(*answer.snapshot.session_id); row && *row) {
      answer.activity_type = (*row)->activity_type;
      answer.protocol_config = (*row)->protocol_config;
    }
  }
  answer.heart_rate = state.sensors->source(pipeline::SensorKind::heart_rate);
  // Must be read before the manager is asked, since its device id picks the sensor whose FTMS flag
  // is looked up.
  answer.power = state.sensors->source(pipeline::SensorKind::power);
  {
    auto manager = co_await state.ble_manager->lock();
    if (manager->connected_analyser() && manager->analyser_info()) answer.analyser = LiveAnalyser{*manager->analyser_info(), false};
    if (answer.power && answer.power->device_id) {
      // A sensor the manager no longer lists leaves the flag false.
      if (const auto* sensor = manager->sensors().get(*answer.power->device_id)) answer.power_has_ftms = sensor->info.has_ftms;
    }
  }
  // The demo analyser is reported only when no connected one was found.
  if (!answer.analyser && demo::devices().running(demo::DemoDevice::analyser)) answer.analyser = LiveAnalyser{std::nullopt, true};
  co_return answer;
}

void write_json(json::Writer& w, const LiveStateAnswer& answer) {
  const pipeline::LiveSnapshot& s = answer.snapshot;
  w.begin_object()
      .member("phase", pipeline::phase_name(s.phase))
      .member("sessionId", s.session_id)
      .member("elapsedMs", s.elapsed_ms)
      .member("metabolicMode", pipeline::metabolic_mode_payload(s.model))
      .member("activityType", answer.activity_type)
      .member("protocolConfig", answer.protocol_config);
  w.key("analyser");
  if (!answer.analyser) {
    w.null();
  } else {
    // The demo analyser has no info: its object is still written, with isDemo true and the other
    // members empty.
    const std::optional<ble::DeviceInfo>& info = answer.analyser->info;
    w.begin_object()
        .member("id", info ? std::optional(info->id) : std::nullopt)
        .member("name", info ? std::optional(info->name) : std::nullopt)
        .member("deviceType", info ? std::optional(info->device_type) : std::nullopt)
        .member("serialNumber", info ? info->serial_number : std::nullopt)
        .member("battery", info ? info->battery : std::nullopt)
        .member("isDemo", answer.analyser->demo)
        .end_object();
  }
  w.key("heartRate");
  write_source(w, answer.heart_rate);
  w.key("power");
  write_source(w, answer.power, answer.power_has_ftms);
  w.end_object();
}

}  // namespace ventalora::app
