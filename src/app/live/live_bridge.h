#pragma once
// How the live commands reach the pipeline: the session cells of AppState
// and the program's devices as the pipeline sees them.
#include "app/app_state.h"
#include "demo/demo_env.h"
#include "json/event_sink.h"
#include "pipeline/live_state.h"

namespace ventalora::app {

// Where a recording of this state is stored.
pipeline::RecordingTarget recording_target(const AppState& state);

pipeline::LiveState live_state(const AppState& state);

// The demo sources' environment: the process's demo devices and the state's
// recording.
demo::DemoEnv demo_env(const AppState& state, const json::EventSinkPtr& sink);

}  // namespace ventalora::app
