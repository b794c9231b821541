#pragma once
// One command of the interface as one row of a command table: its name, its
// mode, what else its body receives, its arguments (camelCase key and kind,
// in decoding order) and its body, which takes the decoded values. Rows are
// written with the builder of row_builder.h, in the command areas' files
// (src/app/commands); the dispatcher reads them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/dispatch/command_args.h"
#include "app/dispatch/command_reply.h"
#include "json/event_sink.h"

namespace ventalora::runtime {
class Runtime;
}

namespace ventalora::app {

struct AppState;

enum class CommandMode {
  sync,   // decoded and run on the calling (main) thread before the dispatcher returns
  async,  // decoded and run as a task of the async runtime
};

// What a body receives besides its arguments.
enum class Uses {
  nothing,           // the runtime only
  state,             // the AppState; refused before decoding when none is managed
  state_and_events,  // the AppState and the application's event sink
};

// One call as its body sees it, besides the argument values.
struct CommandCall {
  std::string name;
  std::shared_ptr<AppState> state;    // set when the command uses the state
  json::EventSinkPtr events;          // set when the command uses events (may be null in tests)
  runtime::Runtime* runtime = nullptr;
};

// A row's body with its values still in decoded form; built by `.body()`.
using SyncRun = std::function<CommandResult(const CommandCall&, ArgValues)>;
using AsyncRun = std::function<boost::asio::awaitable<CommandResult>(CommandCall, ArgValues)>;

struct CommandRow {
  std::string_view name;
  CommandMode mode = CommandMode::sync;
  Uses uses = Uses::nothing;
  std::vector<Param> params;  // decoding order
  SyncRun sync;               // set for a sync command with a body
  AsyncRun async;             // set for an async command with a body

  bool takes_state() const { return uses != Uses::nothing; }
  bool takes_events() const { return uses == Uses::state_and_events; }
  bool has_body() const { return mode == CommandMode::sync ? static_cast<bool>(sync) : static_cast<bool>(async); }
};

}  // namespace ventalora::app
