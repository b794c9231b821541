/*
 * Runs a preview from start to stop. A start sets the clock, opens the analyser's streams, picks
 * the model from the analyser's kind and hands each receiver to its own task. A stop clears the
 * shared cells, tells the page and then stops the analyser. The tasks are not joined here; they
 * end when their streams do.
 */
#include "pipeline/preview_control.h"

#include <utility>

#include "ble/manager/analyser_kinds.h"
#include "json/event_payloads.h"
#include "log/log.h"
#include "pipeline/breath_loop.h"
#include "pipeline/metabolic_mode.h"
#include "pipeline/raw_stream_consumer.h"
#include "pipeline/sensor_consumers.h"

namespace ventalora::pipeline {

// The kind table decides: a kind without an entry gives no model, and start_preview_session then
// refuses the preview.
std::optional<calc::MetabolicModel> model_for(ble::DeviceType kind) {
  const ble::AnalyserKind* analyser = ble::analyser_kind(kind);
  if (analyser == nullptr) return std::nullopt;
  return analyser->model;
}

boost::asio::awaitable<std::expected<void, std::string>> start_preview_session(
    LiveState state, json::EventSinkPtr events, boost::asio::any_io_executor executor, bool record_raw) {
  auto logger = log::get(log::kApp);
  const RecordingTarget& target = state.target;
  // The clock is set before the streams start, so the first samples already have a start time to
  // be measured from.
  const auto started_at = target.clock->now();
  *co_await target.live_clock->lock() = started_at;
  target.recording->store(false);

  // This preview's turn, taken before the analyser's start supersedes the
  // stream of an earlier preview; given back when the start fails.
  const std::uint64_t turn = state.preview_turn ? ++*state.preview_turn : 0;
  // Takes the turn back only if no later start has raised the counter. If turn 4 fails while the
  // counter is 4, it returns to 3 and the earlier preview's loop is current again; if it is
  // already 5, the exchange fails and 5 stays.
  auto give_back_turn = [&] {
    auto mine = turn;
    if (state.preview_turn) state.preview_turn->compare_exchange_strong(mine, turn - 1);
  };
  auto started = co_await state.devices->start_streams(record_raw);
  if (!started) {
    give_back_turn();
    co_return std::unexpected(std::move(started.error()));
  }
  PreviewStreams streams = std::move(*started);
  // A missing analyser and a kind without a model both end in the same error below.
  const auto model = streams.analyser ? model_for(*streams.analyser) : std::nullopt;
  if (!model) {
    give_back_turn();
    // Dropping the receivers ends their producers at their next send.
    co_return std::unexpected(std::string("No spirometry device connected \u2014 cannot select a metabolic model"));
  }

  *co_await state.metabolic_model->lock() = *model;
  logger->info("Metabolic model for this session: {}", calc::model_id(*model));
  json::emit(events, json::events::kMetabolicMode, metabolic_mode_payload(*model));

  LiveTasks& tasks = *state.tasks;
  ble::LiveStreams& analyser = streams.analyser_streams;
  // The receiver is moved into the lambda and on into the coroutine, so the task owns its stream.
  // The same holds for the two tasks below.
  tasks.spawn(executor, [events, rx = std::move(analyser.battery_rx)](TaskProbe* probe) mutable {
    return analyser_battery_forwarder(events, std::move(rx), probe);
  });
  // Present only when raw samples were asked for and the analyser offers them.
  if (analyser.raw_rx) {
    tasks.spawn(executor, [events, target, rx = std::move(*analyser.raw_rx),
                           dropped = std::move(analyser.raw_dropped)](TaskProbe* probe) mutable {
      return raw_stream_consumer(events, target, std::move(rx), probe, std::move(dropped));
    });
  }
  // The loop gets its own copy of the model, so clearing the shared cell on a stop does not change
  // breaths still being handled.
  BreathLoopContext loop{events, target, *model, state.sensors->latest(), state.preview_turn, turn};
  tasks.spawn(executor, [loop, rx = std::move(analyser.breath_rx)](TaskProbe* probe) mutable {
    return breath_data_loop(loop, std::move(rx), probe);
  });

  logger->info("Preview session started");
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::expected<void, std::string>> stop_preview(LiveState state, json::EventSinkPtr events) {
  state.target.recording->store(false);
  *co_await state.target.live_clock->lock() = std::nullopt;
  *co_await state.metabolic_model->lock() = std::nullopt;
  json::emit(events, json::events::kMetabolicMode, metabolic_mode_payload(std::nullopt));
  // The cells are already cleared here, so a refused stop returns the error with the preview no
  // longer shown as running.
  if (auto stopped = co_await state.devices->stop_streams(); !stopped) co_return stopped;
  log::get(log::kApp)->info("Preview stopped");
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::optional<calc::MetabolicModel>> get_metabolic_mode(LiveState state) {
  co_return *co_await state.metabolic_model->lock();
}

}  // namespace ventalora::pipeline
