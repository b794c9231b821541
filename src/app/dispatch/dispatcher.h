#pragma once
// The dispatcher: finds the row of a call's command in a command table once,
// decodes the arguments by the row, runs the body (in place, or as a task of
// the async runtime) and answers the call exactly once.
//
// Arguments arrive as JSON text (an object of camelCase keys; empty text means
// no arguments) or as raw bytes. Refusals, answered as errors, in the order
// they are checked:
//   "Command {name} not found"                      unknown name (exact bytes)
//   "invalid args for command `{command}`: {detail}"            text that is not JSON,
//                                                               or longer than kMaxArgsJsonBytes
//   "Command {name} could not start: no async runtime"          async command, no runtime
//   "state not managed for field `state` on command `{command}`. You must call
//    `.manage()` before using this command"         no AppState yet
//   "invalid args `{key}` for command `{command}`: {detail}"   first bad argument
//   "Command {name} is not available yet"           no body plugged in
//   "Command {name} failed: {what}"                 a body threw
//   "Command {name} was cancelled"                  the task was dropped unfinished
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/dispatch/command_row.h"
#include "app/dispatch/responder.h"
#include "json/event_sink.h"

namespace ventalora::runtime {
class Runtime;
}

namespace ventalora::app {

// The arguments as the bridge delivers them: JSON text (normally an object)
// or raw bytes.
using CallArgs = std::variant<std::string, std::vector<std::uint8_t>>;

struct AppContext {
  std::shared_ptr<AppState> state;  // null until setup has run
  runtime::Runtime* runtime = nullptr;
  json::EventSinkPtr events;
};

// Answers the call through `respond`, exactly once: sync commands before it
// returns, async ones from their task. Returns whether `name` is a command of
// `table`.
bool dispatch(std::span<const CommandRow> table, AppContext& ctx, std::string_view name, CallArgs args,
              Responder respond);

}  // namespace ventalora::app
