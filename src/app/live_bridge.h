#pragma once
// How the live commands reach the pipeline: the session cells of AppState
// as the pipeline sees them, and the window's event sink as its event out.
#include <memory>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "demo/demo_env.h"
#include "pipeline/event_out.h"
#include "pipeline/live_state.h"

namespace ventalora::app {

pipeline::LiveState live_state(const AppState& state);

// Null for a null sink.
pipeline::EventOutPtr event_out(const std::shared_ptr<EventSink>& sink);

// The demo sources' environment: the process's demo devices, the state's
// session cells and clock.
demo::DemoEnv demo_env(const AppState& state, const std::shared_ptr<EventSink>& sink);

// Which demo devices run now.
pipeline::DemoFlags demo_flags();

}  // namespace ventalora::app
