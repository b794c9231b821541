#pragma once
// The live part of the exit step: a recording still running when the
// program closes is finished the way stop_live finishes it, after the
// analyser was stopped and the live tasks have stored what was buffered.
// Runs on the calling thread within a bounded time, whatever the tasks do.
#include "app/app_state.h"
#include "pipeline/exit_finish.h"

namespace ventalora::app {

pipeline::ExitOutcome finish_recording_at_exit(const AppState& state, pipeline::ExitBudget budget = {});

}  // namespace ventalora::app
