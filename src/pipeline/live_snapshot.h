#pragma once
// What runs now, for a page that loads in the middle of it (the window's
// page was reloaded after its renderer died, say): the phase, the session
// being recorded, the time on the live clock and the metabolic model.
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "calc/metabolic_model.h"
#include "pipeline/live_state.h"

namespace ventalora::pipeline {

enum class LivePhase { idle, preview, recording };

struct LiveSnapshot {
  LivePhase phase = LivePhase::idle;
  std::optional<std::string> session_id;  // while recording
  std::int64_t elapsed_ms = 0;            // on the live clock; 0 while idle
  std::optional<calc::MetabolicModel> model;
};

// Recording while the recording flag is set; a preview while the live clock
// and a model are set (a preview's start sets both, its stop clears them);
// idle otherwise.
boost::asio::awaitable<LiveSnapshot> live_snapshot(LiveState state);

std::string_view phase_name(LivePhase phase);

}  // namespace ventalora::pipeline
