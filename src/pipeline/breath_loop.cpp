/*
 * Takes analyser frames from a channel and carries them, one at a time, to the page and the
 * database. The loop awaits the whole processing of a frame before asking for the next, so the one
 * smoother it owns sees breaths in arrival order. Validation, gas exchange and smoothing can each
 * end a frame's path early with their own outcome; a frame that gets through is given its second
 * and sensor values and handed to show_and_store.
 */
#include "pipeline/breath_loop.h"

#include <optional>

#include "calc/frame_validation.h"
#include "calc/gas_exchange.h"
#include "json/event_payloads.h"
#include "log/log.h"
#include "pipeline/next_item.h"

namespace ventalora::pipeline {

namespace {

std::string joined_failures(const std::vector<calc::ValidationFailure>& failures) {
  std::string out;
  for (const auto& failure : failures) {
    if (!out.empty()) out += ", ";
    out += calc::format_validation_failure(failure);
  }
  return out;
}

}  // namespace

boost::asio::awaitable<BreathOutcome> process_breath(const BreathLoopContext& ctx, calc::BreathSmoother& smoother,
                                                     const calc::BreathFrame& frame) {
  auto logger = log::get(log::kApp);
  // Decides the validation gate only. show_and_store loads the flag again, so a recording that
  // starts or stops during the awaits below counts as it stands then.
  const bool recording_at_start = ctx.target.recording->load();

  const auto failures = calc::validate_frame(frame);
  // While previewing, a frame with failures still goes on to the later steps; a recording drops it
  // before it reaches the smoother.
  if (recording_at_start && !failures.empty()) {
    if (logger->should_log(spdlog::level::debug)) {
      logger->debug("Frame #{} validation failed: {}", frame.breath_count, joined_failures(failures));
    }
    co_return BreathOutcome::invalid;
  }

  auto exchange = calc::gas_exchange(ctx.model, frame);
  if (!exchange) {
    logger->debug("Frame #{} has no device VO2/VCO2 \u2014 dropped", frame.breath_count);
    co_return BreathOutcome::no_device_values;
  }

  auto smoothed = smoother.apply(*exchange);
  if (!smoothed) {
    logger->debug("Frame #{} rejected by smoother: {}", frame.breath_count, smoothed.error());
    co_return BreathOutcome::rejected_by_smoother;
  }

  const std::int32_t second = co_await ctx.target.live_second();
  const SensorValues sensors = co_await read_sensor_values(ctx.latest);
  co_return co_await show_and_store(ctx.target, ctx.events, *smoothed, second, sensors, {log::kApp, "reading"});
}

boost::asio::awaitable<void> breath_data_loop(BreathLoopContext ctx, runtime::Receiver<calc::BreathFrame> breath_rx,
                                              TaskProbe* probe) {
  calc::BreathSmoother smoother;
  while (auto frame = co_await next_item(breath_rx, probe)) {
    co_await process_breath(ctx, smoother, *frame);
  }
  log::get(log::kApp)->info("Breath data processing loop ended");
  // A later preview's start ended this stream; its own loop reports the
  // analyser's end.
  if (ctx.turns && ctx.turns->load() != ctx.turn) co_return;
  json::emit(ctx.events, json::events::kDeviceDisconnected, std::string_view("spiro"));
}

}  // namespace ventalora::pipeline
