#pragma once
// The program's one entry for every command of the interface: the bridge
// hands each call here, and it is dispatched over the command table
// (src/app/commands). See app/dispatch/dispatcher.h for the answers.
#include <string_view>

#include "app/dispatch/dispatcher.h"

namespace ventalora::app {

// Answers every call through `respond`, exactly once: sync commands before it
// returns, async ones from their task. Returns whether `name` is a command.
bool invoke_handler(AppContext& ctx, std::string_view name, CallArgs args, Responder respond);

}  // namespace ventalora::app
