#include "pipeline/preview_control.h"

#include <utility>

#include "json/event_payloads.h"
#include "log/log.h"
#include "pipeline/breath_loop.h"
#include "pipeline/metabolic_mode.h"
#include "pipeline/raw_stream_consumer.h"
#include "pipeline/sensor_consumers.h"

namespace ventalora::pipeline {

namespace {

// Everything a started analyser and its sensors handed over.
struct PreviewChannels {
  std::optional<ble::LiveChannels> live;
  std::optional<runtime::Receiver<ble::Kvx1RawSample>> raw_rx;
  std::optional<runtime::Receiver<json::HrData>> hr_rx;
  std::optional<runtime::Receiver<ble::PowerMeasurement>> power_rx;
};

}  // namespace

std::optional<calc::MetabolicModel> model_for(ble::SpiroKind kind) {
  switch (kind) {
    case ble::SpiroKind::Calibre:
      return calc::MetabolicModel::Calibre;
    case ble::SpiroKind::Vo2Master:
      return calc::MetabolicModel::DeviceTrusted;
    case ble::SpiroKind::Kvx1:
      return calc::MetabolicModel::Kvx1;
    case ble::SpiroKind::None:
      break;
  }
  return std::nullopt;
}

boost::asio::awaitable<std::expected<void, std::string>> start_preview_session(
    LiveState state, json::EventSinkPtr events, boost::asio::any_io_executor executor,
    bool record_raw) {
  auto logger = log::get(log::kApp);
  const auto started_at = state.clock->now();
  *co_await state.live_clock->lock() = started_at;
  state.recording->store(false);

  PreviewChannels channels;
  calc::MetabolicModel model{};
  {
    auto manager = co_await state.ble_manager->lock();
    if (manager->spiro.kind == ble::SpiroKind::Kvx1) manager->spiro.raw_wanted = record_raw;
    auto live = co_await manager->start_live_mode();
    if (!live) co_return std::unexpected(std::move(live.error()));
    channels.live = std::move(*live);
    if (manager->spiro.kind == ble::SpiroKind::Kvx1) channels.raw_rx = std::exchange(manager->spiro.raw_rx, std::nullopt);
    channels.hr_rx = manager->start_hr_stream();
    channels.power_rx = manager->start_power_stream();

    auto chosen = manager->spiro.connected ? model_for(manager->spiro.kind) : std::nullopt;
    if (!chosen) {
      // Dropping the receivers ends their producers at their next send.
      co_return std::unexpected(std::string("No spirometry device connected \u2014 cannot select a metabolic model"));
    }
    model = *chosen;
  }

  *co_await state.metabolic_model->lock() = model;
  logger->info("Metabolic model for this session: {}", calc::model_id(model));
  json::emit(events, json::events::kMetabolicMode, metabolic_mode_payload(model));

  LiveTasks& tasks = *state.tasks;
  tasks.spawn(executor, [events, rx = std::move(channels.live->battery_rx)](TaskProbe* probe) mutable {
    return spiro_battery_forwarder(events, std::move(rx), probe);
  });
  if (channels.raw_rx) {
    RawConsumerContext raw{state.db_path, state.recording, state.current_session_id, state.live_clock, state.clock};
    tasks.spawn(executor, [raw, rx = std::move(*channels.raw_rx)](TaskProbe* probe) mutable {
      return raw_stream_consumer(raw, std::move(rx), probe);
    });
  }
  LatestValues latest = make_latest_values();
  if (channels.hr_rx) {
    tasks.spawn(executor, [events, cell = latest.hr, rx = std::move(*channels.hr_rx)](TaskProbe* probe) mutable {
      return hr_stream_consumer(events, std::move(rx), cell, probe);
    });
  }
  if (channels.power_rx) {
    tasks.spawn(executor, [events, latest, rx = std::move(*channels.power_rx)](TaskProbe* probe) mutable {
      return power_stream_consumer(events, std::move(rx), latest.power, latest.cadence, probe);
    });
  }
  BreathLoopContext loop{events,          state.db_path, state.recording,          model,
                         state.live_clock, latest,        state.current_session_id, state.clock};
  tasks.spawn(executor, [loop, rx = std::move(channels.live->breath_rx)](TaskProbe* probe) mutable {
    return breath_data_loop(loop, std::move(rx), probe);
  });

  logger->info("Preview session started");
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::expected<void, std::string>> stop_preview(LiveState state, json::EventSinkPtr events) {
  state.recording->store(false);
  *co_await state.live_clock->lock() = std::nullopt;
  *co_await state.metabolic_model->lock() = std::nullopt;
  json::emit(events, json::events::kMetabolicMode, metabolic_mode_payload(std::nullopt));
  {
    auto manager = co_await state.ble_manager->lock();
    auto stopped = co_await manager->stop_live_mode();
    if (!stopped) co_return std::unexpected(std::move(stopped.error()));
  }
  log::get(log::kApp)->info("Preview stopped");
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::optional<calc::MetabolicModel>> get_metabolic_mode(LiveState state) {
  co_return *co_await state.metabolic_model->lock();
}

}  // namespace ventalora::pipeline
