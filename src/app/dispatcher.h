#pragma once
// The one entry for every command of the interface: recognises the name,
// decodes the arguments, runs the body (in place, or as a task of the async
// runtime) and answers the call exactly once.
//
// Arguments arrive as JSON text (an object of camelCase keys; empty text means
// no arguments) or as raw bytes. Refusals, answered as errors:
//   "Command {name} not found"                      unknown name (exact bytes)
//   "state not managed for field `state` on command `{command}`. You must call
//    `.manage()` before using this command"         no AppState yet
//   "invalid args `{key}` for command `{command}`: {detail}"   first bad argument
//   "invalid args for command `{command}`: {detail}"            text that is not JSON,
//                                                               or longer than kMaxArgsJsonBytes
//   "Command {name} is not available yet"           no body plugged in
//   "Command {name} failed: {what}"                 a body threw
//   "Command {name} could not start: no async runtime"
//   "Command {name} was cancelled"                  the task was dropped unfinished
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/app_state.h"
#include "json/event_sink.h"

namespace ventalora::runtime {
class Runtime;
}

namespace ventalora::app {

// Answers one call: ok with the result as JSON text, or not ok with the error
// text. Thread-safe; called exactly once per call.
using Responder = std::function<void(bool ok, std::string text)>;

// The arguments as the bridge delivers them: JSON text (normally an object)
// or raw bytes.
using CallArgs = std::variant<std::string, std::vector<std::uint8_t>>;

struct AppContext {
  std::shared_ptr<AppState> state;  // null until setup has run
  runtime::Runtime* runtime = nullptr;
  json::EventSinkPtr events;
};

class CommandRegistry;

// Answers every call through `respond`, exactly once: sync commands before it
// returns, async ones from their task. Returns whether `name` is a command.
bool invoke_handler(AppContext& ctx, std::string_view name, CallArgs args, Responder respond);

// The same with the given bodies (tests).
bool dispatch(const CommandRegistry& registry, AppContext& ctx, std::string_view name, CallArgs args,
              Responder respond);

}  // namespace ventalora::app
