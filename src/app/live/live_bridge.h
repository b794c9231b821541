#pragma once
// How the live commands reach the pipeline: the session cells of AppState
// as the pipeline sees them.
#include <memory>

#include "app/app_state.h"
#include "demo/demo_env.h"
#include "json/event_sink.h"
#include "pipeline/live_state.h"

namespace ventalora::app {

pipeline::LiveState live_state(const AppState& state);

// The demo sources' environment: the process's demo devices, the state's
// session cells and clock.
demo::DemoEnv demo_env(const AppState& state, const json::EventSinkPtr& sink);

// Which demo devices run now.
pipeline::DemoFlags demo_flags();

}  // namespace ventalora::app
