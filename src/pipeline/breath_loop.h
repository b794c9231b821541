#pragma once
// The task that turns every breath of the connected analyser into a live
// reading ("breath-data") and, while recording, a stored row. One per
// preview; it ends when the analyser's breath channel closes, after one
// "device-disconnected" with "spiro".
#include <atomic>
#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "calc/breath_frame.h"
#include "calc/metabolic_model.h"
#include "calc/smoothing.h"
#include "json/event_sink.h"
#include "pipeline/breath_store.h"
#include "pipeline/live_cells.h"
#include "pipeline/task_probe.h"
#include "runtime/channel.h"

namespace ventalora::pipeline {

// The number of the latest preview start.
using PreviewTurn = std::atomic<std::uint64_t>;

struct BreathLoopContext {
  json::EventSinkPtr events;
  RecordingTarget target;
  calc::MetabolicModel model;  // the preview's, kept for the loop's whole life
  LatestValues latest;
  // The preview this loop belongs to: the end of its stream is reported as
  // the analyser's end only while no later preview has started. Null: always.
  std::shared_ptr<const PreviewTurn> turns;
  std::uint64_t turn = 0;
};

// Runs one breath through validation, gas exchange, smoothing, event and
// store. The smoother carries on from breath to breath. `ctx` and `smoother`
// must outlive the returned awaitable.
boost::asio::awaitable<BreathOutcome> process_breath(const BreathLoopContext& ctx, calc::BreathSmoother& smoother,
                                                     const calc::BreathFrame& frame);

// Runs until `breath_rx` closes, then emits "device-disconnected" with
// "spiro" unless a later preview has started (see BreathLoopContext). `probe`
// may be null.
boost::asio::awaitable<void> breath_data_loop(BreathLoopContext ctx, runtime::Receiver<calc::BreathFrame> breath_rx,
                                              TaskProbe* probe = nullptr);

}  // namespace ventalora::pipeline
