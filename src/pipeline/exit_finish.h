#pragma once
// Closing the program during a recording: the session is finished the way
// stop_live finishes it, after the analyser was stopped and the live tasks
// have handled (and stored) what was buffered for them, all within a bounded
// time, so no session stays "active" and no buffered reading is lost.
#include <boost/asio/awaitable.hpp>

#include "pipeline/live_state.h"
#include "runtime/clock.h"

namespace ventalora::pipeline {

struct ExitBudget {
  // Stopping the analyser and draining the tasks together.
  runtime::Clock::Duration settle = std::chrono::seconds(2);
  // Finishing the session row after that.
  runtime::Clock::Duration finish = std::chrono::seconds(1);
};

// What the exit step did.
enum class ExitOutcome {
  nothing_recorded,  // no session id was set
  finished,          // the session was marked completed
  failed,            // the row update failed, or the session lock never came free
};

boost::asio::awaitable<ExitOutcome> finish_recording_at_exit(LiveState state, ExitBudget budget = {});

}  // namespace ventalora::pipeline
