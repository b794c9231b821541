/*
 * Turns device names into running source coroutines and stops them again. A start first claims a
 * ticket from DemoDevices, and only a successful claim spawns a source, which carries that ticket
 * with it. Stopping merely clears the device's flag, so control returns before the source has
 * ended.
 */
#include "demo/demo_control.h"

#include <exception>
#include <string>

#include <boost/asio/co_spawn.hpp>

#include "json/event_payloads.h"
#include "demo/sources.h"
#include "log/log.h"
#include "pipeline/metabolic_mode.h"
#include "runtime/runtime.h"

namespace ventalora::demo {

namespace {

constexpr std::string_view kDemoLog = "ventalora_lib::demo";

// The count goes up here, before the coroutine first runs, so a wait on the live sources also
// covers one that is still queued. The source lowers it again when it ends.
void spawn_source(DemoDevices& devices, const boost::asio::any_io_executor& executor,
                  boost::asio::awaitable<void> source) {
  devices.source_started();
  runtime::spawn(executor, std::move(source));
}

const char* stop_line(DemoDevice device) {
  switch (device) {
    case DemoDevice::heart_rate:
      return "Stopping demo HR";
    case DemoDevice::power:
      return "Stopping demo Power";
    case DemoDevice::analyser:
      break;
  }
  return "Stopping demo VO2 analyzer";
}

void stop(DemoDevices& devices, DemoDevice device) {
  // The line is logged only if the flag was set, so stopping an idle device is silent.
  if (devices.stop(device)) log::get(kDemoLog)->info(stop_line(device));
}

}  // namespace

bool start_device(const DemoEnv& env, const boost::asio::any_io_executor& executor, std::string_view device_type) {
  const auto device = parse_demo_device(device_type);
  if (!device) return false;
  // This claim is atomic: of two simultaneous starts one gets the ticket, and the other returns
  // false with nothing spawned.
  const auto ticket = env.devices->start(*device);
  if (!ticket) return false;
  auto logger = log::get(kDemoLog);
  switch (*device) {
    case DemoDevice::analyser:
      logger->info("Starting demo VO2 analyzer ({})", device_type);
      spawn_source(*env.devices, executor, breath_stream(env, *ticket));
      break;
    case DemoDevice::heart_rate:
      logger->info("Starting demo Heart Rate monitor");
      spawn_source(*env.devices, executor, hr_stream(env, *ticket));
      break;
    case DemoDevice::power:
      logger->info("Starting demo Power Meter");
      spawn_source(*env.devices, executor, power_stream(env, *ticket));
      break;
  }
  return true;
}

void stop_device(DemoDevices& devices, std::string_view device_type) {
  if (auto device = parse_demo_device(device_type)) stop(devices, *device);
}

void stop_all(DemoDevices& devices) {
  stop(devices, DemoDevice::analyser);
  stop(devices, DemoDevice::heart_rate);
  stop(devices, DemoDevice::power);
}

boost::asio::awaitable<void> start_demo_preview(DemoEnv env, boost::asio::any_io_executor executor,
                                                runtime::Shared<std::optional<calc::MetabolicModel>> metabolic_model) {
  // Read before waiting for the lock, so a long wait does not shift the stored time.
  const auto now = env.target.clock->now();
  *co_await env.target.live_clock->lock() = now;
  *co_await metabolic_model->lock() = calc::MetabolicModel::Calibre;
  json::emit(env.events, json::events::kMetabolicMode,
             pipeline::metabolic_mode_payload(calc::MetabolicModel::Calibre));
  // The preview borrows the analyser's ticket and adds a number of its own, so stopping or
  // restarting the analyser ends it too. With the analyser stopped, no number is used up.
  if (auto analyser = env.devices->running_ticket(DemoDevice::analyser)) {
    spawn_source(*env.devices, executor, preview_stream(env, *analyser, env.devices->next_preview()));
  }
}

}  // namespace ventalora::demo
